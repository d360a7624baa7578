// SPDX-License-Identifier: GPL-3.0-or-later
// Holds doc/formats.md to the code: every worked example and table marked there with
// "<!-- example: NAME -->" is read from the document itself and checked against the parts that
// read and write the format, so that another program written from the document interoperates.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/models/base64.h"
#include "app/models/entry_validation.h"
#include "app/models/ids.h"
#include "app/models/json.h"
#include "app/models/notebook.h"
#include "app/models/revision.h"
#include "app/services/diary_crypto.h"
#include "app/services/workspace_sync.h"
#include "tests/cli/cli_runner.h"
#include "tests/services/temp_folder.h"
#include "toolkit/failure.h"
#include "toolkit/task.h"

namespace pelmora {
namespace {

using testing::CliResult;
using testing::runCli;
using testing::TempFolder;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The document's lines after the marker of `name`; fails the test when the marker is missing.
std::vector<std::string> afterMarker(const std::string& name) {
  static const std::vector<std::string> doc =
      lines(testing::slurp(PELMORA_FORMATS_DOC).value_or(""));
  const std::string marker = "<!-- example: " + name + " -->";
  for (std::size_t i = 0; i < doc.size(); ++i) {
    if (doc[i] == marker) return {doc.begin() + static_cast<std::ptrdiff_t>(i) + 1, doc.end()};
  }
  ADD_FAILURE() << "doc/formats.md has no example marked " << marker;
  return {};
}

// The content of the fenced block right after the marker, without its last line break.
std::string block(const std::string& name) {
  const std::vector<std::string> rest = afterMarker(name);
  if (rest.empty() || !rest.front().starts_with("```")) {
    ADD_FAILURE() << "example " << name << " is not followed by a fenced block";
    return {};
  }
  std::string text;
  for (std::size_t i = 1; i < rest.size() && rest[i] != "```"; ++i) {
    if (i > 1) text += '\n';
    text += rest[i];
  }
  return text;
}

// The rows of the table right after the marker as pairs of cells: code spans without their
// backticks, plain words as they are.
std::vector<std::pair<std::string, std::string>> table(const std::string& name) {
  static const std::regex row(R"(^\| `(.+?)` \| (?:`(.+)`|([a-z]+)) \|$)");
  std::vector<std::pair<std::string, std::string>> rows;
  const std::vector<std::string> rest = afterMarker(name);
  for (std::size_t i = 2; i < rest.size() && rest[i].starts_with("|"); ++i) {
    std::smatch cells;
    if (!std::regex_match(rest[i], cells, row)) {
      ADD_FAILURE() << "unreadable row in " << name << ": " << rest[i];
      continue;
    }
    rows.emplace_back(cells[1], cells[2].matched ? cells[2].str() : cells[3].str());
  }
  EXPECT_FALSE(rows.empty()) << "example " << name << " has no rows";
  return rows;
}

std::optional<std::string> failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.message();
  }
  return std::nullopt;
}

TEST(FormatsDocTest, CanonicalTextsAreWhatTheReaderAndWriterMake) {
  for (const auto& [read, expected] : table("canonical-values")) {
    SCOPED_TRACE(read);
    if (expected == "refused") {
      EXPECT_EQ(failureOf([&] { parseJson(read); }), "Invalid JSON");
    } else {
      EXPECT_EQ(canonical(parseJson(read)), expected);
    }
  }
}

// Each text in each of the three places that hold a time, the other two holding a valid one.
TEST(FormatsDocTest, DateTimesAreAcceptedAlikeInEveryPlace) {
  const std::string valid = "2024-03-01T08:00:00.000Z";
  for (const auto& [text, accepted] : table("date-times")) {
    for (const char* place : {"revision", "createdUtc", "modifiedUtc"}) {
      SCOPED_TRACE(text + " as " + place);
      const auto at = [&](std::string_view name) { return name == place ? text : valid; };
      ValueMap data{{"id", "e1"},
                    {"section", "note"},
                    {"title", ""},
                    {"body", ""},
                    {"done", false},
                    {"tags", ValueList{}},
                    {"createdUtc", at("createdUtc")},
                    {"modifiedUtc", at("modifiedUtc")}};
      ValueMap record{{"revision", "r1"},
                      {"key", "item:e1"},
                      {"parents", ValueList{}},
                      {"modifiedUtc", at("revision")},
                      {"data", std::move(data)}};
      const auto failure = failureOf([&] { Revision::parse(Value(std::move(record))); });
      if (accepted == "yes") {
        EXPECT_EQ(failure, std::nullopt);
      } else {
        EXPECT_EQ(failure, std::string(place) == "revision" ? "Invalid revision" : "Invalid note");
      }
    }
  }
}

TEST(FormatsDocTest, TheNotebookReadsToItsCanonicalText) {
  const std::string stored = block("notebook-canonical");
  EXPECT_EQ(Notebook::decode(block("notebook")).encode(), stored);
  EXPECT_EQ(Notebook::decode(stored).encode(), stored);
}

TEST(FormatsDocTest, LegacyMetadataMergesAsShown) {
  const auto notebookWith = [](const std::string& metadata) {
    ValueMap document = parseJson(metadata).asMap();
    document.set("format", "app.tarvo.pelmora");
    document.set("version", 2);
    document.set("revisions", ValueList{});
    return Notebook::decode(canonical(Value(std::move(document))));
  };
  const Notebook ours = notebookWith(block("legacy-merge-ours"));
  const Notebook theirs = notebookWith(block("legacy-merge-theirs"));
  const std::string expected = block("legacy-merge-result");
  EXPECT_EQ(canonical(Value(ours.merge(theirs).metadata())), expected);
  EXPECT_EQ(canonical(Value(theirs.merge(ours).metadata())), expected);
}

TEST(FormatsDocTest, TheLegacyListImportsToTheShownEntriesAndIds) {
  const Notebook imported = Notebook::importText(block("legacy-list"));
  const Value* metadata = imported.metadata().find("legacyMetadata");
  ASSERT_NE(metadata, nullptr);
  EXPECT_EQ(canonical(*metadata), block("legacy-metadata"));

  const std::vector<std::string> shown = lines(block("legacy-entries"));
  ASSERT_EQ(shown.size() % 2, 0u) << "an entry line, then its id line";
  EXPECT_EQ(imported.revisionCount(), shown.size() / 2);
  for (std::size_t i = 0; i + 1 < shown.size(); i += 2) {
    const std::string& entry = shown[i];
    const std::string& id = shown[i + 1];
    SCOPED_TRACE(id);
    EXPECT_EQ("legacy-" + sha256Hex(entry), id) << "the id is the digest of the entry's text";
    const RevisionPtr revision = imported.revision(id);
    ASSERT_NE(revision, nullptr) << "import computes another id";
    EXPECT_EQ(canonical(revision->data()), entry);
  }
}

TEST(FormatsDocTest, TheDiaryEnvelopeOpensWithTheTestPassword) {
  const Value entry = parseJson(block("diary-entry"));
  // What every reader of the notebook checks, before anyone knows the password.
  validateItem(entry.asMap());
  const Value& envelope = *entry.get("protectedDiary");
  const std::string plaintext = block("diary-plaintext");
  EXPECT_EQ(base64Decode(envelope.get("ciphertext")->asString()).size(), plaintext.size())
      << "the ciphertext is as long as the plaintext shown";

  const OpenDiary diary = blockOn(DiaryCrypto::open(block("diary-password"), envelope));
  const Value sealed = parseJson(plaintext);
  EXPECT_EQ(canonical(Value(diary.data)), canonical(*sealed.get("data")));
  EXPECT_EQ(canonical(Value(diary.blobs)), canonical(*sealed.get("blobs")));
}

TEST(FormatsDocTest, ThePacketIsNamedByItsDigestAndJoinsTheWorkspace) {
  const std::vector<std::string> files = lines(block("packet-files"));
  ASSERT_EQ(files.size(), 3u);
  const std::string marker = block("workspace-marker");
  const std::string packet = block("packet");
  const std::string workspace = parseJson(marker).get("id")->asString();

  EXPECT_EQ(files[0], WorkspaceSync::markerName);
  static const std::regex ready(R"(^pm-ready-([a-f0-9]{64})-([a-f0-9-]{36})\.json$)");
  std::smatch name;
  ASSERT_TRUE(std::regex_match(files[2], name, ready)) << files[2];
  EXPECT_EQ(name[1].str(), sha256Hex(packet));
  EXPECT_EQ(files[1], "pm-data-" + name[1].str() + "-" + name[2].str() + ".json");
  EXPECT_EQ(packet, WorkspaceSync::packetText(block("notebook-canonical"), workspace));

  // A device that has never seen the folder joins its workspace and takes over the packet.
  TempFolder temp;
  const std::filesystem::path shared = temp / "shared";
  std::filesystem::create_directory(shared);
  testing::spit(shared / files[0], marker);
  testing::spit(shared / files[1], packet);
  testing::spit(shared / files[2], "");
  const std::vector<std::string> device{"XDG_DATA_HOME=" + (temp / "device").string()};
  const CliResult connected = runCli({"connect", shared.string()}, {}, device);
  ASSERT_EQ(connected.status, 0) << connected.err;
  EXPECT_EQ(connected.out, workspace + "\n");
  const CliResult listed = runCli({"list"}, {}, device);
  ASSERT_EQ(listed.status, 0) << listed.err;
  for (const RevisionPtr& item : Notebook::decode(block("notebook-canonical")).items()) {
    EXPECT_NE(listed.out.find(item->key() + "\t"), std::string::npos) << listed.out;
  }
}

}  // namespace
}  // namespace pelmora
