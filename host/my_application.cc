// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/my_application.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "host/clipboard_channel.h"
#include "host/desktop_rail.h"
#include "host/title_bar.h"
#include "toolkit/engine.h"
#include "toolkit/failure.h"
#include "toolkit/method_channel.h"
#include "toolkit/profile_lock.h"
#include "toolkit/project.h"
#include "toolkit/view.h"

namespace {

constexpr const char* kApplicationId = "app.tarvo.pelmora";
constexpr const char* kMainBackground = "#F4FBF7";
// The desktop's "New entry" action (the launcher's menu, `pelmora --new-entry`): the action on
// the session bus, and the call that hands it to the application.
constexpr const char* kNewEntryAction = "new-entry";
constexpr const char* kNewEntryOption = "--new-entry";
constexpr const char* kLauncherChannel = "app.tarvo.pelmora/launcher";
constexpr const char* kUsage =
    "Usage: pelmora [--new-entry]\n"
    "       pelmora --help | --version\n\n"
    "Starts pelmora, or brings its running window to the front.\n\n"
    "  --new-entry  open a new entry (in the running window, when there is one)\n"
    "  --help       show this help and exit\n"
    "  --version    show the version and exit\n";

// The instance fields; constructed in instance_init and destroyed in finalize, because GObject
// does not run C++ constructors.
struct Fields {
  std::vector<std::string> app_arguments;
  std::unique_ptr<pelmora::DesktopRail> rail;
  std::shared_ptr<pelmora::Engine> engine;
  std::unique_ptr<pelmora::ClipboardChannel> image_clipboard;
  std::unique_ptr<pelmora::MethodChannel> launcher;
  std::optional<pelmora::ProfileLock> lock;
  bool lock_failed = false;
};

}  // namespace

struct _MyApplication {
  GtkApplication parent_instance;
  Fields fields;
};

G_DEFINE_TYPE(MyApplication, my_application, GTK_TYPE_APPLICATION)

namespace {

// Decided before the lock creates it: a profile kept only in the older folder is used there.
std::filesystem::path dataFolder() {
  return pelmora::profileFolder();
}

void setIcon(GtkWindow* window, const pelmora::Project& project) {
  const auto icon = project.assetsDir() / "store_assets" / "source_icon" / "app_icon.png";
  // A missing or unreadable icon leaves the window without one; nothing else depends on it.
  gtk_window_set_icon_from_file(window, icon.c_str(), nullptr);
}

// Shows the main window only once the application has something on screen.
void first_frame_cb(MyApplication*, PelmoraView* view) {
  gtk_widget_show(gtk_widget_get_toplevel(GTK_WIDGET(view)));
}

bool takeProfileLock(Fields& f) {
  if (f.lock) return true;
  try {
    f.lock.emplace(pelmora::ProfileLock::acquire(dataFolder()));
    return true;
  } catch (const pelmora::Failure&) {
    g_warning("pelmora: %s", pelmora::ProfileLock::failureMessage);
    f.lock_failed = true;
    return false;
  }
}

void my_application_activate(GApplication* application) {
  MyApplication* self = MY_APPLICATION(application);
  Fields& f = self->fields;
  if (f.rail) {
    f.rail->PresentMain();
    return;
  }
  if (!takeProfileLock(f)) {
    g_application_quit(application);
    return;
  }
  std::optional<pelmora::Project> project;
  try {
    project.emplace(pelmora::Project::fromBundle());
  } catch (const pelmora::Failure& failure) {
    g_warning("pelmora: %s", failure.message().c_str());
    g_application_quit(application);
    return;
  }
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(GTK_APPLICATION(application)));
  pelmora::TitleBar::install(window);
  gtk_window_set_default_size(window, 1280, 800);
  setIcon(window, *project);
  project->setEntrypointArguments(f.app_arguments);

  f.engine = pelmora::Engine::create(std::move(*project));
  PelmoraView* view = f.engine->createView();
  f.rail = std::make_unique<pelmora::DesktopRail>(GTK_APPLICATION(application), window, view);
  GdkRGBA background;
  gdk_rgba_parse(&background, kMainBackground);
  pelmora_view_set_background_color(view, &background);
  gtk_widget_show(GTK_WIDGET(view));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect_swapped(view, "first-frame", G_CALLBACK(first_frame_cb), self);
  gtk_widget_realize(GTK_WIDGET(view));
  f.engine->registerUrlOpener();
  f.image_clipboard = std::make_unique<pelmora::ClipboardChannel>(f.engine->messenger());
  f.launcher = std::make_unique<pelmora::MethodChannel>(f.engine->messenger(), kLauncherChannel);
  gtk_widget_grab_focus(GTK_WIDGET(view));
}

// The "New entry" action, from this process's command line or forwarded by a second start.
// The first start hands "--new-entry" to the application with its arguments, because the
// application listens on no channel before it runs; a running one gets the call.
void new_entry_cb(GSimpleAction*, GVariant*, gpointer data) {
  MyApplication* self = MY_APPLICATION(data);
  Fields& f = self->fields;
  if (!f.rail) {
    f.app_arguments.emplace_back(kNewEntryOption);
    g_application_activate(G_APPLICATION(self));
    return;
  }
  f.rail->PresentMain();
  if (f.launcher) f.launcher->send("newEntry");
}

bool hasArgument(const std::vector<std::string>& arguments, std::string_view wanted) {
  return std::find(arguments.begin(), arguments.end(), wanted) != arguments.end();
}

gboolean my_application_local_command_line(GApplication* application, gchar*** arguments,
                                           int* exit_status) {
  MyApplication* self = MY_APPLICATION(application);
  Fields& f = self->fields;
  f.app_arguments.clear();
  for (gchar** arg = *arguments && **arguments ? *arguments + 1 : nullptr; arg && *arg; ++arg) {
    f.app_arguments.emplace_back(*arg);
  }
  if (hasArgument(f.app_arguments, "--version")) {
    g_print("pelmora %s\n", PELMORA_VERSION);
    *exit_status = 0;
    return TRUE;
  }
  if (hasArgument(f.app_arguments, "--help") || hasArgument(f.app_arguments, "-h")) {
    g_print("%s", kUsage);
    *exit_status = 0;
    return TRUE;
  }
  // The option is the action's business; the application gets it only on a first start.
  const bool newEntry = hasArgument(f.app_arguments, kNewEntryOption);
  std::erase(f.app_arguments, kNewEntryOption);
  GError* raw = nullptr;
  if (!g_application_register(application, nullptr, &raw)) {
    g_warning("Failed to register: %s", raw->message);
    g_error_free(raw);
    *exit_status = 1;
    return TRUE;
  }
  if (newEntry) {
    // In a second start this reaches the running instance over the session bus.
    g_action_group_activate_action(G_ACTION_GROUP(application), kNewEntryAction, nullptr);
  } else {
    g_application_activate(application);
  }
  *exit_status = f.lock_failed ? 1 : 0;
  return TRUE;
}

void my_application_startup(GApplication* application) {
  G_APPLICATION_CLASS(my_application_parent_class)->startup(application);
  pelmora::ObjectPtr<GSimpleAction> newEntry(g_simple_action_new(kNewEntryAction, nullptr));
  g_signal_connect(newEntry.get(), "activate", G_CALLBACK(new_entry_cb), application);
  g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(newEntry.get()));
  pelmora::TitleBar::announceApplication();
}

void my_application_shutdown(GApplication* application) {
  Fields& f = MY_APPLICATION(application)->fields;
  f.rail.reset();
  // A copy: destroying a window removes it from the application's list.
  GList* windows = g_list_copy(gtk_application_get_windows(GTK_APPLICATION(application)));
  for (GList* w = windows; w; w = w->next) gtk_widget_destroy(GTK_WIDGET(w->data));
  g_list_free(windows);
  if (f.engine) {
    f.launcher.reset();
    f.image_clipboard.reset();
    f.engine->dispose();
    f.engine.reset();
  }
  G_APPLICATION_CLASS(my_application_parent_class)->shutdown(application);
}

void my_application_dispose(GObject* object) {
  Fields& f = MY_APPLICATION(object)->fields;
  f.rail.reset();
  f.launcher.reset();
  f.image_clipboard.reset();
  f.engine.reset();
  f.lock.reset();
  f.app_arguments.clear();
  G_OBJECT_CLASS(my_application_parent_class)->dispose(object);
}

void my_application_finalize(GObject* object) {
  MY_APPLICATION(object)->fields.~Fields();
  G_OBJECT_CLASS(my_application_parent_class)->finalize(object);
}

}  // namespace

static void my_application_class_init(MyApplicationClass* klass) {
  G_APPLICATION_CLASS(klass)->activate = my_application_activate;
  G_APPLICATION_CLASS(klass)->local_command_line = my_application_local_command_line;
  G_APPLICATION_CLASS(klass)->startup = my_application_startup;
  G_APPLICATION_CLASS(klass)->shutdown = my_application_shutdown;
  G_OBJECT_CLASS(klass)->dispose = my_application_dispose;
  G_OBJECT_CLASS(klass)->finalize = my_application_finalize;
}

static void my_application_init(MyApplication* self) {
  new (&self->fields) Fields();
}

MyApplication* my_application_new() {
  g_set_prgname(kApplicationId);
  return MY_APPLICATION(g_object_new(my_application_get_type(), "application-id", kApplicationId,
                                     "flags", G_APPLICATION_DEFAULT_FLAGS, nullptr));
}
