// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/rail_geometry.h"

#include <algorithm>

namespace pelmora {

Rect RailGeometry::place(const Rect& workArea, bool expanded, std::string_view edge) {
  Rect r;
  if (expanded) {
    r.width = std::min(workArea.width, expandedMaxWidth);
    // Room for the header of the bar's content on short screens, and a gap on tall ones.
    r.height = std::min(std::max(workArea.height, collapsedHeight), 752) - 32;
  } else {
    r.width = collapsedWidth;
    r.height = collapsedHeight;
  }
  r.x = edge == "left" ? workArea.x + margin : workArea.x + workArea.width - r.width - margin;
  r.y = workArea.y + (workArea.height - r.height) / 2;
  return r;
}

}  // namespace pelmora
