// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/channel_url_opener.h"

#include "toolkit/failure.h"
#include "toolkit/method_channel.h"
#include "toolkit/url_opener_plugin.h"

namespace pelmora {

Task<void> ChannelUrlOpener::open(std::string url) {
  if (!UrlOpenerPlugin::isOpenable(url)) throw Failure::format("Unsupported link");
  MethodChannel channel(_messenger, UrlOpenerPlugin::channel);
  auto opening = channel.invokeMethod("open", std::move(url));
  co_await std::move(opening);
}

}  // namespace pelmora
