// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace pelmora {

// The few style rules of the editor's small controls (the due badge's outline, the tag options
// panel, small status text), built on the theme's current text colour and GTK's named error
// colour so that they follow whatever palette the window uses. install() adds them to the
// default screen once; later calls do nothing. Main thread only.
class WidgetStyles {
 public:
  static void install();
};

}  // namespace pelmora
