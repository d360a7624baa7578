// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/window.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/navigation/editor_navigation.h"
#include "app/screens/app_screen_factory.h"
#include "app/screens/pelmora_app.h"
#include "app/screens/settings/settings_screen.h"
#include "app/services/platform_folder_gateway.h"
#include "tests/support/gui_test_support.h"
#include "tests/ui/app_window_fixture.h"
#include "toolkit/completion.h"
#include "toolkit/failure.h"
#include "toolkit/platform_services.h"

namespace pelmora::testing {

// The desktop's services as a test answers them: the dialogs give what the test put in, every
// call is recorded, and a gate holds a dialog open until the test releases it.
class FakePlatform {
 public:
  struct Clipboard final : TextClipboard {
    Task<std::optional<std::string>> text() override { co_return std::nullopt; }
    void setText(std::string) override {}
  };
  struct Urls final : UrlOpener {
    std::vector<std::string> opened;
    bool fail = false;
    Task<void> open(std::string url) override {
      opened.push_back(url);
      if (fail) throw Failure::channel("launch", "No handler");
      co_return;
    }
  };
  struct Files final : FileDialogs {
    std::optional<std::filesystem::path> directory;
    std::optional<std::vector<std::filesystem::path>> opened;
    std::optional<std::filesystem::path> saveTo;
    // While set and not signalled, choosing a directory waits for it.
    Completion* gate = nullptr;
    int directoryCalls = 0;
    int openCalls = 0;
    int saveCalls = 0;
    bool savedPrivately = false;
    bool failSave = false;
    Bytes saved;

    Task<std::optional<std::filesystem::path>> chooseDirectory(std::string) override {
      ++directoryCalls;
      if (gate) co_await gate->wait();
      co_return directory;
    }
    Task<std::optional<std::vector<std::filesystem::path>>> openFiles(std::string,
                                                                      std::vector<FileTypeFilter>,
                                                                      bool) override {
      ++openCalls;
      co_return opened;
    }
    Task<std::optional<std::filesystem::path>> saveBytes(std::string, std::string, Bytes bytes,
                                                         std::vector<FileTypeFilter>) override {
      ++saveCalls;
      if (saveTo) saved = std::move(bytes);
      co_return saveTo;
    }
    Task<std::optional<std::filesystem::path>> savePrivateBytes(
        std::string, std::string, Bytes bytes, std::vector<FileTypeFilter>) override {
      ++saveCalls;
      savedPrivately = true;
      if (failSave) throw Failure::fileSystem("Cannot save the file", "/full/disk");
      if (saveTo) saved = std::move(bytes);
      co_return saveTo;
    }
  };
  struct Dates final : DatePicker {
    Task<std::optional<std::chrono::year_month_day>> pickDate(
        std::chrono::year_month_day, std::chrono::year_month_day,
        std::chrono::year_month_day) override {
      co_return std::nullopt;
    }
  };
  struct Licenses final : LicensePage {
    std::vector<LicensePageTexts> shown;
    Task<void> show(LicensePageTexts texts) override {
      shown.push_back(std::move(texts));
      co_return;
    }
  };

  Clipboard clipboard;
  Urls urls;
  Files files;
  Dates dates;
  Licenses licenses;
  PlatformServices services{clipboard, urls, files, dates, licenses};
};

// A window root on a real controller whose folder picker and file dialogs the test answers,
// with the settings screen opened from the home screen as the user opens it.
class SettingsFixture : public AppWindowFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    folders = std::make_shared<PlatformFolderGateway>(&platform.files, clock);
    controller.reset();
    controller = std::make_unique<NotesController>(
        FileLocalStore(temp / "pelmora", Fs::posix(), clock), folders, clock);
    ASSERT_TRUE(blockOn(controller->initialize())) << controller->error().value_or("");
  }
  void show(int width = 1280, int height = 800) {
    window.reset();
    app.reset();
    PelmoraAppOptions options = appOptions();
    options.editorScreens = std::make_shared<AppScreenFactory>();
    options.platform = &platform.services;
    showApp(std::move(options), width, height);
    click("settings");
    ASSERT_TRUE(pumpUntil([&] { return !app->stack().get_transition_running(); }));
    settle();
    ASSERT_NE(dynamic_cast<SettingsScreen*>(app->stack().top()), nullptr);
  }

  SettingsScreen& screen() { return *dynamic_cast<SettingsScreen*>(app->stack().top()); }
  template <class T = Gtk::Widget>
  T& shown(const std::string& name) {
    return testing::shown<T>(*app, name);
  }
  bool isShown(const std::string& name) { return testing::findShown(*app, name) != nullptr; }
  void click(const std::string& name) { testing::click(*app, name); }
  std::string tr(std::string_view text, const TextValues& values = {}) {
    return app->language().tr(text, values);
  }
  // The transient message once one shows, or "" after a while without one.
  std::string message() {
    pumpUntil([&] { return !app->messages().text().empty(); }, std::chrono::seconds(3));
    return app->messages().text();
  }
  std::string workspaceBytes() {
    std::ifstream in(temp / "pelmora" / "workspace.json", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  FakePlatform platform;
  std::shared_ptr<PlatformFolderGateway> folders;
};

}  // namespace pelmora::testing
