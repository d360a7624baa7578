// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/notes_controller.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "app/models/base64.h"
#include "app/models/ids.h"
#include "app/models/json.h"
#include "app/models/notebook_job.h"
#include "app/services/workspace_file.h"
#include "tests/services/temp_folder.h"
#include "tests/support/fake_clock.h"
#include "tests/support/faulty_fs.h"
#include "toolkit/failure.h"
#include "toolkit/lifecycle_state.h"
#include "toolkit/observer_list.h"

namespace pelmora {
namespace {

using namespace std::chrono_literals;
using testing::entryNames;
using testing::slurp;
using testing::spit;
using testing::TempFolder;

SaveItemRequest entry(std::string title, std::string section = "note") {
  SaveItemRequest request;
  request.title = std::move(title);
  request.body = "body";
  request.section = std::move(section);
  request.tags = {"t"};
  return request;
}

SaveItemRequest edit(const RevisionPtr& base, std::string title, bool withBase = true) {
  SaveItemRequest request = entry(std::move(title), base->data().get("section")->asString());
  request.key = base->key();
  if (withBase) request.baseRevision = base->id();
  return request;
}

class NotesControllerTest : public ::testing::Test {
 protected:
  std::filesystem::path folder() const { return temp / "pelmora"; }
  std::filesystem::path file() const { return folder() / "workspace.json"; }

  std::unique_ptr<NotesController> makeController() {
    return std::make_unique<NotesController>(FileLocalStore(folder(), fs, clock), clock);
  }
  void start() {
    controller = makeController();
    ASSERT_TRUE(blockOn(controller->initialize())) << controller->error().value_or("");
  }
  bool run(Task<bool> task) { return blockOn(std::move(task)); }
  // The one current entry with this title.
  RevisionPtr item(const std::string& title) const {
    for (const auto& revision : controller->notebook().items()) {
      if (revision->data().get("title")->asString() == title) return revision;
    }
    return nullptr;
  }
  WorkspaceFile stored() const { return WorkspaceFile::parse(*slurp(file())); }

  TempFolder temp;
  FakeClock clock;
  std::shared_ptr<FaultyFs> fs = std::make_shared<FaultyFs>();
  std::unique_ptr<NotesController> controller;
};

TEST_F(NotesControllerTest, RefusesOperationsUntilReadyAndWhileBusy) {
  controller = makeController();
  EXPECT_FALSE(controller->ready());
  EXPECT_FALSE(run(controller->saveItem(entry("early"))));
  EXPECT_FALSE(run(controller->setPreference("showCompleted", true)));
  EXPECT_FALSE(controller->error());
  EXPECT_FALSE(std::filesystem::exists(folder()));

  ASSERT_TRUE(blockOn(controller->initialize()));
  EXPECT_TRUE(controller->notebook().items().empty());
  EXPECT_EQ(clock.pendingTimers(), 1u) << "the periodic sync timer";

  // The first save is suspended on its file write; a second operation meanwhile is refused.
  std::optional<bool> first;
  auto firstSave = [&]() -> Task<void> {
    SaveItemRequest request = entry("one");
    first = co_await controller->saveItem(std::move(request));
  };
  detach(firstSave());
  EXPECT_TRUE(controller->busy());
  EXPECT_FALSE(run(controller->saveItem(entry("two"))));
  while (!first) FakeClock::drainMainContext();
  EXPECT_TRUE(*first);
  EXPECT_FALSE(controller->busy());
  EXPECT_TRUE(item("one"));
  EXPECT_FALSE(item("two"));
}

TEST_F(NotesControllerTest, ALoadFailureShowsItsTextAndARetryRecovers) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::string notebook = Notebook().encode();
  const Case cases[] = {
      {"[1]", "Format: Expected a JSON object"},
      {"{\"credential\":null}", "Format: Expected a JSON object"},
      {"{not json", "Format: Invalid JSON"},
      {"{\"credential\":{\"kind\":\"directory\",\"path\":\"/x\"},\"notebook\":" + notebook + "}",
       "Format: Incomplete connection"},
      {"{\"notebook\":" + notebook + ",\"workspaceId\":\"w\"}", "Format: Incomplete connection"},
      {"{\"devicePreferences\":{\"visibleSections\":[\"note\",3]},\"notebook\":" + notebook + "}",
       "Format: Invalid device preferences"},
      {"{\"devicePreferences\":[],\"notebook\":" + notebook + "}",
       "Format: Expected a JSON object"},
  };
  std::filesystem::create_directories(folder());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    spit(file(), c.text);
    controller = makeController();
    EXPECT_FALSE(blockOn(controller->initialize()));
    EXPECT_FALSE(controller->ready());
    EXPECT_EQ(controller->error(), c.error);
    EXPECT_EQ(slurp(file()), c.text) << "a failed load writes nothing";
  }
  spit(file(),
       "{\"credential\":{\"kind\":\"directory\",\"label\":\"Team\",\"path\":\"/x\"},"
       "\"devicePreferences\":{\"lastSection\":\"all\"},\"notebook\":" +
           notebook + ",\"workspaceId\":\"w1\"}");
  EXPECT_TRUE(blockOn(controller->initialize()));
  EXPECT_FALSE(controller->error());
  EXPECT_EQ(controller->workspaceId(), "w1");
  EXPECT_EQ(controller->folderLabel(), "Team");
  EXPECT_EQ(controller->lastSection(), "all");
}

TEST_F(NotesControllerTest, SavingWritesTheWorkspaceAndNotifies) {
  start();
  int changes = 0, dataChanges = 0;
  Subscription listening = controller->addListener([&] { ++changes; });
  Subscription dataListening = controller->dataListeners().add([&] { ++dataChanges; });

  SaveItemRequest request = entry("Groceries", "shopping");
  request.details = EntryDetails{.dueDate = "2026-01-09", .codeLanguage = {}, .flag = "red"};
  request.shoppingItems = ValueList{ValueMap{{"id", "a"}, {"text", "Milk"}, {"checked", false}}};
  ASSERT_TRUE(run(controller->saveItem(request))) << controller->error().value_or("");
  EXPECT_GE(changes, 2) << "busy, then done";
  EXPECT_GE(dataChanges, 2);

  const RevisionPtr saved = item("Groceries");
  ASSERT_TRUE(saved);
  const Value& data = saved->data();
  const std::string id = data.get("id")->asString();
  EXPECT_EQ(saved->key(), "item:" + id);
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(*data.get("dueDate"), Value("2026-01-09"));
  EXPECT_EQ(*data.get("createdUtc"), Value("2026-01-05T09:00:00.000Z"));
  EXPECT_EQ(*data.get("modifiedUtc"), Value("2026-01-05T09:00:00.000Z"));
  EXPECT_EQ(data.get("shoppingItems")->asList().size(), 1u);

  const WorkspaceFile onDisk = stored();
  EXPECT_TRUE(onDisk.notebook->sameContent(controller->notebook()));
  EXPECT_EQ(onDisk.devicePreferences, controller->devicePreferences());
  EXPECT_EQ(*onDisk.devicePreferences.find("reviewFirstUse"), Value("2026-01-05T09:00:00.000Z"));
  EXPECT_EQ(*onDisk.devicePreferences.find("reviewEntryIds"), Value(ValueList{Value(id)}));
  EXPECT_FALSE(onDisk.connection);
  // The file is the canonical text with nulls for the absent connection.
  const ValueMap root = object(parseJson(*slurp(file())));
  EXPECT_TRUE(root.at("credential").isNull());
  EXPECT_TRUE(root.at("workspaceId").isNull());
  EXPECT_EQ(*slurp(file()), canonical(Value(root)));
}

TEST_F(NotesControllerTest, EditingKeepsCreationTimeAndUnknownKeysButBranchesOnAStaleBase) {
  start();
  ASSERT_TRUE(run(controller->saveItem(entry("v1"))));
  const RevisionPtr v1 = item("v1");
  // A key written by another version of the program arrives from another device.
  Notebook withExtra = controller->notebook();
  ValueMap extra = v1->data().asMap();
  extra.set("futureKey", "kept");
  withExtra.put(v1->key(), Value(extra), std::vector{v1->id()});
  ASSERT_TRUE(run(controller->importText(withExtra.encode())));
  const RevisionPtr base = controller->notebook().current(v1->key());

  clock.advance(90s);
  ASSERT_TRUE(run(controller->saveItem(edit(base, "v2"))));
  const RevisionPtr v2 = item("v2");
  EXPECT_EQ(*v2->data().get("futureKey"), Value("kept"));
  EXPECT_EQ(*v2->data().get("createdUtc"), Value("2026-01-05T09:00:00.000Z"));
  EXPECT_EQ(*v2->data().get("modifiedUtc"), Value("2026-01-05T09:01:30.000Z"));
  EXPECT_TRUE(controller->notebook().conflicts().empty());

  // Saving against the older base makes a second head: a conflict the user resolves.
  ASSERT_TRUE(run(controller->saveItem(edit(base, "v3"))));
  EXPECT_EQ(controller->notebook().conflicts(), std::vector<std::string>{v1->key()});
  const std::string before = *slurp(file());
  EXPECT_FALSE(run(controller->saveItem(edit(v2, "v4", false))));
  EXPECT_EQ(controller->error(), "State: Resolve this note conflict first");
  EXPECT_FALSE(run(controller->deleteItem(v1->key(), v2->id())));
  EXPECT_EQ(controller->error(), "State: Resolve conflict first");
  EXPECT_EQ(*slurp(file()), before);

  // Resolving needs the heads the user saw.
  std::vector<std::string> heads;
  for (const auto& head : controller->notebook().heads(v1->key())) heads.push_back(head->id());
  EXPECT_FALSE(run(controller->resolve(v1->key(), v2, {v2->id()})));
  EXPECT_EQ(controller->error(), "State: Conflict changed; open it again");
  ASSERT_TRUE(run(controller->resolve(v1->key(), v2, heads)));
  EXPECT_TRUE(controller->notebook().conflicts().empty());
  EXPECT_EQ(*controller->notebook().current(v1->key())->data().get("title"), Value("v2"));

  // Without a base revision a save replaces all heads.
  ASSERT_TRUE(run(controller->saveItem(edit(item("v2"), "v5", false))));
  EXPECT_TRUE(controller->notebook().conflicts().empty());
}

TEST_F(NotesControllerTest, SaveRulesRefuseAndChangeNothing) {
  start();
  ASSERT_TRUE(run(controller->saveItem(entry("Journal", "journal"))));
  ASSERT_TRUE(run(controller->saveItem(entry("Note"))));
  const RevisionPtr journal = item("Journal");
  const RevisionPtr note = item("Note");
  EXPECT_EQ(controller->diaryRevision(), journal);

  struct Case {
    const char* name;
    SaveItemRequest request;
    std::string error;
  };
  SaveItemRequest unknownKey = entry("x");
  unknownKey.key = "item:" + newEntryId();
  SaveItemRequest wrongBase = edit(note, "x");
  wrongBase.baseRevision = journal->id();
  SaveItemRequest invalid = entry("bad", "travel");
  invalid.journal = ValueMap{{"travelStart", "someday"}};
  SaveItemRequest missingBase = edit(note, "x");
  missingBase.baseRevision = newUuid();
  const Case cases[] = {
      {"second journal", entry("Another day", "journal"),
       "State: Open the existing diary to add a day"},
      {"note moved into the journal", edit(note, "Note", true), ""},
      {"unknown key", unknownKey, "State: Original revision unavailable"},
      {"base of another key", wrongBase, "State: Original revision unavailable"},
      {"missing base", missingBase, "State: Original revision unavailable"},
      {"invalid entry", invalid, "Format: Invalid travel date"},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    if (c.error.empty()) {  // moving an existing note into the journal category
      c.request.section = "journal";
      c.error = "State: Open the existing diary to add a day";
    }
    const std::string before = *slurp(file());
    const Notebook* notebookBefore = &controller->notebook();
    EXPECT_FALSE(run(controller->saveItem(c.request)));
    EXPECT_EQ(controller->error(), c.error);
    EXPECT_EQ(&controller->notebook(), notebookBefore);
    EXPECT_EQ(*slurp(file()), before);
  }
  // Editing the one journal entry works, and the next operation clears the error.
  ASSERT_TRUE(run(controller->saveItem(edit(journal, "Journal, day 2"))));
  EXPECT_FALSE(controller->error());
}

TEST_F(NotesControllerTest, ReviewIdsKeepTheFirstTenDistinctEntries) {
  start();
  std::vector<std::string> ids;
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(run(controller->saveItem(entry("n" + std::to_string(i)))));
    ids.push_back(item("n" + std::to_string(i))->data().get("id")->asString());
    clock.advance(1s);
  }
  ASSERT_TRUE(run(controller->saveItem(edit(item("n0"), "n0 again"))));
  ValueList expected;
  for (int i = 0; i < 10; ++i) expected.emplace_back(ids[i]);
  EXPECT_EQ(*controller->devicePreferences().find("reviewEntryIds"), Value(expected));
  EXPECT_EQ(*controller->devicePreferences().find("reviewFirstUse"),
            Value("2026-01-05T09:00:00.000Z"));
}

TEST_F(NotesControllerTest, AttachmentBlobsAreCheckedBeforeTheyAreStored) {
  start();
  const std::string bytes = "attachment bytes";
  const std::string text =
      base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  const std::string hash = sha256Hex(bytes);
  const auto base64Of = [](const std::string& content) {
    return base64Encode(
        std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
  };
  const std::string largest(8'388'608, 'p');
  const std::string oneByteMore = largest + "p";
  // One byte more still fits the longest base64 text, so that only the decoded size refuses it.
  ASSERT_EQ(base64Of(oneByteMore).size(), 11'184'812u);
  struct Case {
    const char* name;
    ValueMap blobs;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"too long", ValueMap{{hash, std::string(11'184'816, 'A')}},
       "Format: Attachment exceeds 8 MiB"},
      {"wrong digest", ValueMap{{sha256Hex("other"), text}},
       "Format: Attachment checksum mismatch"},
      {"bad base64", ValueMap{{hash, "***"}}, "Format: Invalid base64 data"},
      {"valid", ValueMap{{hash, text}}, std::nullopt},
      {"same blob again", ValueMap{{hash, text}}, std::nullopt},
      {"8 MiB and one byte", ValueMap{{sha256Hex(oneByteMore), base64Of(oneByteMore)}},
       "Format: Attachment checksum mismatch"},
      {"exactly 8 MiB", ValueMap{{sha256Hex(largest), base64Of(largest)}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SaveItemRequest request = entry(c.name);
    request.attachmentBlobs = c.blobs;
    EXPECT_EQ(run(controller->saveItem(request)), !c.error);
    EXPECT_EQ(controller->error(), c.error);
  }
  EXPECT_EQ(*controller->notebook().attachmentBlob(hash), text);
  EXPECT_EQ(controller->notebook().attachmentBlobs().size(), 2u);
  EXPECT_FALSE(controller->notebook().attachmentBlob(sha256Hex(oneByteMore)));
}

TEST_F(NotesControllerTest, IdeasPackingConfigAndDeletion) {
  start();
  ASSERT_TRUE(run(controller->saveItem(entry("Idea", "idea"))));
  RevisionPtr idea = item("Idea");
  const std::string before = *slurp(file());
  ASSERT_TRUE(run(controller->setIdeaDone(idea->key(), idea->id(), false)));
  EXPECT_EQ(*slurp(file()), before) << "no change, nothing written";
  ASSERT_TRUE(run(controller->setIdeaDone(idea->key(), idea->id(), true)));
  EXPECT_EQ(*item("Idea")->data().get("done"), Value(true));
  EXPECT_FALSE(run(controller->setIdeaDone(idea->key(), idea->id(), false)));
  EXPECT_EQ(controller->error(), "State: Idea changed; reopen before completing");

  SaveItemRequest packing = entry("Base list", "packing");
  packing.journal = ValueMap{{"packingKind", "base"}};
  packing.shoppingItems = ValueList{ValueMap{{"id", "r1"}, {"text", "Socks"}, {"checked", false}}};
  ASSERT_TRUE(run(controller->saveItem(packing)));
  RevisionPtr base = item("Base list");
  const ValueList rows{ValueMap{{"text", "socks"}, {"checked", true}},
                       ValueMap{{"text", "Charger"}, {"checked", true}}};
  ASSERT_TRUE(run(controller->addToPackingBase(base->key(), base->id(), rows)));
  const ValueList& merged = item("Base list")->data().get("shoppingItems")->asList();
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(*merged[1].get("text"), Value("Charger"));
  EXPECT_EQ(*merged[1].get("checked"), Value(false));
  EXPECT_FALSE(run(controller->addToPackingBase(base->key(), base->id(), rows)));
  EXPECT_EQ(controller->error(), "State: Packing base changed; reopen it");
  base = item("Base list");
  const std::string packed = *slurp(file());
  ASSERT_TRUE(run(controller->addToPackingBase(base->key(), base->id(), rows)));
  EXPECT_EQ(*slurp(file()), packed) << "nothing new to add";

  ASSERT_TRUE(run(controller->setConfig("theme", "dark")));
  EXPECT_EQ(*controller->notebook().config().find("theme"), Value("dark"));
  EXPECT_EQ(*stored().notebook->config().find("theme"), Value("dark"));

  ASSERT_TRUE(run(controller->deleteItem(idea->key(), item("Idea")->id())));
  EXPECT_FALSE(item("Idea"));
  // A revision id that is not one of the key's would leave a dangling parent in the graph.
  EXPECT_FALSE(run(controller->deleteItem(base->key(), newUuid())));
  EXPECT_EQ(controller->error(), "State: Original revision unavailable");
}

TEST_F(NotesControllerTest, DevicePreferencesAndTheQueriesOnThem) {
  start();
  EXPECT_EQ(controller->visibleSections(),
            (std::vector<std::string>{"note", "task", "idea", "snippet", "shopping", "recipe",
                                      "homework"}));
  EXPECT_TRUE(controller->featureEnabled("pdf"));
  EXPECT_FALSE(controller->featureEnabled("other"));
  EXPECT_EQ(controller->lastSection(), "note");
  EXPECT_EQ(controller->folderLabel(), "");
  EXPECT_EQ(controller->diaryRevision(), nullptr);

  EXPECT_FALSE(run(controller->setVisibleSections({})));
  EXPECT_EQ(controller->error(), "Format: Choose at least one section");
  EXPECT_FALSE(run(controller->setVisibleSections({"note", "bogus"})));
  ASSERT_TRUE(run(controller->setVisibleSections({"diary", "task", "journal"})));
  EXPECT_EQ(*controller->devicePreferences().find("visibleSections"),
            Value(ValueList{Value("journal"), Value("task")}));
  EXPECT_EQ(*stored().devicePreferences.find("visibleSections"),
            Value(ValueList{Value("journal"), Value("task")}));
  EXPECT_EQ(controller->visibleSections(), (std::vector<std::string>{"task", "journal"}));

  struct Case {
    const char* section;
    bool visible;
  };
  for (const Case& c :
       {Case{"diary", true}, Case{"journal", true}, Case{"note", false}, Case{"unknown", true}}) {
    SCOPED_TRACE(c.section);
    EXPECT_EQ(controller->sectionVisible(c.section), c.visible);
  }

  struct LastCase {
    Value stored;
    std::string expected;
  };
  const LastCase lastCases[] = {
      {Value("diary"), "journal"},
      {Value("note"), "task"},
      {Value("all"), "all"},
      {Value(3), "task"},
  };
  for (const auto& c : lastCases) {
    ASSERT_TRUE(run(controller->setPreference("lastSection", c.stored)));
    EXPECT_EQ(controller->lastSection(), c.expected);
  }
  ASSERT_TRUE(run(controller->setPreference("feature.pdf", false)));
  EXPECT_FALSE(controller->featureEnabled("pdf"));
  ASSERT_TRUE(run(controller->setPreference("visibleSections", ValueList{})));
  EXPECT_EQ(controller->visibleSections(), std::vector<std::string>{"note"});
  // Device preferences are written with the unchanged notebook and come back on reload.
  controller = makeController();
  ASSERT_TRUE(blockOn(controller->initialize()));
  EXPECT_FALSE(controller->featureEnabled("pdf"));
}

TEST_F(NotesControllerTest, TheDiaryIsTheOldestJournalEntry) {
  start();
  ASSERT_TRUE(run(controller->saveItem(entry("First", "journal"))));
  // Another device's journal entry, older, arrives by merge.
  Notebook other;
  ValueMap data = item("First")->data().asMap();
  data.set("id", newEntryId());
  data.set("title", "Older");
  data.set("createdUtc", "2025-01-01T00:00:00.000Z");
  other.put("item:" + data.at("id").asString(), Value(data));
  ASSERT_TRUE(run(controller->importText(other.encode())));
  EXPECT_EQ(*controller->diaryRevision()->data().get("title"), Value("Older"));
}

TEST_F(NotesControllerTest, ImportingWritesASafetyBackupAndMerges) {
  start();
  ASSERT_TRUE(run(controller->saveItem(entry("Local"))));
  const Notebook local = controller->notebook();

  Notebook backup;
  ValueMap data = item("Local")->data().asMap();
  data.set("id", newEntryId());
  data.set("title", "Imported");
  backup.put("item:" + data.at("id").asString(), Value(data));
  ASSERT_TRUE(run(controller->importText(backup.encode())));
  ASSERT_TRUE(controller->lastBackupPath());
  EXPECT_TRUE(Notebook::decode(*slurp(*controller->lastBackupPath())).sameContent(local));
  EXPECT_TRUE(item("Local"));
  EXPECT_TRUE(item("Imported"));
  EXPECT_TRUE(stored().notebook->sameContent(controller->notebook()));

  // The same revision id with other content is refused; only a new backup file appears.
  ValueMap record = object(backup.revisions().front()->record());
  ValueMap changed = record.at("data").asMap();
  changed.set("title", "Changed");
  record.set("data", changed);
  ValueMap document = backup.toJson();
  document.set("revisions", ValueList{Value(record)});
  const std::string before = *slurp(file());
  const auto backupsBefore = entryNames(folder() / "backups").size();
  EXPECT_FALSE(run(controller->importText(canonical(Value(document)))));
  EXPECT_EQ(controller->error(), "Format: Conflicting revision identity");
  EXPECT_EQ(*slurp(file()), before);
  EXPECT_EQ(entryNames(folder() / "backups").size(), backupsBefore + 1);

  EXPECT_FALSE(run(controller->importText("not a backup")));
  EXPECT_EQ(controller->error(), "Format: Invalid JSON");
}

// A write that fails for any reason: false, the text in `error`, the screens keep the previous
// notebook, and the file stays; the next save after the fault works.
TEST_F(NotesControllerTest, AFailedWriteKeepsMemoryAndDisk) {
  start();
  ASSERT_TRUE(run(controller->saveItem(entry("Kept"))));
  const std::string before = *slurp(file());
  const Notebook* current = &controller->notebook();
  const ValueMap* preferences = &controller->devicePreferences();
  int dataChanges = 0;
  Subscription dataListening = controller->dataListeners().add([&] { ++dataChanges; });

  fs->failWritesAfter(10, ENOSPC);
  EXPECT_FALSE(run(controller->saveItem(entry("Lost"))));
  fs->clear();
  ASSERT_TRUE(controller->error());
  EXPECT_TRUE(
      controller->error()->starts_with("File system: Injected failure (" + folder().string()))
      << *controller->error();
  EXPECT_NE(controller->error()->find("No space left on device"), std::string::npos);
  EXPECT_EQ(&controller->notebook(), current);
  EXPECT_EQ(&controller->devicePreferences(), preferences);
  EXPECT_EQ(*slurp(file()), before);
  EXPECT_EQ(dataChanges, 2) << "busy and the error, never another notebook";

  ASSERT_TRUE(run(controller->saveItem(entry("Later"))));
  EXPECT_FALSE(controller->error());
}

TEST_F(NotesControllerTest, AnotherWindowsWriteRefusesEveryLaterSave) {
  start();
  ASSERT_TRUE(run(controller->saveItem(entry("Mine"))));
  auto other = makeController();
  ASSERT_TRUE(blockOn(other->initialize()));
  ASSERT_TRUE(run(other->saveItem(entry("Theirs"))));
  const std::string theirs = *slurp(file());
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(run(controller->saveItem(entry("Again"))));
    EXPECT_EQ(controller->error(),
              "State: Local data changed in another window. Reopen pelmora before saving.");
    EXPECT_EQ(*slurp(file()), theirs);
  }
}

TEST_F(NotesControllerTest, AStoredConnectionLoadsAndLocalChangesWaitForASync) {
  std::filesystem::create_directories(folder());
  spit(file(), "{\"credential\":{\"kind\":\"directory\",\"path\":\"/shared\"},\"notebook\":" +
                   Notebook().encode() + ",\"workspaceId\":\"w\"}");
  start();
  EXPECT_EQ(controller->folderLabel(), "/shared");
  EXPECT_EQ(controller->workspaceId(), "w");
  EXPECT_FALSE(controller->unsynced());
  ASSERT_TRUE(run(controller->saveItem(entry("a"))));
  EXPECT_TRUE(controller->unsynced());
  EXPECT_TRUE(stored().connection);
  EXPECT_EQ(stored().workspaceId, "w");
}

// Above the size where notebook work leaves the main loop the edit, its checks and the encoding
// run on a worker; every rule must come out the same as inline.
TEST_F(NotesControllerTest, ALargeNotebookChangesOnAWorkerByTheSameRules) {
  Notebook seeded;
  for (std::size_t i = 0; i <= kInlineJobRevisions; ++i) {
    const std::string id = newEntryId();
    const std::string section = i == 0 ? "journal" : "note";
    seeded.put("item:" + id, Value(ValueMap{{"id", id},
                                            {"section", section},
                                            {"title", "Seed " + std::to_string(i)},
                                            {"body", ""},
                                            {"tags", ValueList{}},
                                            {"done", false},
                                            {"createdUtc", "2026-01-01T00:00:00.000Z"},
                                            {"modifiedUtc", "2026-01-01T00:00:00.000Z"}}));
  }
  std::filesystem::create_directories(folder());
  WorkspaceFile workspace;
  workspace.notebook = std::make_shared<const Notebook>(seeded);
  spit(file(), workspace.encode());
  start();
  ASSERT_FALSE(runsInline(controller->notebook(), 0));

  SaveItemRequest invalid = entry("bad", "travel");
  invalid.journal = ValueMap{{"travelStart", "someday"}};
  const std::pair<SaveItemRequest, std::string> refused[] = {
      {entry("Another day", "journal"), "State: Open the existing diary to add a day"},
      {invalid, "Format: Invalid travel date"},
  };
  for (const auto& [request, error] : refused) {
    SCOPED_TRACE(error);
    const std::string before = *slurp(file());
    const Notebook* notebookBefore = &controller->notebook();
    EXPECT_FALSE(run(controller->saveItem(request)));
    EXPECT_EQ(controller->error(), error);
    EXPECT_EQ(&controller->notebook(), notebookBefore);
    EXPECT_EQ(*slurp(file()), before);
  }

  ASSERT_TRUE(run(controller->saveItem(entry("Added")))) << controller->error().value_or("");
  ASSERT_TRUE(run(controller->deleteItem(item("Seed 1")->key(), item("Seed 1")->id())));
  EXPECT_EQ(controller->notebook().items().size(), kInlineJobRevisions + 1);
  EXPECT_TRUE(item("Added"));
  EXPECT_FALSE(item("Seed 1"));
  EXPECT_TRUE(stored().notebook->sameContent(controller->notebook()));

  // A preference change writes the notebook as it is and keeps the very same object.
  const Notebook* unchanged = &controller->notebook();
  ASSERT_TRUE(run(controller->setPreference("showCompleted", true)));
  EXPECT_EQ(&controller->notebook(), unchanged);
  EXPECT_EQ(*stored().devicePreferences.find("showCompleted"), Value(true));
}

// The workspace text is the canonical form of the whole map, whatever it holds.
TEST(WorkspaceFileTest, EncodesTheCanonicalTextOfTheWholeMap) {
  Notebook notebook;
  const std::string bytes = "picture";
  const std::string hash = sha256Hex(bytes);
  const std::string id = newEntryId();
  notebook.setAttachmentBlob(
      hash, base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), 7)));
  notebook.setMetadata("exportedBy", "another version");
  notebook.put(
      "item:" + id,
      Value(ValueMap{{"id", id},
                     {"section", "note"},
                     {"title", "Grüße \u2028 \"quoted\""},
                     {"body", ""},
                     {"tags", ValueList{}},
                     {"done", false},
                     {"attachments",
                      ValueList{ValueMap{
                          {"hash", hash}, {"name", "p.png"}, {"mime", "image/png"}, {"size", 7}}}},
                     {"createdUtc", "2026-01-01T00:00:00.000Z"},
                     {"modifiedUtc", "2026-01-01T00:00:00.000Z"}}));
  struct Case {
    const char* name;
    WorkspaceFile file;
  };
  WorkspaceFile bare;
  WorkspaceFile full;
  full.notebook = std::make_shared<const Notebook>(notebook);
  full.devicePreferences = ValueMap{{"visibleSections", ValueList{"note"}}, {"é", 1.5}};
  full.connection = ConnectionRecord{{"kind", "directory"}, {"path", "/shared \"folder\""}};
  full.workspaceId = "w";
  for (const auto& [name, file] : {Case{"empty", bare}, Case{"everything", full}}) {
    SCOPED_TRACE(name);
    ValueMap root;
    if (file.connection) {
      ValueMap record;
      for (const auto& [key, text] : *file.connection) record.set(key, text);
      root.set("credential", std::move(record));
    } else {
      root.set("credential", nullptr);
    }
    if (!file.devicePreferences.empty()) root.set("devicePreferences", file.devicePreferences);
    root.set("notebook", file.notebook->toJson());
    root.set("workspaceId", file.workspaceId ? Value(*file.workspaceId) : Value());
    const std::string text = file.encode();
    EXPECT_EQ(text, canonical(Value(root)));
    const WorkspaceFile read = WorkspaceFile::parse(text);
    EXPECT_TRUE(read.notebook->sameContent(*file.notebook));
    EXPECT_EQ(read.devicePreferences, file.devicePreferences);
  }
}

// Every device refuses a workspace text larger than the document limit when it loads it, so none
// may be written; one of exactly that size is written and reads back.
TEST(WorkspaceFileTest, TheTextReachesTheDocumentLimitAndNoFurther) {
  const auto padded = [](std::size_t length) {
    Notebook notebook;
    notebook.setMetadata("padding", std::string(length, 'p'));
    WorkspaceFile file;
    file.notebook = std::make_shared<const Notebook>(std::move(notebook));
    file.connection = ConnectionRecord{{"kind", "directory"}, {"path", "/shared"}};
    file.workspaceId = "w";
    return file;
  };
  const std::size_t frame = padded(0).encode().size();
  const struct {
    std::size_t size;
    bool fits;
  } cases[] = {{33'554'432, true}, {33'554'433, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const WorkspaceFile file = padded(c.size - frame);
    if (!c.fits) {
      try {
        (void)file.encode();
        ADD_FAILURE() << "a text over the limit was encoded";
      } catch (const Failure& failure) {
        EXPECT_EQ(failure.message(), "Local data exceeds 32 MiB");
      }
      continue;
    }
    const std::string text = file.encode();
    EXPECT_EQ(text.size(), c.size);
    EXPECT_TRUE(WorkspaceFile::parse(text).notebook->sameContent(*file.notebook));
  }
}

// The controller owns the one diary unlock cache, on its own clock and the lifecycle feed that
// whoever builds it passes.
TEST_F(NotesControllerTest, TheDiaryUnlockCacheFollowsTheClockAndTheLifecycle) {
  ObserverList<LifecycleState> lifecycle;
  controller = std::make_unique<NotesController>(
      FileLocalStore(folder(), fs, clock), clock,
      [&lifecycle](auto observer) { return lifecycle.add(std::move(observer)); });
  DiaryUnlockCache& cache = controller->diaryUnlocks();
  DiarySession::Key key{};
  key.fill(7);
  const DiarySession session(key, "salt", "entry");

  cache.remember(session);
  clock.advance(299s);
  EXPECT_TRUE(cache.active());
  clock.advance(1s);
  EXPECT_FALSE(cache.active()) << "300 seconds on the controller's clock";

  cache.remember(session);
  lifecycle.notify(LifecycleState::Hidden);
  EXPECT_FALSE(cache.active());

  // Without a feed (the command-line companion) only time ends it.
  NotesController plain(FileLocalStore(temp / "other", fs, clock), clock);
  plain.diaryUnlocks().remember(session);
  lifecycle.notify(LifecycleState::Hidden);
  EXPECT_TRUE(plain.diaryUnlocks().active());
  clock.advance(300s);
  EXPECT_FALSE(plain.diaryUnlocks().active());
}

}  // namespace
}  // namespace pelmora
