// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/gtk_license_page.h"

#include <memory>

#include "toolkit/dialog_response.h"
#include "toolkit/license_registry.h"

namespace pelmora {

namespace {

void showNotice(GtkListBox*, GtkListBoxRow* row, gpointer data) {
  if (!row) return;
  const char* text = static_cast<const char*>(g_object_get_data(G_OBJECT(row), "notice-text"));
  gtk_text_buffer_set_text(GTK_TEXT_BUFFER(data), text ? text : "", -1);
}

}  // namespace

Task<void> GtkLicensePage::show(LicensePageTexts texts) {
  GtkWidget* dialog = gtk_dialog_new();
  g_object_ref_sink(dialog);
  std::unique_ptr<GtkWidget, void (*)(GtkWidget*)> owner(dialog, [](GtkWidget* d) {
    gtk_widget_destroy(d);
    g_object_unref(d);
  });
  gtk_widget_set_name(dialog, dialogName);
  gtk_window_set_title(GTK_WINDOW(dialog), texts.title.c_str());
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_default_size(GTK_WINDOW(dialog), 720, 520);
  if (GtkWindow* parent = _parentWindow()) gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  GtkWidget* close =
      gtk_dialog_add_button(GTK_DIALOG(dialog), texts.close.c_str(), GTK_RESPONSE_CLOSE);
  gtk_widget_set_name(close, "license-close");
  GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  if (!texts.version.empty()) {
    GtkWidget* version = gtk_label_new(texts.version.c_str());
    gtk_widget_set_name(version, "license-version");
    gtk_label_set_xalign(GTK_LABEL(version), 0);
    gtk_label_set_selectable(GTK_LABEL(version), TRUE);
    gtk_widget_set_margin_start(version, 12);
    gtk_widget_set_margin_top(version, 8);
    gtk_widget_set_margin_bottom(version, 8);
    gtk_box_pack_start(GTK_BOX(content), version, FALSE, FALSE, 0);
  }

  GtkWidget* paned = gtk_paned_new(GTK_ORIENTATION_HORIZONTAL);
  GtkWidget* list = gtk_list_box_new();
  gtk_widget_set_name(list, "license-list");
  GtkWidget* listScroll = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_widget_set_size_request(listScroll, 220, -1);
  gtk_container_add(GTK_CONTAINER(listScroll), list);
  GtkWidget* text = gtk_text_view_new();
  gtk_widget_set_name(text, "license-text");
  gtk_text_view_set_editable(GTK_TEXT_VIEW(text), FALSE);
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(text), GTK_WRAP_WORD_CHAR);
  gtk_text_view_set_monospace(GTK_TEXT_VIEW(text), TRUE);
  GtkWidget* textScroll = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_container_add(GTK_CONTAINER(textScroll), text);
  gtk_paned_pack1(GTK_PANED(paned), listScroll, FALSE, FALSE);
  gtk_paned_pack2(GTK_PANED(paned), textScroll, TRUE, FALSE);
  gtk_box_pack_start(GTK_BOX(content), paned, TRUE, TRUE, 0);

  for (const auto& notice : LicenseRegistry::notices()) {
    GtkWidget* label = gtk_label_new(notice.name.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_set_margin_start(label, 8);
    gtk_widget_set_margin_end(label, 8);
    gtk_widget_set_margin_top(label, 4);
    gtk_widget_set_margin_bottom(label, 4);
    GtkWidget* row = gtk_list_box_row_new();
    gtk_container_add(GTK_CONTAINER(row), label);
    g_object_set_data_full(G_OBJECT(row), "notice-text", g_strdup(notice.text.c_str()), g_free);
    gtk_container_add(GTK_CONTAINER(list), row);
  }
  g_signal_connect(list, "row-selected", G_CALLBACK(showNotice),
                   gtk_text_view_get_buffer(GTK_TEXT_VIEW(text)));
  if (GtkListBoxRow* first = gtk_list_box_get_row_at_index(GTK_LIST_BOX(list), 0)) {
    gtk_list_box_select_row(GTK_LIST_BOX(list), first);
  }
  gtk_widget_show_all(dialog);
  co_await DialogResponse::wait(G_OBJECT(dialog));
}

}  // namespace pelmora
