// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>

namespace pelmora {
class Engine;
}

// A view of the application inside a host window: a GtkEventBox into which the application puts
// its widget tree. Created by Engine::createView() with a distinct id (the main view's is 0).
//
// Signal "first-frame" (no arguments) is emitted once, after the application's content was drawn
// for the first time. While the view's window is still hidden, the view lays itself out and
// draws that content off-screen, so that a host may keep its window hidden until then.
//
// The view itself never holds the keyboard focus: Tab moves through the application's controls,
// and gtk_widget_grab_focus on the view puts the focus on the first of them unless the focus is
// inside the view already.
// The view holds a reference to its engine. Main thread only.
#define PELMORA_TYPE_VIEW (pelmora_view_get_type())
G_DECLARE_FINAL_TYPE(PelmoraView, pelmora_view, PELMORA, VIEW, GtkEventBox)

std::int64_t pelmora_view_get_id(PelmoraView* view);
std::shared_ptr<pelmora::Engine> pelmora_view_get_engine(PelmoraView* view);
// The colour painted behind the application's content (and shown before there is any).
void pelmora_view_set_background_color(PelmoraView* view, const GdkRGBA* color);
gboolean pelmora_view_has_drawn_first_frame(PelmoraView* view);

// For Engine only: a new view (floating reference, like every new widget).
PelmoraView* pelmora_view_new(std::shared_ptr<pelmora::Engine> engine, std::int64_t id);

namespace pelmora {
using View = PelmoraView;
}
