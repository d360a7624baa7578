// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/services/local_store.h"
#include "app/services/notes_controller.h"
#include "tests/services/temp_folder.h"
#include "tests/support/fake_clock.h"
#include "toolkit/task.h"

namespace pelmora::testing {

// A real notes controller on a fresh workspace folder, with time under the test's control.
class ShellFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    controller = std::make_unique<NotesController>(
        FileLocalStore(temp / "pelmora", Fs::posix(), clock), clock);
    ASSERT_TRUE(blockOn(controller->initialize())) << controller->error().value_or("");
  }

  // Saves a new entry and returns its current revision.
  RevisionPtr save(const std::string& title, const std::string& section) {
    SaveItemRequest request;
    request.title = title;
    request.section = section;
    request.body = "body of " + title;
    EXPECT_TRUE(blockOn(controller->saveItem(std::move(request))))
        << controller->error().value_or("");
    for (const auto& revision : controller->notebook().items()) {
      if (revision->data().get("title")->asString() == title) return revision;
    }
    return nullptr;
  }

  bool setConfig(const std::string& name, Value value) {
    return blockOn(controller->setConfig(name, std::move(value)));
  }

  TempFolder temp;
  FakeClock clock;
  std::unique_ptr<NotesController> controller;
};

}  // namespace pelmora::testing
