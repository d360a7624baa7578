// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/view.h"

#include <algorithm>

#include "toolkit/engine.h"

namespace {

struct ViewPrivate {
  std::shared_ptr<pelmora::Engine> engine;
  std::int64_t id = -1;
  bool firstFrameDrawn = false;
  bool destroyed = false;
  std::optional<GdkRGBA> background;
  guint frameSource = 0;
  GtkWidget* watchedChild = nullptr;
  gulong childVisibleHandler = 0;
  GtkWidget* watchedToplevel = nullptr;
  gulong deleteHandler = 0;
};

guint firstFrameSignal = 0;

}  // namespace

struct _PelmoraView {
  GtkEventBox parent_instance;
  ViewPrivate* p;
};

G_DEFINE_TYPE(PelmoraView, pelmora_view, GTK_TYPE_EVENT_BOX)

namespace {

gboolean emitFirstFrame(gpointer data) {
  auto* view = PELMORA_VIEW(data);
  if (!view->p->destroyed) g_signal_emit(view, firstFrameSignal, 0);
  return G_SOURCE_REMOVE;
}

// While the window is hidden nothing is drawn on screen, so the first frame is drawn off screen:
// lay the window out as it will be shown, map only this view for the draw, and unmap it again so
// that showing the window later maps everything as usual.
gboolean drawFirstFrameOffscreen(gpointer data) {
  auto* view = PELMORA_VIEW(data);
  auto* widget = GTK_WIDGET(view);
  view->p->frameSource = 0;
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(view));
  if (view->p->firstFrameDrawn || view->p->destroyed || !child || !gtk_widget_get_visible(child) ||
      !gtk_widget_get_realized(widget) || !gtk_widget_get_visible(widget)) {
    return G_SOURCE_REMOVE;
  }
  if (gtk_widget_get_mapped(widget)) {
    gtk_widget_queue_draw(widget);  // an on-screen frame follows
    return G_SOURCE_REMOVE;
  }
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
  if (!GTK_IS_WINDOW(toplevel) || gtk_widget_get_mapped(toplevel) ||
      !gtk_widget_get_child_visible(widget)) {
    return G_SOURCE_REMOVE;  // shown later, drawn then
  }
  int width = 0;
  int height = 0;
  gtk_window_get_size(GTK_WINDOW(toplevel), &width, &height);
  GtkRequisition minimum{};
  gtk_widget_get_preferred_size(toplevel, &minimum, nullptr);
  GtkAllocation allocation{0, 0, std::max(width, minimum.width), std::max(height, minimum.height)};
  gtk_widget_size_allocate(toplevel, &allocation);

  GtkAllocation own{};
  gtk_widget_get_allocation(widget, &own);
  // A recording surface: the widgets run their whole drawing code, but no pixels are filled
  // and no glyphs rasterised before the window's own first frame does it, and no image of the
  // window's size is held meanwhile.
  const cairo_rectangle_t extents{0, 0, static_cast<double>(std::max(own.width, 1)),
                                  static_cast<double>(std::max(own.height, 1))};
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents), cairo_surface_destroy);
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
  gtk_widget_map(widget);
  // Mapping may build parts of widgets and so ask for another layout; drawing a widget that
  // still waits for one fails, and the first frame would never come.
  gtk_widget_size_allocate(toplevel, &allocation);
  gtk_widget_draw(widget, cr.get());
  gtk_widget_unmap(widget);
  return G_SOURCE_REMOVE;
}

void queueFirstFrame(PelmoraView* view) {
  if (view->p->firstFrameDrawn || view->p->frameSource || view->p->destroyed) return;
  view->p->frameSource = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, drawFirstFrameOffscreen,
                                         g_object_ref(view), g_object_unref);
}

void childVisibilityChanged(GObject*, GParamSpec*, gpointer data) {
  queueFirstFrame(PELMORA_VIEW(data));
}

void unwatchChild(PelmoraView* view) {
  if (view->p->watchedChild) {
    g_signal_handler_disconnect(view->p->watchedChild, view->p->childVisibleHandler);
    view->p->watchedChild = nullptr;
    view->p->childVisibleHandler = 0;
  }
}

gboolean toplevelDeleteRequested(GtkWidget* window, GdkEvent*, gpointer data) {
  auto* view = PELMORA_VIEW(data);
  if (view->p->destroyed || !view->p->engine) return FALSE;
  return view->p->engine->handleCloseRequest(GTK_WINDOW(window)) ? TRUE : FALSE;
}

void unwatchToplevel(PelmoraView* view) {
  if (view->p->watchedToplevel) {
    g_signal_handler_disconnect(view->p->watchedToplevel, view->p->deleteHandler);
    g_object_remove_weak_pointer(G_OBJECT(view->p->watchedToplevel),
                                 reinterpret_cast<gpointer*>(&view->p->watchedToplevel));
    view->p->watchedToplevel = nullptr;
    view->p->deleteHandler = 0;
  }
}

void viewHierarchyChanged(GtkWidget* widget, GtkWidget* previous) {
  auto* view = PELMORA_VIEW(widget);
  if (auto fn = GTK_WIDGET_CLASS(pelmora_view_parent_class)->hierarchy_changed)
    fn(widget, previous);
  // Closing the main view's window is a request to exit that the application answers.
  if (view->p->id != pelmora::Engine::mainViewId) return;
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
  if (toplevel == view->p->watchedToplevel) return;
  unwatchToplevel(view);
  if (GTK_IS_WINDOW(toplevel)) {
    view->p->watchedToplevel = toplevel;
    g_object_add_weak_pointer(G_OBJECT(toplevel),
                              reinterpret_cast<gpointer*>(&view->p->watchedToplevel));
    view->p->deleteHandler =
        g_signal_connect(toplevel, "delete-event", G_CALLBACK(toplevelDeleteRequested), view);
  }
}

gboolean viewDraw(GtkWidget* widget, cairo_t* cr) {
  auto* view = PELMORA_VIEW(widget);
  if (view->p->background) {
    gdk_cairo_set_source_rgba(cr, &*view->p->background);
    cairo_paint(cr);
  }
  GTK_WIDGET_CLASS(pelmora_view_parent_class)->draw(widget, cr);
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(view));
  if (!view->p->firstFrameDrawn && child && gtk_widget_is_drawable(child)) {
    view->p->firstFrameDrawn = true;
    // Emitted after the draw, when the host may safely show or resize windows.
    g_idle_add_full(G_PRIORITY_DEFAULT, emitFirstFrame, g_object_ref(view), g_object_unref);
  }
  return FALSE;
}

void viewRealize(GtkWidget* widget) {
  GTK_WIDGET_CLASS(pelmora_view_parent_class)->realize(widget);
  auto* view = PELMORA_VIEW(widget);
  if (view->p->engine) view->p->engine->viewRealized(view);
  queueFirstFrame(view);
}

void viewAdd(GtkContainer* container, GtkWidget* child) {
  GTK_CONTAINER_CLASS(pelmora_view_parent_class)->add(container, child);
  auto* view = PELMORA_VIEW(container);
  unwatchChild(view);
  view->p->watchedChild = child;
  view->p->childVisibleHandler =
      g_signal_connect(child, "notify::visible", G_CALLBACK(childVisibilityChanged), view);
  queueFirstFrame(view);
}

void viewRemove(GtkContainer* container, GtkWidget* child) {
  auto* view = PELMORA_VIEW(container);
  if (child == view->p->watchedChild) unwatchChild(view);
  GTK_CONTAINER_CLASS(pelmora_view_parent_class)->remove(container, child);
}

void viewDestroy(GtkWidget* widget) {
  auto* view = PELMORA_VIEW(widget);
  if (!view->p->destroyed) {
    view->p->destroyed = true;
    unwatchToplevel(view);
    if (view->p->frameSource) {
      g_source_remove(view->p->frameSource);
      view->p->frameSource = 0;
    }
    if (view->p->engine) view->p->engine->viewDestroyed(view->p->id);
  }
  GTK_WIDGET_CLASS(pelmora_view_parent_class)->destroy(widget);
}

// The view is no stop of the keyboard's own: a container that can take the focus keeps it and
// never hands it on to its children, so Tab would stop at the view. Asking the view for the
// focus puts it on the first control of its content instead, unless it is in there already.
void viewGrabFocus(GtkWidget* widget) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
  GtkWidget* focus = GTK_IS_WINDOW(toplevel) ? gtk_window_get_focus(GTK_WINDOW(toplevel)) : nullptr;
  if (focus && gtk_widget_is_ancestor(focus, widget)) return;
  gtk_widget_child_focus(widget, GTK_DIR_TAB_FORWARD);
}

void viewFinalize(GObject* object) {
  auto* view = PELMORA_VIEW(object);
  delete view->p;
  view->p = nullptr;
  G_OBJECT_CLASS(pelmora_view_parent_class)->finalize(object);
}

}  // namespace

static void pelmora_view_class_init(PelmoraViewClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = viewFinalize;
  auto* widgetClass = GTK_WIDGET_CLASS(klass);
  widgetClass->draw = viewDraw;
  widgetClass->realize = viewRealize;
  widgetClass->destroy = viewDestroy;
  widgetClass->hierarchy_changed = viewHierarchyChanged;
  widgetClass->grab_focus = viewGrabFocus;
  auto* containerClass = GTK_CONTAINER_CLASS(klass);
  containerClass->add = viewAdd;
  containerClass->remove = viewRemove;
  firstFrameSignal = g_signal_new("first-frame", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0,
                                  nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
}

static void pelmora_view_init(PelmoraView* view) {
  view->p = new ViewPrivate();
}

PelmoraView* pelmora_view_new(std::shared_ptr<pelmora::Engine> engine, std::int64_t id) {
  auto* view = PELMORA_VIEW(g_object_new(PELMORA_TYPE_VIEW, nullptr));
  view->p->engine = std::move(engine);
  view->p->id = id;
  return view;
}

std::int64_t pelmora_view_get_id(PelmoraView* view) {
  return view->p->id;
}

std::shared_ptr<pelmora::Engine> pelmora_view_get_engine(PelmoraView* view) {
  return view->p->engine;
}

void pelmora_view_set_background_color(PelmoraView* view, const GdkRGBA* color) {
  if (color) {
    view->p->background = *color;
  } else {
    view->p->background.reset();
  }
  gtk_widget_queue_draw(GTK_WIDGET(view));
}

gboolean pelmora_view_has_drawn_first_frame(PelmoraView* view) {
  return view->p->firstFrameDrawn ? TRUE : FALSE;
}
