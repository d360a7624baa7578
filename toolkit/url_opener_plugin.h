// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string_view>

#include "toolkit/binary_messenger.h"
#include "toolkit/method_channel.h"

namespace pelmora {

// The host's side of opening links: answers "open" (argument: the link as text) on channel
// `channel` by handing the link to the desktop's default handler for its scheme. Only
// http and https links with a host, mailto and file links are accepted; anything else is
// answered with the error "arguments" / "Unsupported link" and never reaches a launcher. No shell
// is involved. A desktop that cannot open it gives the error "launch-failed".
// Destroying the plugin removes its handler. Main thread only.
class UrlOpenerPlugin {
 public:
  UrlOpenerPlugin(BinaryMessenger& messenger, std::function<GtkWindow*()> parentWindow);

  static bool isOpenable(std::string_view url);

  static constexpr const char* channel = "pelmora/url_opener";

 private:
  MethodChannel _channel;
  std::function<GtkWindow*()> _parentWindow;
};

}  // namespace pelmora
