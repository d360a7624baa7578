// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace pelmora {

// The style rules that need no palette: the editor's small controls (the due badge's outline,
// the tag options panel, small status text), built on the theme's current text colour and GTK's
// named error colour so that they follow whatever palette the window uses, and the plain light
// look of the start-up failure screen, which shows before any settings are read. install() adds
// them to the default screen once; later calls do nothing. Main thread only.
class WidgetStyles {
 public:
  static void install();
  // The style sheet install() adds.
  static std::string_view css();
};

}  // namespace pelmora
