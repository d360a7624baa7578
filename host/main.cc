// SPDX-License-Identifier: GPL-3.0-or-later
// The host program: one GtkApplication with the main window, whose content the application
// library draws into the engine's main view.
#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/engine.h"
#include "toolkit/failure.h"
#include "toolkit/view.h"

namespace {

constexpr const char* applicationId = "app.tarvo.pelmora";

struct Host {
  std::vector<std::string> arguments;
  std::shared_ptr<pelmora::Engine> engine;
  GtkWindow* mainWindow = nullptr;
};

void showWindowOfView(PelmoraView* view) {
  gtk_widget_show(gtk_widget_get_toplevel(GTK_WIDGET(view)));
}

void activate(GtkApplication* application, Host* host) {
  if (host->engine) {
    if (host->mainWindow) gtk_window_present(host->mainWindow);
    return;
  }
  std::optional<pelmora::Project> project;
  try {
    project.emplace(pelmora::Project::fromBundle());
  } catch (const pelmora::Failure& failure) {
    g_warning("pelmora: %s", failure.message().c_str());
    g_application_quit(G_APPLICATION(application));
    return;
  }
  project->setEntrypointArguments(host->arguments);

  GtkWidget* window = gtk_application_window_new(application);
  host->mainWindow = GTK_WINDOW(window);
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&host->mainWindow));
  gtk_window_set_title(GTK_WINDOW(window), "pelmora");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);

  host->engine = pelmora::Engine::create(std::move(*project));
  PelmoraView* view = host->engine->createView();
  GdkRGBA background;
  gdk_rgba_parse(&background, "#F4FBF7");
  pelmora_view_set_background_color(view, &background);
  gtk_widget_show(GTK_WIDGET(view));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  // The window stays hidden until the application has drawn its first frame.
  g_signal_connect(view, "first-frame", G_CALLBACK(showWindowOfView), nullptr);
  gtk_widget_realize(GTK_WIDGET(view));
  host->engine->registerUrlOpener();
  gtk_widget_grab_focus(GTK_WIDGET(view));
}

void shutdown(GtkApplication* application, Host* host) {
  // A copy: destroying a window removes it from the application's list.
  GList* windows = g_list_copy(gtk_application_get_windows(application));
  for (GList* w = windows; w; w = w->next) gtk_widget_destroy(GTK_WIDGET(w->data));
  g_list_free(windows);
  if (host->engine) {
    host->engine->dispose();
    host->engine.reset();
  }
}

}  // namespace

int main(int argc, char** argv) {
  Host host;
  for (int i = 1; i < argc; ++i) host.arguments.emplace_back(argv[i]);
  g_set_prgname(applicationId);
  std::unique_ptr<GtkApplication, decltype(&g_object_unref)> application(
      gtk_application_new(applicationId, G_APPLICATION_DEFAULT_FLAGS), g_object_unref);
  g_signal_connect(application.get(), "activate", G_CALLBACK(activate), &host);
  g_signal_connect(application.get(), "shutdown", G_CALLBACK(shutdown), &host);
  // The arguments belong to the application library, not to GApplication's own parsing.
  return g_application_run(G_APPLICATION(application.get()), 1, argv);
}
