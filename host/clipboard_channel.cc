// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/clipboard_channel.h"

#include <algorithm>
#include <array>
#include <memory>

#include "toolkit/glib_handles.h"

namespace pelmora {
namespace {

constexpr std::array<const char*, 4> kImageTargets = {"image/png", "image/jpeg", "image/gif",
                                                      "image/webp"};
constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 0x50, 0x4E, 0x47,
                                                       0x0D, 0x0A, 0x1A, 0x0A};
constexpr guint kHtmlInfo = 1;
constexpr guint kTextInfo = 0;

void fail(const MethodReply& reply) {
  reply.error(ClipboardChannel::errorCode, std::string(ClipboardChannel::errorMessage));
}

// A read in flight: GTK hands this back to exactly one callback, which takes ownership again.
struct PendingRead {
  MethodReply reply;
};

gpointer startRead(const MethodReply& reply) {
  return std::make_unique<PendingRead>(PendingRead{reply}).release();
}

struct DocumentContent {
  std::string text;
  std::string html;
};

void imageContentReceived(GtkClipboard*, GtkSelectionData* data, gpointer user) {
  std::unique_ptr<PendingRead> read(static_cast<PendingRead*>(user));
  const gint length = data ? gtk_selection_data_get_length(data) : -1;
  if (length > static_cast<gint>(ClipboardChannel::maxImageBytes)) return fail(read->reply);
  if (length <= 0) return read->reply.success();
  const guchar* bytes = gtk_selection_data_get_data(data);
  read->reply.success(Bytes(bytes, bytes + length));
}

void imageTargetsReceived(GtkClipboard* clipboard, GdkAtom* targets, gint count, gpointer user) {
  std::unique_ptr<PendingRead> read(static_cast<PendingRead*>(user));
  const auto target = ClipboardChannel::preferredImageTarget(targets, count);
  if (!target) return read->reply.success();
  gtk_clipboard_request_contents(clipboard, gdk_atom_intern(target->c_str(), FALSE),
                                 imageContentReceived, read.release());
}

void documentContentReceived(GtkClipboard*, GtkSelectionData* data, gpointer user) {
  std::unique_ptr<PendingRead> read(static_cast<PendingRead*>(user));
  const gint length = data ? gtk_selection_data_get_length(data) : -1;
  if (length > static_cast<gint>(ClipboardChannel::maxDocumentBytes)) return fail(read->reply);
  if (length <= 0) return read->reply.success();
  const auto* bytes = reinterpret_cast<const gchar*>(gtk_selection_data_get_data(data));
  if (!g_utf8_validate_len(bytes, static_cast<gsize>(length), nullptr)) return fail(read->reply);
  read->reply.success(std::string(bytes, static_cast<std::size_t>(length)));
}

// Asks for the HTML only when the owner offers it: some owners answer every target with their
// one content, and a picture taken for HTML would fail the read instead of giving none.
void documentTargetsReceived(GtkClipboard* clipboard, GdkAtom* targets, gint count, gpointer user) {
  std::unique_ptr<PendingRead> read(static_cast<PendingRead*>(user));
  const GdkAtom html = gdk_atom_intern_static_string("text/html");
  if (std::find(targets, targets + std::max(count, 0), html) == targets + std::max(count, 0)) {
    return read->reply.success();
  }
  gtk_clipboard_request_contents(clipboard, html, documentContentReceived, read.release());
}

void provideImage(GtkClipboard*, GtkSelectionData* data, guint, gpointer owner) {
  gsize size = 0;
  const auto* bytes =
      static_cast<const guchar*>(g_bytes_get_data(static_cast<GBytes*>(owner), &size));
  gtk_selection_data_set(data, gdk_atom_intern_static_string("image/png"), 8, bytes,
                         static_cast<gint>(size));
}

void releaseImage(GtkClipboard*, gpointer owner) {
  g_bytes_unref(static_cast<GBytes*>(owner));
}

void provideDocument(GtkClipboard*, GtkSelectionData* data, guint info, gpointer owner) {
  const auto* content = static_cast<const DocumentContent*>(owner);
  if (info == kHtmlInfo) {
    gtk_selection_data_set(data, gdk_atom_intern_static_string("text/html"), 8,
                           reinterpret_cast<const guchar*>(content->html.data()),
                           static_cast<gint>(content->html.size()));
  } else {
    gtk_selection_data_set_text(data, content->text.data(),
                                static_cast<gint>(content->text.size()));
  }
}

void releaseDocument(GtkClipboard*, gpointer owner) {
  std::unique_ptr<DocumentContent> content(static_cast<DocumentContent*>(owner));
}

}  // namespace

ClipboardChannel::ClipboardChannel(BinaryMessenger& messenger, GdkDisplay* display)
    : _clipboard(gtk_clipboard_get_for_display(display ? display : gdk_display_get_default(),
                                               GDK_SELECTION_CLIPBOARD)),
      _channel(messenger, channelName) {
  _channel.setMethodCallHandler(
      [this](MethodCall call, MethodReply reply) { _handle(call, reply); });
}

ClipboardChannel::~ClipboardChannel() {
  _channel.setMethodCallHandler({});
}

std::optional<std::string> ClipboardChannel::preferredImageTarget(GdkAtom* targets, int count) {
  for (const char* wanted : kImageTargets) {
    const GdkAtom atom = gdk_atom_intern(wanted, FALSE);
    for (int i = 0; i < count; ++i) {
      if (targets[i] == atom) return std::string(wanted);
    }
  }
  return std::nullopt;
}

bool ClipboardChannel::acceptableImage(const Bytes& bytes) {
  return bytes.size() >= minImageBytes && bytes.size() <= maxImageBytes &&
         std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin());
}

void ClipboardChannel::_handle(const MethodCall& call, const MethodReply& reply) {
  if (call.method == "readImage") return _readImage(reply);
  if (call.method == "writeImage") return _writeImage(call.arguments, reply);
  if (call.method == "readDocument") return _readDocument(reply);
  if (call.method == "writeDocument") return _writeDocument(call.arguments, reply);
  reply.notImplemented();
}

void ClipboardChannel::_readImage(const MethodReply& reply) {
  gtk_clipboard_request_targets(_clipboard, imageTargetsReceived, startRead(reply));
}

void ClipboardChannel::_writeImage(const Value& arguments, const MethodReply& reply) {
  const Bytes* bytes = arguments.ifBytes();
  if (!bytes || !acceptableImage(*bytes)) return fail(reply);
  BytesPtr buffer(g_bytes_new(bytes->data(), bytes->size()));
  static const GtkTargetEntry kTargets[] = {{const_cast<gchar*>("image/png"), 0, 0}};
  if (!gtk_clipboard_set_with_data(_clipboard, kTargets, G_N_ELEMENTS(kTargets), provideImage,
                                   releaseImage, buffer.get())) {
    return fail(reply);
  }
  buffer.release();  // the clipboard owns it now and releases it when the ownership ends
  gtk_clipboard_set_can_store(_clipboard, kTargets, G_N_ELEMENTS(kTargets));
  reply.success();
}

void ClipboardChannel::_readDocument(const MethodReply& reply) {
  gtk_clipboard_request_targets(_clipboard, documentTargetsReceived, startRead(reply));
}

void ClipboardChannel::_writeDocument(const Value& arguments, const MethodReply& reply) {
  const Value* text = arguments.get("text");
  const Value* html = arguments.get("html");
  if (!text || !html || !text->isString() || !html->isString() ||
      text->asString().size() > maxDocumentBytes || html->asString().size() > maxDocumentBytes) {
    return fail(reply);
  }
  auto content =
      std::make_unique<DocumentContent>(DocumentContent{text->asString(), html->asString()});
  static const GtkTargetEntry kTargets[] = {
      {const_cast<gchar*>("text/html"), 0, kHtmlInfo},
      {const_cast<gchar*>("UTF8_STRING"), 0, kTextInfo},
      {const_cast<gchar*>("text/plain;charset=utf-8"), 0, kTextInfo},
      {const_cast<gchar*>("text/plain"), 0, kTextInfo},
  };
  if (!gtk_clipboard_set_with_data(_clipboard, kTargets, G_N_ELEMENTS(kTargets), provideDocument,
                                   releaseDocument, content.get())) {
    return fail(reply);
  }
  content.release();  // released by releaseDocument when the ownership ends
  gtk_clipboard_set_can_store(_clipboard, kTargets, G_N_ELEMENTS(kTargets));
  reply.success(true);
}

}  // namespace pelmora
