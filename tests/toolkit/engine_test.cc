// SPDX-License-Identifier: GPL-3.0-or-later
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "tests/support/gui_test_support.h"
#include "toolkit/app_context.h"
#include "toolkit/engine.h"
#include "toolkit/failure.h"
#include "toolkit/method_channel.h"
#include "toolkit/project.h"
#include "toolkit/view.h"

namespace pelmora {
namespace {

using testing::pumpFor;
using testing::pumpUntil;

Value askApp(Engine& engine, const std::string& method, Value arguments = {}) {
  MethodChannel channel(engine.messenger(), "test/app");
  return blockOn(channel.invokeMethod(method, std::move(arguments)));
}

template <class T>
T testAppSymbol(const char* name) {
  void* library = dlopen(PELMORA_TEST_APP, RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(library, nullptr);
  auto symbol = reinterpret_cast<T>(dlsym(library, name));
  dlclose(library);
  return symbol;
}

// A host in miniature: a hidden window with the engine's main view, started by realising it.
class EngineTest : public ::testing::Test {
 protected:
  std::shared_ptr<Engine> engine;
  GtkWidget* window = nullptr;
  PelmoraView* view = nullptr;
  int firstFrames = 0;
  bool windowMappedAtFirstFrame = true;

  void SetUp() override {
    Project project(PELMORA_TEST_APP, "/tmp/pelmora-test-assets");
    project.setEntrypointArguments({"--one", "two words"});
    engine = Engine::create(project);
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    view = engine->createView();
    g_signal_connect_swapped(view, "first-frame", G_CALLBACK(+[](EngineTest* self) {
                               ++self->firstFrames;
                               self->windowMappedAtFirstFrame = gtk_widget_get_mapped(self->window);
                             }),
                             this);
    gtk_widget_show(GTK_WIDGET(view));
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  }

  void startApp() {
    gtk_widget_realize(GTK_WIDGET(view));
    ASSERT_TRUE(pumpUntil([&] { return engine->started() && firstFrames > 0; }));
  }

  void TearDown() override {
    if (window) gtk_widget_destroy(window);
    engine->dispose();
    engine.reset();
    pumpFor(5);
  }
};

TEST_F(EngineTest, RealisingTheMainViewRunsTheAppWithItsArgumentsAndDrawsOneFirstFrame) {
  EXPECT_EQ(pelmora_view_get_id(view), Engine::mainViewId);
  pumpFor(5);
  EXPECT_FALSE(engine->started()) << "the app starts only when the main view is realised";
  startApp();
  EXPECT_EQ(askApp(*engine, "arguments"), Value(ValueList{"--one", "two words"}));
  EXPECT_EQ(askApp(*engine, "assets"), Value("/tmp/pelmora-test-assets"));
  EXPECT_EQ(firstFrames, 1);
  EXPECT_FALSE(windowMappedAtFirstFrame) << "the first frame comes while the window is hidden";

  gtk_widget_show(window);
  pumpUntil([&] { return gtk_widget_get_mapped(window); });
  pumpFor(20);
  EXPECT_EQ(firstFrames, 1);
  EXPECT_TRUE(pelmora_view_has_drawn_first_frame(view));
}

TEST_F(EngineTest, ViewsHaveDistinctIdsAndTheAppHearsOfEachChange) {
  startApp();
  GtkWidget* second = GTK_WIDGET(engine->createView());
  GtkWidget* third = GTK_WIDGET(engine->createView());
  g_object_ref_sink(second);
  g_object_ref_sink(third);
  std::int64_t secondId = pelmora_view_get_id(PELMORA_VIEW(second));
  std::int64_t thirdId = pelmora_view_get_id(PELMORA_VIEW(third));
  EXPECT_NE(secondId, Engine::mainViewId);
  EXPECT_NE(thirdId, secondId);
  EXPECT_EQ(askApp(*engine, "views"),
            Value(ValueList{Engine::mainViewId, static_cast<long long>(secondId),
                            static_cast<long long>(thirdId)}));

  gtk_widget_destroy(second);
  g_object_unref(second);
  pumpFor(5);
  EXPECT_EQ(askApp(*engine, "viewEvents"),
            Value(ValueList{"added:" + std::to_string(secondId), "added:" + std::to_string(thirdId),
                            "removed:" + std::to_string(secondId)}));
  EXPECT_EQ(engine->findView(secondId), nullptr);
  EXPECT_EQ(engine->mainView(), view);
  gtk_widget_destroy(third);
  g_object_unref(third);
}

// The keyboard moves through what the application put into a view; the view is no stop itself.
TEST_F(EngineTest, TabMovesThroughTheViewsContent) {
  startApp();
  GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* content = GTK_WIDGET(engine->createView());
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* first = gtk_button_new_with_label("first");
  GtkWidget* second = gtk_button_new_with_label("second");
  gtk_box_pack_start(GTK_BOX(box), first, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), second, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(content), box);
  gtk_container_add(GTK_CONTAINER(other), content);
  gtk_widget_show_all(other);
  Gtk::Window& keys = *Glib::wrap(GTK_WINDOW(other));
  ASSERT_TRUE(testing::activate(keys));

  EXPECT_FALSE(gtk_widget_get_can_focus(content));
  gtk_widget_grab_focus(content);
  EXPECT_TRUE(gtk_widget_is_focus(first))
      << "asking the view for the focus gives it to its first control";
  testing::pressKey(keys, GDK_KEY_Tab);
  EXPECT_TRUE(gtk_widget_is_focus(second));
  gtk_widget_grab_focus(content);
  EXPECT_TRUE(gtk_widget_is_focus(second)) << "a focus inside the view stays where it is";
  testing::pressKey(keys, GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
  EXPECT_TRUE(gtk_widget_is_focus(first));
  gtk_widget_destroy(other);
}

TEST_F(EngineTest, LifecycleMessagesReachTheAppsObservers) {
  engine->sendLifecycleState(LifecycleState::Hidden);  // before the app runs
  startApp();
  EXPECT_EQ(askApp(*engine, "state"), Value("hidden"));
  for (auto state : {LifecycleState::Resumed, LifecycleState::Resumed, LifecycleState::Hidden,
                     LifecycleState::Inactive, LifecycleState::Paused}) {
    engine->sendLifecycleState(state);
  }
  engine->messenger().send(lifecycleChannel, Bytes{'b', 'o', 'g', 'u', 's'});
  pumpFor(5);
  EXPECT_EQ(askApp(*engine, "lifecycle"),
            Value(ValueList{"resumed", "hidden", "inactive", "paused"}));
  EXPECT_EQ(askApp(*engine, "state"), Value("paused"));
}

TEST_F(EngineTest, ClosingTheMainWindowAsksTheAppWhichAnswersLater) {
  startApp();
  gtk_widget_show(window);
  ASSERT_TRUE(pumpUntil([&] { return gtk_widget_get_mapped(window); }));

  gtk_window_close(GTK_WINDOW(window));
  gtk_window_close(GTK_WINDOW(window));  // a second click while the question is open
  pumpFor(10);
  EXPECT_EQ(askApp(*engine, "exitRequests"), Value(1));
  ASSERT_NE(window, nullptr) << "the window waits for the answer";

  askApp(*engine, "answerExit", "cancel");
  pumpFor(10);
  ASSERT_NE(window, nullptr);

  gtk_window_close(GTK_WINDOW(window));
  pumpFor(10);
  EXPECT_EQ(askApp(*engine, "exitRequests"), Value(2));
  askApp(*engine, "answerExit", "exit");
  EXPECT_TRUE(pumpUntil([&] { return window == nullptr; }));
}

TEST_F(EngineTest, DisposingDetachesTheAppAndAllowsTheNextEngine) {
  startApp();
  auto shutdowns = testAppSymbol<int (*)()>("pelmora_test_app_shutdowns");
  auto lastLifecycle = testAppSymbol<const char* (*)()>("pelmora_test_app_last_lifecycle");
  int before = shutdowns();
  EXPECT_THROW(Engine::create(Project("x", "y")), Failure);

  gtk_widget_destroy(window);
  engine->dispose();
  EXPECT_EQ(shutdowns(), before + 1);
  EXPECT_STREQ(lastLifecycle(), "detached,");
  MethodChannel channel(engine->messenger(), "test/app");
  EXPECT_EQ(blockOn(channel.call("arguments")).kind(), MethodResult::Kind::NoHandler);

  auto next = Engine::create(Project("x", "y"));
  next->dispose();
}

TEST(EngineStartTest, ReportsALibraryThatCannotRun) {
  struct Case {
    const char* library;
    FailureKind kind;
  };
  for (const Case& c : {Case{"/nonexistent/libpelmora_app.so", FailureKind::FileSystem},
                        Case{PELMORA_TOOLKIT_LIB, FailureKind::Format}}) {
    SCOPED_TRACE(c.library);
    auto engine = Engine::create(Project(c.library, "/tmp"));
    try {
      engine->start();
      ADD_FAILURE() << "started";
    } catch (const Failure& f) {
      EXPECT_EQ(f.kind(), c.kind);
    }
    EXPECT_FALSE(engine->started());
    engine->dispose();
  }
}

TEST(ProjectTest, FindsTheBundleOrTheInstalledLayoutBesideTheExecutable) {
  char pattern[] = "/tmp/pelmora-project-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path root = pattern;
  // A bundle holds the library in lib/ beside the program.
  const std::filesystem::path bundle = root / "bundle";
  std::filesystem::create_directories(bundle / "lib");
  std::ofstream(bundle / "lib" / "libpelmora_app.so") << "";
  const Project bundled = Project::beside(bundle);
  EXPECT_EQ(bundled.library(), bundle / "lib" / "libpelmora_app.so");
  EXPECT_EQ(bundled.assetsDir(), bundle / "data" / "assets");
  EXPECT_TRUE(bundled.entrypointArguments().empty());
  // Without one, the installed layout's folders lie at fixed paths from the programs' folder.
  const std::filesystem::path bin = root / "usr" / "bin";
  std::filesystem::create_directories(bin);
  const Project installed = Project::beside(bin);
  EXPECT_EQ(installed.library().filename(), "libpelmora_app.so");
  EXPECT_NE(installed.library().parent_path(), bin / "lib");
  EXPECT_EQ(installed.library().string().rfind(root.string(), 0), 0u) << installed.library();
  EXPECT_EQ(installed.assetsDir().filename(), "assets");
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace pelmora
