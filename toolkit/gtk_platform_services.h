// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "toolkit/binary_messenger.h"
#include "toolkit/channel_url_opener.h"
#include "toolkit/gtk_date_picker.h"
#include "toolkit/gtk_file_dialogs.h"
#include "toolkit/gtk_license_page.h"
#include "toolkit/gtk_text_clipboard.h"
#include "toolkit/platform_services.h"

namespace pelmora {

// The desktop implementations of every platform service, with dialogs modal to the window that
// `parentWindow` gives. Links go through `messenger` to the host's UrlOpenerPlugin. The
// messenger outlives this object. Main thread only.
class GtkPlatformServices {
 public:
  GtkPlatformServices(BinaryMessenger& messenger, std::function<GtkWindow*()> parentWindow);

  PlatformServices services();
  GtkWindow* parentWindow() const { return _parentWindow(); }

 private:
  std::function<GtkWindow*()> _parentWindow;
  GtkTextClipboard _clipboard;
  ChannelUrlOpener _urls;
  GtkFileDialogs _files;
  GtkDatePicker _dates;
  GtkLicensePage _licenses;
};

}  // namespace pelmora
