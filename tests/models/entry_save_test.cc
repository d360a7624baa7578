// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/models/entry_save.h"

#include <gtest/gtest.h>

#include "app/models/attachments.h"
#include "app/models/base64.h"
#include "tests/models/model_fixtures.h"
#include "toolkit/failure.h"

namespace pelmora {
namespace {

using testing::validEntry;
using testing::with;

constexpr const char* kNow = "2026-02-01T08:00:00.000Z";
constexpr const char* kSeeded = "2024-01-01T10:00:00.000Z";

std::string freshId() {
  return "fresh";
}

std::string encoded(std::string_view bytes) {
  return base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

SaveItemRequest newEntry(std::string section) {
  SaveItemRequest request;
  request.section = std::move(section);
  request.title = "T";
  request.body = "B";
  request.tags = {"t"};
  return request;
}

SaveItemRequest editOf(std::string key, std::string section,
                       std::optional<std::string> baseRevision = std::nullopt) {
  SaveItemRequest request = newEntry(std::move(section));
  request.key = std::move(key);
  request.baseRevision = std::move(baseRevision);
  return request;
}

SaveItemRequest withBlobs(SaveItemRequest request, ValueMap blobs) {
  request.attachmentBlobs = std::move(blobs);
  return request;
}

// The map a save of newEntry's fields builds, before the keys a case adds.
ValueMap savedMap(std::string id, std::string section, std::string created = kNow) {
  return ValueMap{{"id", std::move(id)},    {"section", std::move(section)},
                  {"title", "T"},           {"body", "B"},
                  {"tags", ValueList{"t"}}, {"done", false},
                  {"createdUtc", created},  {"modifiedUtc", kNow}};
}

// A note and the journal entry (both with a key of a newer version), an entry in conflict, a
// deleted entry, and two blobs: one stored as it is, one stored under a hash its text lacks.
class EntrySaveTest : public ::testing::Test {
 protected:
  EntrySaveTest() {
    note = notebook.put("item:n1", Value(with(validEntry("n1"), "futureKey", "kept")));
    ValueMap journalData = with(validEntry("j1"), "section", "journal");
    journal = notebook.put("item:j1", Value(with(journalData, "futureKey", "kept")));
    const RevisionPtr before = notebook.put("item:c1", Value(validEntry("c1", "Before")));
    notebook.put("item:c1", Value(validEntry("c1", "Mine")), std::vector{before->id()});
    notebook.put("item:c1", Value(validEntry("c1", "Theirs")), std::vector{before->id()});
    notebook.put("item:d1", Value(validEntry("d1")));
    notebook.put("item:d1", Value());
    notebook.setAttachmentBlob(storedHash, encoded("stored"));
    notebook.setAttachmentBlob(clashHash, encoded("another picture"));
  }

  // "" when the request passes, else the failure as "<kind>: <message>".
  std::string failureOf(const SaveItemRequest& request) const {
    try {
      prepareEntrySave(notebook, request, kNow, freshId);
    } catch (const Failure& failure) {
      const char* kind = failure.kind() == FailureKind::State    ? "State"
                         : failure.kind() == FailureKind::Format ? "Format"
                                                                 : "Other";
      return std::string(kind) + ": " + failure.message();
    }
    return "";
  }

  const std::string storedHash = sha256Hex("stored");
  const std::string clashHash = sha256Hex("picture");
  const std::string newHash = sha256Hex("new");
  Notebook notebook;
  RevisionPtr note;
  RevisionPtr journal;
};

TEST_F(EntrySaveTest, RefusesABrokenRuleWithItsKindAndMessage) {
  // One byte over 8 MiB in a text of the longest allowed length (no padding).
  const std::string overLong(kMaxAttachmentBytes + 1, '\0');
  ASSERT_EQ(encoded(overLong).size(), kMaxAttachmentBase64);
  struct Case {
    const char* name;
    SaveItemRequest request;
    std::string failure;
  };
  const Case cases[] = {
      {"a second journal entry", newEntry("journal"),
       "State: Open the existing diary to add a day"},
      {"a new diary", newEntry("diary"), "State: Open the existing diary to add a day"},
      {"a note moved into the journal", editOf("item:n1", "journal"),
       "State: Open the existing diary to add a day"},
      {"the diary rule before the conflict", editOf("item:c1", "journal"),
       "State: Open the existing diary to add a day"},
      {"an entry in conflict", editOf("item:c1", "note"),
       "State: Resolve this note conflict first"},
      {"the conflict before a broken blob",
       withBlobs(editOf("item:c1", "note"), ValueMap{{newHash, "***"}}),
       "State: Resolve this note conflict first"},
      {"an unknown key", editOf("item:nope", "note"), "State: Original revision unavailable"},
      {"a deleted entry", editOf("item:d1", "note"), "State: Original revision unavailable"},
      {"a base revision of another key", editOf("item:n1", "note", journal->id()),
       "State: Original revision unavailable"},
      {"an unknown base revision", editOf("item:n1", "note", "nope"),
       "State: Original revision unavailable"},
      {"the base revision before a broken blob",
       withBlobs(editOf("item:n1", "note", "nope"), ValueMap{{newHash, "***"}}),
       "State: Original revision unavailable"},
      {"a blob that is not a text", withBlobs(newEntry("note"), ValueMap{{newHash, 5}}),
       "Format: Attachment checksum mismatch"},
      {"a blob text over the longest length",
       withBlobs(newEntry("note"), ValueMap{{newHash, std::string(kMaxAttachmentBase64 + 4, 'A')}}),
       "Format: Attachment exceeds 8 MiB"},
      {"a blob of one byte over 8 MiB",
       withBlobs(newEntry("note"), ValueMap{{sha256Hex(overLong), encoded(overLong)}}),
       "Format: Attachment checksum mismatch"},
      {"a blob of other bytes", withBlobs(newEntry("note"), ValueMap{{newHash, encoded("old")}}),
       "Format: Attachment checksum mismatch"},
      {"a blob that is not base64", withBlobs(newEntry("note"), ValueMap{{newHash, "***"}}),
       "Format: Invalid base64 data"},
      {"another text under a stored hash",
       withBlobs(newEntry("note"), ValueMap{{clashHash, encoded("picture")}}),
       "Format: Conflicting attachment identity"},
      {"a broken blob before an identity clash",
       withBlobs(newEntry("note"),
                 ValueMap{{clashHash, encoded("picture")}, {newHash, encoded("old")}}),
       "Format: Attachment checksum mismatch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failureOf(c.request), c.failure);
  }
}

TEST_F(EntrySaveTest, BuildsTheEntryMapFromTheBaseAndTheRequest) {
  SaveItemRequest editorFields = newEntry("note");
  editorFields.details = EntryDetails{.dueDate = "2026-03-01", .codeLanguage = {}, .flag = "red"};
  editorFields.content = ContentDetails();
  editorFields.content->subject = "Maths";
  // Later maps override earlier ones; the request's own fields override them all.
  editorFields.journal = ValueMap{{"flag", "blue"}, {"destination", "Oslo"}, {"title", "lost"}};
  editorFields.shoppingItems = ValueList{ValueMap{{"id", "a"}, {"text", "Milk"}}};
  editorFields.done = true;
  ValueMap editorMap = savedMap("fresh", "note");
  for (const auto& [key, value] : ValueMap{{"dueDate", "2026-03-01"},
                                           {"codeLanguage", Value()},
                                           {"flag", "blue"},
                                           {"shoppingStore", Value()},
                                           {"subject", "Maths"},
                                           {"recipeYield", Value()},
                                           {"recipeIngredients", Value()},
                                           {"favorite", Value()},
                                           {"attachments", ValueList{}},
                                           {"destination", "Oslo"},
                                           {"done", true},
                                           {"shoppingItems", *editorFields.shoppingItems}}) {
    editorMap.set(key, value);
  }

  const ValueMap envelope{{"entryId", "j1"}, {"version", 1}};
  SaveItemRequest sealing = editOf("item:j1", "diary");
  sealing.journal = ValueMap{{"protectedDiary", envelope}};

  struct Case {
    const char* name;
    SaveItemRequest request;
    std::string key;
    ValueMap data;
    std::optional<std::vector<std::string>> parents;
    std::vector<std::string> newBlobs;
  };
  const Case cases[] = {
      {"a new note", newEntry("note"), "item:fresh", savedMap("fresh", "note"), {}, {}},
      {"an edit over every head keeps unknown keys and the creation time",
       editOf("item:n1", "note"),
       "item:n1",
       with(savedMap("n1", "note", kSeeded), "futureKey", "kept"),
       {},
       {}},
      {"an edit on a base revision follows it",
       editOf("item:n1", "task", note->id()),
       "item:n1",
       with(savedMap("n1", "task", kSeeded), "futureKey", "kept"),
       std::vector<std::string>{note->id()},
       {}},
      {"the journal entry itself",
       editOf("item:j1", "journal"),
       "item:j1",
       with(savedMap("j1", "journal", kSeeded), "futureKey", "kept"),
       {},
       {}},
      {"a diary starts from nothing but its creation time",
       sealing,
       "item:j1",
       with(savedMap("j1", "diary", kSeeded), "protectedDiary", envelope),
       {},
       {}},
      {"the editor's fields", editorFields, "item:fresh", editorMap, {}, {}},
      {"only blobs the notebook lacks are added",
       withBlobs(newEntry("note"),
                 ValueMap{{newHash, encoded("new")}, {storedHash, encoded("stored")}}),
       "item:fresh",
       savedMap("fresh", "note"),
       {},
       {newHash}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EntrySave save = prepareEntrySave(notebook, c.request, kNow, freshId);
    EXPECT_EQ(save.id, c.data.at("id").asString());
    EXPECT_EQ(save.key, c.key);
    // Canonical texts, so that a difference reads as JSON.
    EXPECT_EQ(canonical(Value(save.data)), canonical(Value(c.data)));
    EXPECT_EQ(save.parents, c.parents);
    EXPECT_EQ(save.newBlobs, c.newBlobs);
  }
}

// Without a stored id a diary takes the one its envelope is sealed to; other sections never do.
TEST(EntrySaveIdTest, ANewDiaryTakesTheIdOfItsEnvelope) {
  const Notebook empty;
  for (const auto& [section, id] :
       {std::pair{"diary", "sealed"}, std::pair{"journal", "fresh"}, std::pair{"note", "fresh"}}) {
    SCOPED_TRACE(section);
    SaveItemRequest request = newEntry(section);
    request.journal = ValueMap{{"protectedDiary", ValueMap{{"entryId", "sealed"}}}};
    const EntrySave save = prepareEntrySave(empty, request, kNow, freshId);
    EXPECT_EQ(save.id, id);
    EXPECT_EQ(save.key, std::string("item:") + id);
    EXPECT_EQ(*save.data.find("id"), Value(id));
  }
}

}  // namespace
}  // namespace pelmora
