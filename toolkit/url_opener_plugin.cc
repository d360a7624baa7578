// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/url_opener_plugin.h"

#include <memory>
#include <string>

namespace pelmora {

namespace {

struct UriDeleter {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};

void launched(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<MethodReply> reply(static_cast<MethodReply*>(data));
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &error)) {
    reply->success();
    return;
  }
  g_clear_error(&error);
  reply->error("launch-failed", "The link cannot be opened");
}

}  // namespace

UrlOpenerPlugin::UrlOpenerPlugin(BinaryMessenger& messenger,
                                 std::function<GtkWindow*()> parentWindow)
    : _channel(messenger, channel), _parentWindow(std::move(parentWindow)) {
  _channel.setMethodCallHandler([this](MethodCall call, MethodReply reply) {
    if (call.method != "open") {
      reply.notImplemented();
      return;
    }
    const std::string* url = call.arguments.ifString();
    if (!url || !isOpenable(*url)) {
      reply.error("arguments", "Unsupported link");
      return;
    }
    GdkDisplay* display = gdk_display_get_default();
    GAppLaunchContext* context =
        display ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)) : nullptr;
    g_app_info_launch_default_for_uri_async(url->c_str(), context, nullptr, launched,
                                            new MethodReply(std::move(reply)));
    if (context) g_object_unref(context);
  });
}

bool UrlOpenerPlugin::isOpenable(std::string_view text) {
  // Control characters and spaces have no place in a link and could confuse a handler's
  // command line.
  for (unsigned char c : text) {
    if (c <= 0x20 || c == 0x7F) return false;
  }
  std::string url(text);
  GError* error = nullptr;
  std::unique_ptr<GUri, UriDeleter> uri(g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, &error));
  if (!uri) {
    g_clear_error(&error);
    return false;
  }
  std::string scheme = g_uri_get_scheme(uri.get());
  const char* host = g_uri_get_host(uri.get());
  if (scheme == "http" || scheme == "https") return host && *host;
  if (scheme == "mailto") return *g_uri_get_path(uri.get()) != '\0';
  if (scheme == "file") return *g_uri_get_path(uri.get()) == '/';
  return false;
}

}  // namespace pelmora
