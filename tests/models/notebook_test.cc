// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/models/notebook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <numeric>
#include <regex>
#include <sstream>
#include <thread>
#include <tuple>

#include "app/models/base64.h"
#include "app/models/canonical_equal.h"
#include "app/models/ids.h"
#include "tests/models/model_fixtures.h"

namespace pelmora::testing {
namespace {

const std::string kTime = "2024-01-01T10:00:00.000Z";

std::vector<std::string> revisionIds(const std::vector<RevisionPtr>& revisions) {
  std::vector<std::string> ids;
  for (const auto& revision : revisions) ids.push_back(revision->id());
  return ids;
}

Value item(const std::string& revision, const std::string& id,
           std::vector<std::string> parents = {}, Value data = Value(),
           const std::string& modified = kTime) {
  if (data.isNull() && revision.find("del") == std::string::npos) data = validEntry(id);
  return record(revision, "item:" + id, std::move(data), std::move(parents), modified);
}

std::string readFixture(const std::string& name) {
  std::ifstream in(std::string(PELMORA_TEST_DATA_DIR) + "/models/" + name, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::vector<std::string> ids(const std::vector<RevisionPtr>& revisions) {
  std::vector<std::string> out;
  for (const auto& r : revisions) out.push_back(r->id());
  return out;
}

// A blob and an entry data map that references it.
struct Attached {
  std::string hash;
  std::string base64;
  ValueMap data;
};

Attached attached(const std::string& id, const std::string& content, std::int64_t size = -1) {
  const Bytes bytes(content.begin(), content.end());
  Attached a{sha256Hex(bytes), base64Encode(bytes), validEntry(id)};
  a.data.set(
      "attachments",
      ValueList{ValueMap{{"hash", a.hash},
                         {"name", "f.txt"},
                         {"mime", "text/plain"},
                         {"size", size < 0 ? static_cast<std::int64_t>(bytes.size()) : size}}});
  return a;
}

TEST(NotebookDecodeTest, RejectsEveryKindOfBadDocument) {
  const Attached a = attached("e1", "hello");
  const std::string big8MiB = base64Encode(Bytes(8388608, 7));
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"too long", std::string(33554433, ' '), "Document exceeds 32 MiB"},
      {"not an object", "[]", "Expected a JSON object"},
      {"version 1", R"({"format":"app.tarvo.pelmora","version":1,"revisions":[]})",
       "Unknown pelmora format"},
      {"other format", R"({"format":"other","version":2,"revisions":[]})",
       "Unknown pelmora format"},
      {"revisions not a list", R"({"format":"app.tarvo.pelmora","version":2,"revisions":{}})",
       "Unknown pelmora format"},
      {"no format", R"({"version":2,"revisions":[]})", "Unknown pelmora format"},
      {"blobs not an object", document({}, {}, ValueMap{{"attachmentBlobs", ValueList{}}}),
       "Expected a JSON object"},
      {"blob not text", document({}, ValueMap{{a.hash, 5}}), "Invalid attachment data"},
      {"duplicate revision", document({item("r1", "e1"), item("r1", "e1")}), "Duplicate revision"},
      {"revision not an object", document({5}), "Expected a JSON object"},
      {"empty revision id", document({item("", "e1")}), "Invalid revision"},
      {"parents not texts", document({with(item("r1", "e1").asMap(), "parents", ValueList{1})}),
       "Invalid revision"},
      {"modified not a date", document({with(item("r1", "e1").asMap(), "modifiedUtc", "soon")}),
       "Invalid revision"},
      {"no data key", document({without(item("r1", "e1").asMap(), "data")}), "Invalid revision"},
      {"unknown kind", document({record("r1", "note:e1", Value())}), "Unknown record kind"},
      {"data not an object", document({record("r1", "item:e1", "text")}), "Expected a JSON object"},
      {"entry check passes through",
       document({item("r1", "e1", {}, without(validEntry(), "title"))}), "Invalid note"},
      {"identity mismatch", document({item("r1", "e2", {}, validEntry("e1"))}),
       "Item identity mismatch"},
      {"custom colours not bool",
       document({record("c1", "config",
                        ValueMap{{"theme", "dark"}, {"language", "en"}, {"customColors", "yes"}})}),
       "Invalid theme preference"},
      {"colour key unknown",
       document({record("c1", "config",
                        ValueMap{{"theme", "dark"},
                                 {"language", "en"},
                                 {"colors", ValueMap{{"background", "ffffff"}}}})}),
       "Invalid theme colors"},
      {"colour not six hex digits",
       document({record("c1", "config",
                        ValueMap{{"theme", "dark"},
                                 {"language", "en"},
                                 {"colors", ValueMap{{"darkText", "#fffff"}}}})}),
       "Invalid theme colors"},
      {"unknown language",
       document({record("c1", "config", ValueMap{{"theme", "dark"}, {"language", "pt"}})}),
       "Unsupported configuration"},
      {"unknown theme",
       document({record("c1", "config", ValueMap{{"theme", "blue"}, {"language", "de"}})}),
       "Unsupported configuration"},
      {"missing parent", document({item("r2", "e1", {"r1"})}),
       "Missing or invalid parent revision"},
      {"parent of other key", document({item("r1", "e1"), item("r2", "e2", {"r1"})}),
       "Missing or invalid parent revision"},
      {"cycle", document({item("r0", "e1"), item("r1", "e1", {"r2"}), item("r2", "e1", {"r1"})}),
       "Cyclic revisions"},
      {"self parent", document({item("r1", "e1", {"r1"})}), "Cyclic revisions"},
      {"blob over 8 MiB", document({}, ValueMap{{a.hash, big8MiB + "AAAA"}}),
       "Attachment exceeds 8 MiB"},
      {"blob hash differs", document({}, ValueMap{{std::string(64, '0'), a.base64}}),
       "Attachment checksum mismatch"},
      {"blob malformed", document({}, ValueMap{{a.hash, "a"}}), "Invalid base64 data"},
      {"attachment missing", document({item("r1", "e1", {}, a.data)}),
       "Missing or incomplete attachment"},
      {"attachment size differs",
       document({item("r1", "e1", {}, attached("e1", "hello", 4).data)},
                ValueMap{{a.hash, a.base64}}),
       "Missing or incomplete attachment"},
      {"old revision with missing attachment",
       document({item("r1", "e1", {}, a.data), item("r2", "e1", {"r1"})}),
       "Missing or incomplete attachment"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(formatFailure([&] { Notebook::decode(c.text); }), c.message);
  }
}

// Blobs of a megabyte and more are verified on a worker while the revisions are checked; the
// failure must still be the one a check in turn finds first.
TEST(NotebookDecodeTest, LargeDocumentsFailInTheOrderOfTheChecks) {
  const Bytes large(1 << 20, 9);
  const std::string largeHash = sha256Hex(large);
  const std::string largeText = base64Encode(large);
  ValueMap largeData = validEntry("e1");
  largeData.set("attachments",
                ValueList{ValueMap{{"hash", largeHash},
                                   {"name", "big.bin"},
                                   {"mime", "application/octet-stream"},
                                   {"size", static_cast<std::int64_t>(large.size())}}});
  const std::string wrongHash(64, 'f');
  const std::string firstHash(64, '0');
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"valid", document({item("r1", "e1", {}, largeData)}, ValueMap{{largeHash, largeText}}), ""},
      {"blob hash differs",
       document({item("r1", "e1")}, ValueMap{{largeHash, largeText}, {wrongHash, largeText}}),
       "Attachment checksum mismatch"},
      {"first failing blob in key order",
       document({item("r1", "e1")},
                ValueMap{{wrongHash, largeText}, {largeHash, largeText}, {firstHash, "a"}}),
       "Invalid base64 data"},
      {"revision before blob",
       document({item("r1", "e1", {}, without(validEntry(), "title"))},
                ValueMap{{wrongHash, largeText}}),
       "Invalid note"},
      {"duplicate before blob",
       document({item("r1", "e1"), item("r1", "e1")}, ValueMap{{wrongHash, largeText}}),
       "Duplicate revision"},
      {"attachment size after blobs",
       document({item("r1", "e1", {},
                      with(largeData, "attachments",
                           ValueList{ValueMap{{"hash", largeHash},
                                              {"name", "big.bin"},
                                              {"mime", "text/plain"},
                                              {"size", 5}}}))},
                ValueMap{{largeHash, largeText}}),
       "Missing or incomplete attachment"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(formatFailure([&] { Notebook::decode(c.text); }), c.message);
    EXPECT_EQ(formatFailure([&] { Notebook::decodeValue(parseJson(c.text)); }), c.message);
  }
}

// An import over the limit is refused by its length, before it is parsed; one within it may
// still not take more memory than its budget.
TEST(NotebookImportTest, RefusesOversizedAndOverDenseFilesBeforeBuildingThem) {
  const std::string spaces(kMaxDocumentBytes + 1, ' ');
  EXPECT_EQ(formatFailure([&] { Notebook::importText(spaces); }), "Document exceeds 32 MiB");
  std::string zeros = R"({"format":"app.tarvo.pelmora","pad":[0)";
  for (int i = 0; i < 100000; ++i) zeros += ",0";
  zeros += R"(],"revisions":[],"version":2})";
  EXPECT_EQ(formatFailure([&] { Notebook::importText(zeros); }), "Document exceeds 32 MiB");
  EXPECT_EQ(formatFailure([&] { Notebook::importText(R"({"version":1,"items":[]})"); }), "");
}

TEST(NotebookDecodeTest, AttachmentLengthLimitIsInclusive) {
  const Bytes bytes(8388608, 7);
  const std::string text = base64Encode(bytes);
  ASSERT_EQ(text.size(), 11184812u);
  const Notebook notebook = Notebook::decode(document({}, ValueMap{{sha256Hex(bytes), text}}));
  EXPECT_EQ(notebook.attachmentBlobs().size(), 1u);
}

TEST(NotebookDecodeTest, RoundTripKeepsEverything) {
  const Attached a = attached("e1", "hello");
  const std::string text = document(
      {record("c1", "config", ValueMap{{"theme", "light"}, {"language", "fr"}, {"extra", 1.5}}),
       item("r1", "e1", {}, a.data), item("r2", "e1", {"r1", "r1"}),
       with(item("r3", "e2").asMap(), "futureKey", ValueMap{{"x", true}})},
      ValueMap{{a.hash, a.base64}}, ValueMap{{"zzz", ValueList{1, 2}}, {"aaa", "kept"}});
  const Notebook notebook = Notebook::decode(text);
  EXPECT_EQ(notebook.revisionCount(), 4u);
  EXPECT_EQ(canonical(notebook.metadata().at("zzz")), "[1,2]");
  const std::string encoded = notebook.encode();
  EXPECT_EQ(encoded, text);
  EXPECT_EQ(encoded, canonical(Value(notebook.toJson())));
  const Notebook again = Notebook::decode(encoded);
  EXPECT_TRUE(again.sameContent(notebook));
  EXPECT_EQ(again.encode(), encoded);
  EXPECT_EQ(notebook.revision("r2")->parents(), std::vector<std::string_view>{"r1"});
}

TEST(NotebookDecodeTest, EncodedLayout) {
  Notebook notebook;
  EXPECT_EQ(notebook.encode(), R"({"format":"app.tarvo.pelmora","revisions":[],"version":2})");
  const Notebook empty = Notebook::decode(
      R"({"attachmentBlobs":{},"format":"app.tarvo.pelmora","revisions":[],"version":2,"b":null})");
  EXPECT_EQ(empty.encode(),
            R"({"b":null,"format":"app.tarvo.pelmora","revisions":[],"version":2})");
  EXPECT_TRUE(Notebook::decode(R"({"attachmentBlobs":null,"format":"app.tarvo.pelmora",)"
                               R"("revisions":[],"version":2})")
                  .attachmentBlobs()
                  .empty());
  // Revisions are written sorted by id in UTF-16 order.
  const Notebook sorted =
      Notebook::decode(document({item("\uE000", "e1"), item("\U0001F600", "e2"), item("a", "e3")}));
  const std::string encoded = sorted.encode();
  EXPECT_LT(encoded.find("\"revision\":\"a\""), encoded.find("\U0001F600"));
  EXPECT_LT(encoded.find("\U0001F600"), encoded.find("\uE000"));
}

// encode() measures every piece before writing; pieces that need escapes or sort by UTF-16 must
// come out as the general canonical writer writes the same document.
TEST(NotebookDecodeTest, EncodeMatchesTheCanonicalWriter) {
  Notebook notebook;
  notebook.put("item:e1", validEntry("e1", "Tab\tquote\" \u00e9"));
  notebook.setMetadata("\U0001F600 smile", ValueMap{{"\uE000", 1}, {"a\nb", "x\"y"}});
  notebook.setMetadata("ctl\x01", 0.5);
  notebook.setAttachmentBlob("h\"1", "not base64 \x02 \\ \"");
  notebook.setAttachmentBlob("AAAA", "AAAA");
  const std::string encoded = notebook.encode();
  EXPECT_EQ(encoded, canonical(Value(notebook.toJson())));
  EXPECT_NE(encoded.find(R"("h\"1":"not base64 \u0002 \\ \"")"), std::string::npos);
}

// A decoded notebook keeps its records in id order and merged ones follow them: the written
// order must still interleave both by id.
TEST(NotebookDecodeTest, EncodeSortsRevisionsAddedAfterDecoding) {
  const Notebook stored = Notebook::decode(document({item("b", "e1"), item("d", "e2")}));
  const Notebook other =
      Notebook::decode(document({item("\U0001F600", "e5"), item("a", "e3"), item("c", "e4")}));
  const Notebook merged = stored.merge(other);
  const std::string encoded = merged.encode();
  EXPECT_EQ(encoded, canonical(Value(merged.toJson())));
  EXPECT_EQ(encoded, document({item("a", "e3"), item("b", "e1"), item("c", "e4"), item("d", "e2"),
                               item("\U0001F600", "e5")}));
}

TEST(NotebookDecodeTest, FixtureDocument) {
  const std::string text = readFixture("notebook.json");
  ASSERT_FALSE(text.empty());
  const Notebook notebook = Notebook::decode(text);
  EXPECT_EQ(notebook.config().at("language").asString(), "en");
  EXPECT_EQ(notebook.conflicts(), std::vector<std::string>{"item:b2"});
  EXPECT_EQ(Notebook::decode(notebook.encode()).encode(), notebook.encode());
}

TEST(NotebookGraphTest, HeadsAndConflicts) {
  const ValueMap edited = validEntry("e1", "Edited");
  const Notebook same = Notebook::decode(
      document({item("r1", "e1"), item("r3", "e1", {"r1"}), item("r2", "e1", {"r1"})}));
  EXPECT_EQ(ids(same.heads("item:e1")), (std::vector<std::string>{"r2", "r3"}));
  EXPECT_EQ(same.current("item:e1")->id(), "r2");
  EXPECT_TRUE(same.conflicts().empty()) << "identical heads are no conflict";

  const Notebook differing = Notebook::decode(document(
      {item("r1", "e1"), item("r3", "e1", {"r1"}), item("r2", "e1", {"r1"}, edited),
       item("s1", "e2"), record("c1", "config", ValueMap{{"theme", "dark"}, {"language", "de"}}),
       record("c2", "config", ValueMap{{"theme", "light"}, {"language", "de"}})}));
  EXPECT_EQ(differing.conflicts(), (std::vector<std::string>{"config", "item:e1"}));
  EXPECT_EQ(differing.keys(), (std::vector<std::string>{"config", "item:e1", "item:e2"}));
  EXPECT_EQ(differing.current("item:nothing"), nullptr);
  EXPECT_TRUE(differing.heads("item:nothing").empty());
}

// Heads are kept up to date as revisions arrive; whatever the order of arrival they must be what
// the definition gives: the revisions of a key that no revision of the same key names as parent.
TEST(NotebookGraphTest, HeadsDoNotDependOnTheOrderOfArrival) {
  const std::vector<Value> records = {
      item("r1", "e1"),
      item("r2", "e1", {"r1"}, validEntry("e1", "Two")),
      item("r3", "e1", {"r1"}, validEntry("e1", "Three")),
      item("r4", "e1", {"r2", "r3"}),
      item("s1", "e2"),
      item("del2", "e2", {"s1"}),
      // Names a revision of another key: refused by validation, but heads stay per key.
      item("t1", "e3", {"r4"}),
  };
  std::vector<std::size_t> order(records.size());
  std::iota(order.begin(), order.end(), 0);
  std::size_t permutations = 0;
  do {  // all 5040 orders
    Notebook notebook;
    for (std::size_t i : order) notebook.insert(Revision::parse(records[i]));
    ASSERT_EQ(revisionIds(notebook.heads("item:e1")), std::vector<std::string>{"r4"});
    ASSERT_EQ(revisionIds(notebook.heads("item:e2")), std::vector<std::string>{"del2"});
    ASSERT_EQ(revisionIds(notebook.heads("item:e3")), std::vector<std::string>{"t1"});
    ASSERT_TRUE(notebook.conflicts().empty());
    ASSERT_EQ(revisionIds(notebook.items()), (std::vector<std::string>{"r4", "t1"}));
    ++permutations;
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(permutations, 5040u);

  // Two branches without a merge, arriving child first.
  Notebook branches;
  branches.insert(Revision::parse(records[2]));
  branches.insert(Revision::parse(records[1]));
  EXPECT_EQ(revisionIds(branches.heads("item:e1")), (std::vector<std::string>{"r2", "r3"}));
  branches.insert(Revision::parse(records[0]));
  EXPECT_EQ(revisionIds(branches.heads("item:e1")), (std::vector<std::string>{"r2", "r3"}));
  EXPECT_EQ(branches.conflicts(), std::vector<std::string>{"item:e1"});
}

TEST(NotebookGraphTest, EditAgainstDeletionStaysVisible) {
  const Notebook notebook =
      Notebook::decode(document({item("r1", "e1"), item("a-del", "e1", {"r1"}),
                                 item("b2", "e1", {"r1"}, validEntry("e1", "New")),
                                 item("s1", "e2"), item("s2-del", "e2", {"s1"})}));
  EXPECT_EQ(notebook.conflicts(), std::vector<std::string>{"item:e1"});
  const auto items = notebook.items();
  ASSERT_EQ(items.size(), 1u) << "a plain deletion is not listed";
  EXPECT_EQ(items[0]->id(), "a-del");
  EXPECT_TRUE(items[0]->deleted());
}

TEST(NotebookGraphTest, ItemsNewestFirstWithTiesByKey) {
  const auto entry = [](const std::string& id, const std::string& modified) {
    return item("r-" + id, id, {}, with(validEntry(id), "modifiedUtc", modified), modified);
  };
  const Notebook notebook = Notebook::decode(
      document({entry("b", "2024-01-02T00:00:00.000Z"), entry("c", "2024-01-01T00:00:00.000Z"),
                entry("a", "2024-01-01T00:00:00.000Z"), entry("d", "2024-01-03T00:00:00.000Z")}));
  std::vector<std::string> keys;
  for (const auto& r : notebook.items()) keys.push_back(r->key());
  EXPECT_EQ(keys, (std::vector<std::string>{"item:d", "item:b", "item:a", "item:c"}));
}

// The order of items is decided on stored prefixes of the time stamps and keys; where those
// agree (long time stamps, keys alike in their first bytes) it must still be the defined order.
TEST(NotebookGraphTest, ItemsOrderBeyondTheStoredPrefixes) {
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"abcdefgh-2", "2024-01-01T10:00:00.12345678901234567891Z"},
      {"abcdefgh-1", "2024-01-01T10:00:00.12345678901234567891Z"},
      {"abcdefgh-3", "2024-01-01T10:00:00.12345678901234567892Z"},
      {"abcdefgh", "2024-01-01T10:00:00.123Z"},
      {"abcdefgi", "2024-01-01T10:00:00.123"},
      {"b", "2024-01-01T10:00:00.123"},
      {"a\xf0\x9f\x98\x80", "2024-01-01T10:00:00.000Z"},
      {"a\xef\xbd\xa1", "2024-01-01T10:00:00.000Z"},
      // Alike in the eight bytes the key prefix holds; U+FF61 against U+1F600 after them, which
      // UTF-16 and UTF-8 order differently.
      {"abcdefgh\xef\xbd\xa1", "2024-01-01T09:00:00.000Z"},
      {"abcdefgh\xf0\x9f\x98\x80", "2024-01-01T09:00:00.000Z"},
  };
  ValueList records;
  for (const auto& [id, modified] : entries) {
    records.push_back(item("r-" + id, id, {}, validEntry(id), modified));
  }
  const Notebook notebook = Notebook::decode(document(std::move(records)));
  std::vector<std::string> keys;
  for (const auto& r : notebook.items()) keys.push_back(r->key());
  // Newest first by plain text ("...123Z" is newer than "...12345..."), ties by key in UTF-16
  // order, where a character above U+FFFF comes before U+E000 to U+FFFF.
  const std::vector<std::string> expected = {
      "item:abcdefgh",
      "item:abcdefgh-3",
      "item:abcdefgh-1",
      "item:abcdefgh-2",
      "item:abcdefgi",
      "item:b",
      "item:a\xf0\x9f\x98\x80",
      "item:a\xef\xbd\xa1",
      "item:abcdefgh\xf0\x9f\x98\x80",
      "item:abcdefgh\xef\xbd\xa1",
  };
  EXPECT_EQ(keys, expected);
}

TEST(NotebookGraphTest, ConfigDefaultsAndDeletion) {
  Notebook notebook;
  EXPECT_EQ(canonical(Value(notebook.config())), R"({"language":"de","theme":"system"})");
  notebook.put("config", ValueMap{{"theme", "dark"}, {"language", "ja"}, {"customColors", true}});
  EXPECT_EQ(notebook.config().at("language").asString(), "ja");
  notebook.put("config", Value());
  EXPECT_EQ(canonical(Value(notebook.config())), R"({"language":"de","theme":"system"})");
}

TEST(NotebookPutTest, AddsRevisionOnTopOfHeads) {
  Notebook notebook;
  const RevisionPtr first = notebook.put("item:e1", validEntry("e1"));
  EXPECT_TRUE(first->parents().empty());
  EXPECT_TRUE(std::regex_match(
      first->id(),
      std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  EXPECT_TRUE(std::regex_match(first->modified(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?Z)")));
  const RevisionPtr second = notebook.put("item:e1", validEntry("e1", "Second"));
  EXPECT_EQ(second->parents(), std::vector<std::string_view>{first->id()});
  EXPECT_EQ(notebook.current("item:e1"), second);
  const RevisionPtr explicitParents = notebook.put("item:e1", Value(), std::vector<std::string>{});
  EXPECT_TRUE(explicitParents->parents().empty());
  EXPECT_EQ(notebook.heads("item:e1").size(), 2u);

  const std::string before = notebook.encode();
  EXPECT_EQ(formatFailure([&] { notebook.put("item:e1", without(validEntry("e1"), "done")); }),
            "Invalid note");
  EXPECT_EQ(formatFailure([&] { notebook.put("item:e2", validEntry("e1")); }),
            "Item identity mismatch");
  EXPECT_EQ(formatFailure([&] { notebook.put("other", Value()); }), "Unknown record kind");
  EXPECT_EQ(notebook.encode(), before) << "a failed put stores nothing";
}

TEST(NotebookPutTest, CopiesAreIndependent) {
  Notebook original;
  original.put("item:e1", validEntry("e1"));
  Notebook copy = original;
  copy.put("item:e1", validEntry("e1", "Changed"));
  copy.setAttachmentBlob("h", "AAAA");
  EXPECT_EQ(original.revisionCount(), 1u);
  EXPECT_TRUE(original.attachmentBlobs().empty());
  EXPECT_EQ(copy.revisionCount(), 2u);
}

// Copies share their revisions in chunks and their indexes in shards; a change to one copy,
// wherever the copy was taken, never shows in the other.
TEST(NotebookPutTest, CopiesTakenAnywhereStayIndependent) {
  for (const std::size_t size : {0u, 1u, 255u, 256u, 257u, 600u}) {
    SCOPED_TRACE(size);
    Notebook original;
    for (std::size_t i = 0; i < size; ++i) {
      const std::string id = "e" + std::to_string(i);
      original.put("item:" + id, validEntry(id));
    }
    Notebook copy = original;
    const RevisionPtr mine = original.put("item:e0", validEntry("e0", "Mine"));
    const RevisionPtr theirs = copy.put("item:e0", validEntry("e0", "Theirs"));
    for (const auto& [notebook, own, other] :
         {std::tuple(&original, mine, theirs), std::tuple(&copy, theirs, mine)}) {
      EXPECT_EQ(notebook->revisionCount(), size + 1);
      EXPECT_EQ(notebook->revisions().back(), own);
      EXPECT_EQ(notebook->revision(own->id()), own);
      EXPECT_EQ(notebook->revision(other->id()), nullptr);
      EXPECT_EQ(notebook->current("item:e0"), own);
      EXPECT_EQ(notebook->heads("item:e0").size(), 1u);
      EXPECT_EQ(notebook->keys().size(), std::max<std::size_t>(size, 1));
      std::size_t counted = 0;
      for (const RevisionPtr& revision : notebook->revisions()) {
        EXPECT_EQ(notebook->revision(revision->id()), revision);
        ++counted;
      }
      EXPECT_EQ(counted, size + 1);
    }
    EXPECT_FALSE(original.merge(copy).conflicts().empty());
  }
}

// Threads share one snapshot while another thread changes its own copy; the revisions' and
// blobs' caches are filled by whichever reader comes first, and every reader sees that one.
TEST(NotebookPutTest, SnapshotsAreSharedBetweenThreads) {
  Notebook notebook;
  for (int i = 0; i < 50; ++i) {
    const std::string id = "e" + std::to_string(i);
    notebook.put("item:" + id, validEntry(id));
  }
  const Bytes bytes = {1, 2, 3, 4, 5};
  notebook.setAttachmentBlob(sha256Hex(bytes), base64Encode(bytes));
  const auto snapshot = std::make_shared<const Notebook>(notebook);

  constexpr int kReaders = 4;
  std::vector<std::string> encoded(kReaders);
  std::vector<std::vector<const std::string*>> texts(kReaders);
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&, r] {
      snapshot->validateAttachments();
      for (const auto& revision : snapshot->revisions()) {
        texts[r].push_back(&revision->canonicalRecord());
      }
      encoded[r] = snapshot->encode();
    });
  }
  Notebook changed = *snapshot;
  changed.put("item:e0", validEntry("e0", "Changed"));
  for (auto& reader : readers) reader.join();

  for (int r = 1; r < kReaders; ++r) {
    EXPECT_EQ(encoded[r], encoded[0]);
    EXPECT_EQ(texts[r], texts[0]) << "one cached text per revision";
  }
  EXPECT_EQ(snapshot->revisionCount(), 50u);
  EXPECT_EQ(changed.revisionCount(), 51u);
  EXPECT_EQ(Notebook::decode(encoded[0]).encode(), encoded[0]);
  EXPECT_TRUE(snapshot->attachmentBlobs().begin()->second->checkedLength().has_value());
}

TEST(NotebookPutTest, RevisionCopiesKeepTheirOwnCanonicalText) {
  Notebook notebook;
  const RevisionPtr revision = notebook.put("item:e1", validEntry("e1"));
  const std::string& text = revision->canonicalRecord();
  Revision copy = revision->clone();
  EXPECT_EQ(copy.id(), revision->id());
  EXPECT_NE(&copy.id(), &revision->id()) << "a copy reads its own record";
  EXPECT_NE(&copy.data(), &revision->data());
  EXPECT_EQ(copy.canonicalRecord(), text);
  EXPECT_NE(&copy.canonicalRecord(), &text);
  Revision moved = std::move(copy);
  EXPECT_EQ(moved.canonicalRecord(), text);
  EXPECT_EQ(moved.key(), "item:e1");
  EXPECT_EQ(moved.data().get("id")->asString(), "e1");
  moved = *revision;
  EXPECT_EQ(&revision->canonicalRecord(), &text) << "the original keeps its text";
  EXPECT_EQ(moved.canonicalRecord(), text);
}

TEST(NotebookMergeTest, UnionAndIdempotence) {
  const Notebook full =
      Notebook::decode(document({item("r1", "e1"), item("r2", "e1", {"r1"}), item("s1", "e2")}, {},
                                ValueMap{{"legacyMetadata", ValueMap{{"a", 1}}}}));
  const Notebook subset = Notebook::decode(document({item("r1", "e1")}));
  EXPECT_TRUE(full.merge(full).sameContent(full));
  EXPECT_TRUE(full.merge(subset).sameContent(full));
  EXPECT_TRUE(subset.merge(full).sameContent(full));
  EXPECT_FALSE(subset.sameContent(full));
  EXPECT_EQ(subset.revisionCount(), 1u) << "inputs never change";

  const Notebook a = Notebook::decode(
      document({item("r1", "e1"), item("ra", "e1", {"r1"}, validEntry("e1", "A"))}));
  const Notebook b = Notebook::decode(
      document({item("r1", "e1"), item("rb", "e1", {"r1"}, validEntry("e1", "B"))}));
  const Notebook both = a.merge(b);
  EXPECT_EQ(both.revisionCount(), 3u);
  EXPECT_EQ(both.conflicts(), std::vector<std::string>{"item:e1"});
  EXPECT_EQ(both.encode(), b.merge(a).encode());
}

TEST(NotebookMergeTest, RefusesConflictingIdentities) {
  const Attached a = attached("e1", "hello");
  const Notebook base = Notebook::decode(
      document({item("r1", "e1")}, ValueMap{{a.hash, a.base64}}, ValueMap{{"m", 1}}));
  const std::string baseText = base.encode();
  struct Case {
    const char* name;
    Notebook other;
    std::string message;
  };
  Notebook otherBlob;
  otherBlob.setAttachmentBlob(a.hash, base64Encode(Bytes{'x'}));
  const Case cases[] = {
      {"revision", Notebook::decode(document({item("r1", "e1", {}, validEntry("e1", "Other"))})),
       "Conflicting revision identity"},
      {"blob", otherBlob, "Conflicting attachment identity"},
      {"metadata", Notebook::decode(document({}, {}, ValueMap{{"m", 1.0}})),
       "Unknown metadata differs; merge refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string otherText = c.other.encode();
    EXPECT_EQ(formatFailure([&] { base.merge(c.other); }), c.message);
    EXPECT_EQ(base.encode(), baseText);
    EXPECT_EQ(c.other.encode(), otherText);
  }
  // A blob that fails its check is caught by the graph check after merging.
  Notebook badBlob;
  badBlob.setAttachmentBlob(std::string(64, 'f'), a.base64);
  EXPECT_EQ(formatFailure([&] { base.merge(badBlob); }), "Attachment checksum mismatch");
}

// Old item lists leave their extra keys under "legacyMetadata"; two imports of different files
// must still merge, to the same map in either order, while any other metadata key stays strict.
TEST(NotebookMergeTest, JoinsLegacyMetadataMaps) {
  struct Case {
    const char* name;
    const char* ours;  // the top-level metadata of each side, as JSON
    const char* theirs;
    const char* merged;  // the merged metadata, or nullptr when the merge is refused
  };
  const Case cases[] = {
      {"disjoint keys", R"({"legacyMetadata":{"a":1}})", R"({"legacyMetadata":{"b":2}})",
       R"({"legacyMetadata":{"a":1,"b":2}})"},
      {"one side has none", R"({})", R"({"legacyMetadata":{"b":2}})",
       R"({"legacyMetadata":{"b":2}})"},
      {"an empty map", R"({"legacyMetadata":{}})", R"({"legacyMetadata":{"b":2}})",
       R"({"legacyMetadata":{"b":2}})"},
      {"shared equal key", R"({"legacyMetadata":{"a":1,"b":2}})", R"({"legacyMetadata":{"a":1}})",
       R"({"legacyMetadata":{"a":1,"b":2}})"},
      {"smaller text wins", R"({"legacyMetadata":{"k":"b","x":1}})",
       R"({"legacyMetadata":{"k":"a","y":2}})", R"({"legacyMetadata":{"k":"a","x":1,"y":2}})"},
      // '"' orders before '1': the text beats the number.
      {"across types", R"({"legacyMetadata":{"k":10}})", R"({"legacyMetadata":{"k":"x"}})",
       R"({"legacyMetadata":{"k":"x"}})"},
      {"integer against float", R"({"legacyMetadata":{"k":1.5}})", R"({"legacyMetadata":{"k":1}})",
       R"({"legacyMetadata":{"k":1}})"},
      // U+FF5E comes first in UTF-8 bytes, U+1F600 (a surrogate pair) in UTF-16 code units.
      {"UTF-16 order", R"({"legacyMetadata":{"k":"\uff5e"}})",
       R"({"legacyMetadata":{"k":"\ud83d\ude00"}})", R"({"legacyMetadata":{"k":"\ud83d\ude00"}})"},
      {"nested values are taken whole", R"({"legacyMetadata":{"k":{"x":1,"z":1}}})",
       R"({"legacyMetadata":{"k":{"y":1}}})", R"({"legacyMetadata":{"k":{"x":1,"z":1}}})"},
      {"other keys beside it", R"({"legacyMetadata":{"a":1},"m":[1]})",
       R"({"legacyMetadata":{"b":1},"m":[1]})", R"({"legacyMetadata":{"a":1,"b":1},"m":[1]})"},
      {"not a map on one side", R"({"legacyMetadata":{"a":1}})", R"({"legacyMetadata":"a"})",
       nullptr},
      {"not a map on either side", R"({"legacyMetadata":[1]})", R"({"legacyMetadata":[2]})",
       nullptr},
      {"another key with maps", R"({"m":{"a":1}})", R"({"m":{"b":1}})", nullptr},
      {"another key beside a joinable one", R"({"legacyMetadata":{"a":1},"m":1})",
       R"({"legacyMetadata":{"b":1},"m":2})", nullptr},
  };
  const auto side = [](const char* metadata, const std::string& entry) {
    return Notebook::decode(document({item("r-" + entry, entry)}, {}, parseJson(metadata).asMap()));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Notebook ours = side(c.ours, "e1");
    const Notebook theirs = side(c.theirs, "e2");
    for (const auto& [first, second] : {std::pair{&ours, &theirs}, std::pair{&theirs, &ours}}) {
      if (!c.merged) {
        EXPECT_EQ(formatFailure([&] { first->merge(*second); }),
                  "Unknown metadata differs; merge refused");
        EXPECT_EQ(formatFailure([&] {
                    Notebook::mergeAll({*first, *second});
                  }),
                  "Unknown metadata differs; merge refused");
        continue;
      }
      const Notebook merged = first->merge(*second);
      EXPECT_EQ(canonical(Value(merged.metadata())), canonical(parseJson(c.merged)));
      EXPECT_EQ(merged.revisionCount(), 2u);
      EXPECT_EQ(Notebook::mergeAll({*first, *second}).encode(), merged.encode());
      EXPECT_TRUE(merged.merge(*first).sameContent(merged)) << "merging again adds nothing";
    }
  }

  // Three devices reach one map whatever order their merges take.
  const Notebook a = side(R"({"legacyMetadata":{"k":"c","a":1}})", "e1");
  const Notebook b = side(R"({"legacyMetadata":{"k":"a"}})", "e2");
  const Notebook c = side(R"({"legacyMetadata":{"k":"b","a":2}})", "e3");
  const std::string expected = a.merge(b).merge(c).encode();
  EXPECT_NE(expected.find(R"("legacyMetadata":{"a":1,"k":"a"})"), std::string::npos) << expected;
  EXPECT_EQ(c.merge(b.merge(a)).encode(), expected);
  EXPECT_EQ(b.merge(c).merge(a).encode(), expected);
  EXPECT_EQ(Notebook::mergeAll({c, a, b}).encode(), expected);
}

// A merge checks only what came after the revisions that passed the check already; whatever
// the way a bad revision arrives (from the other side, or added to this side after its check),
// it must fail as a check of the whole notebook would.
TEST(NotebookMergeTest, ChecksWhatIsNewAsTheWholeCheckWould) {
  const Attached a = attached("e2", "hello");
  const Notebook base = Notebook::decode(
      document({item("r1", "e1"), item("r2", "e1", {"r1"}), record("s1", "item:e2", a.data)},
               ValueMap{{a.hash, a.base64}}));
  struct Case {
    const char* name;
    std::vector<Value> records;
    std::string message;  // empty: the merge succeeds
  };
  const Case cases[] = {
      {"missing parent", {item("x1", "e3", {"gone"})}, "Missing or invalid parent revision"},
      {"parent of another key", {item("x1", "e3", {"r1"})}, "Missing or invalid parent revision"},
      {"cycle among new revisions",
       {item("x1", "e1", {"r2", "x2"}), item("x2", "e1", {"x1"})},
       "Cyclic revisions"},
      {"self parent", {item("x1", "e1", {"x1"})}, "Cyclic revisions"},
      {"missing attachment",
       {record("x1", "item:e3", attached("e3", "other").data)},
       "Missing or incomplete attachment"},
      {"edit on a checked revision", {item("x1", "e1", {"r2"}, validEntry("e1", "New"))}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Notebook other;
    for (const Value& r : c.records) other.insert(Revision::parse(r));
    Notebook extended = base;  // the same revisions added to a checked notebook
    for (const Value& r : c.records) extended.insert(Revision::parse(r));
    const Notebook checkedAgain = base.merge(Notebook());
    const std::vector<std::function<Notebook()>> merges = {
        [&] { return base.merge(other); },
        [&] { return other.merge(base); },
        [&] { return checkedAgain.merge(other); },
        [&] { return extended.merge(Notebook()); },
        [&] { return Notebook().merge(extended); },
        [&] { return Notebook::mergeAll({base, other}); },
    };
    for (std::size_t m = 0; m < merges.size(); ++m) {
      SCOPED_TRACE(m);
      if (c.message.empty()) {
        const Notebook merged = merges[m]();
        EXPECT_EQ(revisionIds(merged.heads("item:e1")), std::vector<std::string>{"x1"});
        EXPECT_EQ(merged.revisionCount(), 4u);
        // The union is checked: merging it on takes its single pass and agrees.
        EXPECT_TRUE(Notebook::mergeAll({merged, base}).sameContent(merged));
      } else {
        EXPECT_EQ(formatFailure([&] { merges[m](); }), c.message);
      }
    }
  }
}

// Revision identity is the canonical text of the record; merge and sameContent compare records
// without writing that text unless both have it already, and must agree with it either way.
TEST(NotebookMergeTest, RevisionIdentityFollowsTheCanonicalText) {
  const auto mapOf = [](std::vector<std::pair<std::string, Value>> entries) {
    ValueMap map;
    for (auto& [key, value] : entries) map.set(key, std::move(value));
    return Value(std::move(map));
  };
  Value deep = ValueList{};
  for (int i = 0; i < 600; ++i) deep = ValueList{std::move(deep)};
  struct Case {
    const char* name;
    Value mine;
    Value theirs;
  };
  const Case cases[] = {
      {"same integer", 1, 1},
      {"integer and double", 1, 1.0},
      {"signed zeros", -0.0, 0.0},
      {"equal doubles", 0.1, 0.1},
      {"texts", "a\"b\n", "a\"b\n"},
      {"differing texts", "a", "b"},
      {"null and false", Value(), false},
      {"keys in another order", mapOf({{"a", 1}, {"b", ValueList{1, "x"}}}),
       mapOf({{"b", ValueList{1, "x"}}, {"a", 1}})},
      {"other keys", mapOf({{"a", 1}, {"b", 2}}), mapOf({{"a", 1}, {"c", 2}})},
      {"list order", ValueList{1, 2}, ValueList{2, 1}},
      {"list and map", ValueList{}, ValueMap{}},
      {"nested difference", mapOf({{"k", ValueList{mapOf({{"x", 1}, {"y", 2}})}}}),
       mapOf({{"k", ValueList{mapOf({{"y", 2}, {"x", 3}})}}})},
  };
  const auto revisionWith = [](const Value& extra) {
    ValueMap r = record("r1", "item:e1", validEntry("e1"));
    r.set("extra", extra);
    return Revision::parse(Value(std::move(r)));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool equal = canonical(c.mine) == canonical(c.theirs);
    EXPECT_EQ(canonicallyEqual(c.mine, c.theirs), equal);
    for (const bool written : {false, true}) {
      Notebook mine;
      mine.insert(revisionWith(c.mine));
      Notebook theirs;
      theirs.insert(revisionWith(c.theirs));
      if (written) {
        mine.revisions().front()->canonicalRecord();
        theirs.revisions().front()->canonicalRecord();
      }
      EXPECT_EQ(mine.sameContent(theirs), equal);
      if (equal) {
        EXPECT_EQ(mine.merge(theirs).revisionCount(), 1u);
      } else {
        EXPECT_EQ(formatFailure([&] { mine.merge(theirs); }), "Conflicting revision identity");
      }
    }
  }
  // Nesting that canonical refuses fails the comparison as writing the texts would.
  const std::string tooDeep = formatFailure([&] { canonical(deep); });
  EXPECT_FALSE(tooDeep.empty());
  EXPECT_EQ(formatFailure([&] { canonicallyEqual(deep, deep); }), tooDeep);
}

TEST(NotebookTest, SameContentComparesEveryPart) {
  const Notebook base = Notebook::decode(document({item("r1", "e1")}, {}, ValueMap{{"m", 1}}));
  EXPECT_TRUE(base.sameContent(Notebook::decode(base.encode())));
  EXPECT_FALSE(
      base.sameContent(Notebook::decode(document({item("r1", "e1")}, {}, ValueMap{{"m", 2}}))));
  EXPECT_FALSE(base.sameContent(Notebook::decode(
      document({item("r1", "e1", {}, validEntry("e1", "x"))}, {}, ValueMap{{"m", 1}}))));
  EXPECT_FALSE(
      base.sameContent(Notebook::decode(document({item("r2", "e1")}, {}, ValueMap{{"m", 1}}))));
}

TEST(NotebookTest, ShoppingSuggestionsMostRecentSpellingFirst) {
  const auto list = [](const std::string& revision, const std::string& id,
                       const std::string& modified, std::vector<std::string> texts,
                       std::vector<std::string> parents = {}) {
    ValueList items;
    int n = 0;
    for (const auto& t : texts) {
      items.push_back(ValueMap{{"id", std::to_string(n++)}, {"text", t}, {"checked", false}});
    }
    return item(revision, id, std::move(parents), with(validEntry(id), "shoppingItems", items),
                modified);
  };
  const Notebook notebook = Notebook::decode(document({
      list("r1", "e1", "2024-01-01T00:00:00.000Z", {"milk", "Old  bread"}),
      list("r2", "e1", "2024-01-03T00:00:00.000Z", {" MILK "}, {"r1"}),
      list("r3", "e2", "2024-01-02T00:00:00.000Z", {"Eggs", "old bread"}),
      list("r0", "e3", "2024-01-02T00:00:00.000Z", {"eggs", "Jam"}),
      item("d1-del", "e4"),
  }));
  EXPECT_EQ(notebook.shoppingSuggestions(),
            (std::vector<std::string>{"MILK", "eggs", "Jam", "old bread"}));
}

TEST(NotebookImportTest, DocumentsGoThroughDecode) {
  const std::string text = document({item("r1", "e1")});
  EXPECT_TRUE(Notebook::importText(text).sameContent(Notebook::decode(text)));
  EXPECT_EQ(
      formatFailure([] { Notebook::importText(R"({"format":"x","version":2,"revisions":[]})"); }),
      "Unknown pelmora format");
  EXPECT_EQ(formatFailure([] { Notebook::importText("[1]"); }), "Expected a JSON object");
  EXPECT_EQ(formatFailure([] { Notebook::importText("{"); }), "Invalid JSON");
}

// The reference union: parts[0] with parts[1], parts[2] with parts[3], then the results likewise.
Notebook mergedPairwise(std::vector<Notebook> parts) {
  if (parts.empty()) return Notebook();
  while (parts.size() > 1) {
    std::vector<Notebook> next;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
      next.push_back(parts[i].merge(parts[i + 1]));
    if (parts.size() % 2 == 1) next.push_back(parts.back());
    parts = std::move(next);
  }
  return parts.front();
}

std::vector<std::string> storedOrder(const Notebook& notebook) {
  std::vector<std::string> ids;
  for (const RevisionPtr& revision : notebook.revisions()) ids.push_back(revision->id());
  return ids;
}

std::vector<std::string> metadataKeys(const Notebook& notebook) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : notebook.metadata()) keys.push_back(key);
  return keys;
}

TEST(NotebookMergeAllTest, MatchesThePairwiseMergeInResultAndFailure) {
  const auto part = [](ValueList records, ValueMap extra = {}, ValueMap blobs = {}) {
    return Notebook::decode(document(std::move(records), std::move(blobs), std::move(extra)));
  };
  const Attached a = attached("e9", "hello");
  // Revisions added without a graph check: a child whose parent is elsewhere, and a parent.
  Notebook orphan;
  orphan.insert(Revision::parse(item("c1", "e7", {"p1"})));
  Notebook parentOnly;
  parentOnly.insert(Revision::parse(item("p1", "e7")));
  Notebook otherBlob;
  otherBlob.setAttachmentBlob(a.hash, base64Encode(Bytes{'x'}));

  struct Case {
    const char* name;
    std::vector<Notebook> parts;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"none", {}, ""},
      {"one", {part({item("r1", "e1")})}, ""},
      {"disjoint",
       {part({item("r1", "e1")}, ValueMap{{"z", 1}}), part({item("r2", "e2")}),
        part({item("r3", "e3"), item("r4", "e3", {"r3"})}, ValueMap{{"b", 2}}),
        part({item("r5", "e5")}, {}, ValueMap{{a.hash, a.base64}})},
       ""},
      {"overlapping",
       {part({item("r1", "e1")}), part({item("r1", "e1"), item("r2", "e1", {"r1"})}),
        part({item("r1", "e1"), item("r3", "e1", {"r1"}, validEntry("e1", "B"))}),
        part({item("r1", "e1"), item("r2", "e1", {"r1"})}, ValueMap{{"m", 1}}),
        part({}, ValueMap{{"m", 1}})},
       ""},
      {"conflict across parts",
       {part({item("r1", "e1")}), part({item("r2", "e2")}),
        part({item("r1", "e1", {}, validEntry("e1", "Other"))})},
       "Conflicting revision identity"},
      {"metadata conflict across parts",
       {part({}, ValueMap{{"m", 1}}), part({item("r2", "e2")}), part({}, ValueMap{{"m", 2}})},
       "Unknown metadata differs; merge refused"},
      {"blob conflict across parts",
       {part({item("r5", "e5")}, {}, ValueMap{{a.hash, a.base64}}), part({}), otherBlob},
       "Conflicting attachment identity"},
      {"bad graph paired with its parent", {orphan, parentOnly}, ""},
      {"bad graph",
       {orphan, part({item("r1", "e1")}), parentOnly},
       "Missing or invalid parent revision"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string expected = formatFailure([&] { mergedPairwise(c.parts); });
    ASSERT_EQ(expected, c.message) << "the reference itself";
    EXPECT_EQ(formatFailure([&] { Notebook::mergeAll(c.parts); }), expected);
    if (!expected.empty()) continue;
    const Notebook reference = mergedPairwise(c.parts);
    const Notebook merged = Notebook::mergeAll(c.parts);
    EXPECT_EQ(merged.encode(), reference.encode());
    EXPECT_EQ(storedOrder(merged), storedOrder(reference));
    EXPECT_EQ(metadataKeys(merged), metadataKeys(reference));
    EXPECT_EQ(merged.conflicts(), reference.conflicts());
  }
}

TEST(NotebookDecodeValueTest, DecodesLikeTheCanonicalText) {
  const Attached a = attached("e1", "hello");
  const auto parsed = [](const std::string& text) { return parseJson(text); };
  // Keys out of canonical order at every level, as another writer may leave them.
  const std::string unordered =
      R"({"zeta":{"b":1,"a":[{"y":1,"x":2.5}]},"version":2,"format":"app.tarvo.pelmora",)"
      R"("revisions":[{"revision":"r1","parents":[],"modifiedUtc":"2024-01-01T10:00:00.000Z",)"
      R"("key":"item:e1","data":)" +
      canonical(validEntry("e1")) + R"(}],"alpha":1e20})";
  const std::string cases[] = {
      unordered,
      document({item("r1", "e1", {}, Value()), item("r2", "e1", {"r1"})},
               ValueMap{{a.hash, a.base64}}),
      "[1]",
      R"({"format":"other","version":2,"revisions":[]})",
      document({item("r2", "e1", {"r1"})}),
      document({item("r1", "e1"), item("r1", "e1")}),
      document({item("r1", "e1", {"r2"}), item("r2", "e1", {"r1"})}),
      document({item("r1", "e1", {}, Value(a.data))}),
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 80));
    const std::string canonicalText = canonical(parsed(text));
    const std::string expected = formatFailure([&] { Notebook::decode(canonicalText); });
    EXPECT_EQ(formatFailure([&] { Notebook::decodeValue(parsed(text)); }), expected);
    if (!expected.empty()) continue;
    const Notebook reference = Notebook::decode(canonicalText);
    const Notebook decoded = Notebook::decodeValue(parsed(text));
    EXPECT_EQ(decoded.encode(), reference.encode());
    EXPECT_EQ(metadataKeys(decoded), metadataKeys(reference));
    if (const Value* zeta = reference.metadata().find("zeta")) {
      EXPECT_EQ(canonical(decoded.metadata().at("zeta")), canonical(*zeta));
      EXPECT_EQ(decoded.metadata().at("zeta").asMap().begin()->first, "a") << "nested maps too";
    }
    for (const RevisionPtr& revision : reference.revisions()) {
      std::vector<std::string> theirs, ours;
      for (const auto& [key, value] : revision->record().asMap()) theirs.push_back(key);
      for (const auto& [key, value] : decoded.revision(revision->id())->record().asMap())
        ours.push_back(key);
      EXPECT_EQ(ours, theirs);
    }
  }
}

}  // namespace
}  // namespace pelmora::testing
