// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/window.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/models/entry_details.h"
#include "app/models/entry_save.h"
#include "app/models/ids.h"
#include "app/models/shopping.h"
#include "app/navigation/editor_navigation.h"
#include "app/screens/app_screen_factory.h"
#include "app/screens/pelmora_app.h"
#include "app/services/notes_controller.h"
#include "tests/support/faulty_fs.h"
#include "tests/support/gui_test_support.h"
#include "tests/ui/app_window_fixture.h"

namespace pelmora::testing {

// A window root on a real controller whose editor navigation builds the real list and recipe
// screens, with helpers to store entries and read them back.
class ListsFixture : public AppWindowFixture {
 protected:
  // Moves the controller onto a file system whose faults the test sets.
  void useFaultyStore() {
    faults = std::make_shared<FaultyFs>();
    controller.reset();
    controller =
        std::make_unique<NotesController>(FileLocalStore(temp / "faulty", faults, clock), clock);
    ASSERT_TRUE(blockOn(controller->initialize()));
  }
  void failSaves() {
    faults->fail(FaultyFs::Operation::rename, EACCES);
    faults->fail(FaultyFs::Operation::createNew, EACCES);
  }

  void show(int width = 900, int height = 800) {
    PelmoraAppOptions options = appOptions();
    options.editors = navigation;
    showApp(std::move(options), width, height);
  }

  // Opens `revision` as the home screen would, and waits for its screen.
  template <class Screen>
  Screen& open(const RevisionPtr& revision) {
    detach(navigation->open(*controller, revision, false, std::string()));
    EXPECT_TRUE(pumpUntil([&] {
      return dynamic_cast<Screen*>(app->stack().top()) != nullptr &&
             !app->stack().get_transition_running();
    }));
    settle();
    return *dynamic_cast<Screen*>(app->stack().top());
  }

  // Saves a new entry and gives its current revision.
  RevisionPtr store(SaveItemRequest request) {
    EXPECT_TRUE(blockOn(controller->saveItem(std::move(request))))
        << controller->error().value_or("");
    RevisionPtr newest;
    for (const RevisionPtr& revision : controller->notebook().items()) {
      if (!newest || revision->modified() > newest->modified()) newest = revision;
    }
    return newest;
  }
  // A shopping list of (text, checked) items.
  RevisionPtr shoppingList(const std::string& title,
                           const std::vector<std::pair<std::string, bool>>& items,
                           const std::string& shop = {}) {
    SaveItemRequest request;
    request.title = title;
    request.section = "shopping";
    ValueList rows;
    for (const auto& [text, checked] : items) {
      rows.push_back(ValueMap{{"id", newUuid()}, {"text", text}, {"checked", checked}});
    }
    request.shoppingItems = std::move(rows);
    if (!shop.empty()) {
      ContentDetails content;
      content.shoppingStore = shop;
      request.content = std::move(content);
    }
    clock.advance(std::chrono::seconds(1));
    return store(std::move(request));
  }
  // The stored items of `key` as (text, checked).
  std::vector<std::pair<std::string, bool>> storedItems(const std::string& key) {
    std::vector<std::pair<std::string, bool>> out;
    RevisionPtr current = controller->notebook().current(key);
    if (!current || !current->data().isMap()) return out;
    for (const Value& item : shoppingItems(current->data().asMap())) {
      const Value* checked = item.get("checked");
      out.emplace_back(item.get("text")->asString(), checked && checked->asBool());
    }
    return out;
  }
  std::string idOf(const std::string& key, const std::string& text) {
    RevisionPtr current = controller->notebook().current(key);
    if (!current || !current->data().isMap()) return {};
    for (const Value& item : shoppingItems(current->data().asMap())) {
      if (item.get("text")->asString() == text) return item.get("id")->asString();
    }
    return {};
  }
  bool isShown(const std::string& name) { return findShown(*app, name) != nullptr; }
  std::string message() { return app->messages().text(); }
  std::string tr(std::string_view text) { return app->language().tr(text); }

  std::shared_ptr<FaultyFs> faults;
  std::shared_ptr<EditorNavigation> navigation =
      std::make_shared<EditorNavigation>(std::make_shared<AppScreenFactory>());
};

}  // namespace pelmora::testing
