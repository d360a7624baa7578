// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/gtk_text_clipboard.h"

#include <gtk/gtk.h>

#include <coroutine>
#include <memory>

#include "toolkit/main_context.h"

namespace pelmora {

namespace {

struct TextRequest {
  std::optional<std::string> text;
  std::coroutine_handle<> waiter;
};

struct TextAwaiter {
  std::shared_ptr<TextRequest> request = std::make_shared<TextRequest>();

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiter) {
    request->waiter = waiter;
    // GTK may answer at once when this process owns the clipboard; the heap copy of the
    // shared pointer keeps the request alive until the callback has run.
    gtk_clipboard_request_text(
        gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
        [](GtkClipboard*, const gchar* text, gpointer data) {
          std::unique_ptr<std::shared_ptr<TextRequest>> owned(
              static_cast<std::shared_ptr<TextRequest>*>(data));
          auto request = *owned;
          if (text) request->text = std::string(text);
          postToMainContext([request] { request->waiter.resume(); });
        },
        new std::shared_ptr<TextRequest>(request));
  }
  std::optional<std::string> await_resume() { return std::move(request->text); }
};

}  // namespace

Task<std::optional<std::string>> GtkTextClipboard::text() {
  TextAwaiter awaiter;
  co_return co_await awaiter;
}

void GtkTextClipboard::setText(std::string text) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
}

}  // namespace pelmora
