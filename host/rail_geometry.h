// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace pelmora {

// A rectangle in logical pixels.
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  friend bool operator==(const Rect&, const Rect&) = default;
};

// Where the bar goes on a monitor's work area. Collapsed it is 56 x 192; expanded it is as wide as
// the work area allows up to 380 and as high as the work area allows between 160 and 720. It keeps
// a margin of 8 from the chosen edge ("left", anything else counts as the right) and is centred
// vertically. Pure arithmetic; any thread.
class RailGeometry {
 public:
  static constexpr int collapsedWidth = 56;
  static constexpr int collapsedHeight = 192;
  static constexpr int expandedMaxWidth = 380;
  static constexpr int margin = 8;

  static Rect place(const Rect& workArea, bool expanded, std::string_view edge);
};

}  // namespace pelmora
