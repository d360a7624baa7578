// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/gtk_platform_services.h"

namespace pelmora {

GtkPlatformServices::GtkPlatformServices(BinaryMessenger& messenger,
                                         std::function<GtkWindow*()> parentWindow)
    : _parentWindow(std::move(parentWindow)),
      _urls(messenger),
      _files(_parentWindow),
      _dates(_parentWindow),
      _licenses(_parentWindow) {}

PlatformServices GtkPlatformServices::services() {
  return PlatformServices{_clipboard, _urls, _files, _dates, _licenses};
}

}  // namespace pelmora
