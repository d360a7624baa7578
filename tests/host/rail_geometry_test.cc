// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/rail_geometry.h"

#include <gtest/gtest.h>

#include "host/monitors.h"

namespace pelmora {
namespace {

TEST(RailGeometryTest, PlacesTheBarOnTheWorkArea) {
  struct Case {
    const char* name;
    Rect workArea;
    bool expanded;
    const char* edge;
    Rect expected;
  };
  const Case cases[] = {
      {"collapsed right", {0, 27, 1920, 1053}, false, "right", {1856, 457, 56, 192}},
      {"collapsed left", {0, 27, 1920, 1053}, false, "left", {8, 457, 56, 192}},
      {"expanded, short work area", {0, 0, 1920, 100}, true, "right", {1532, -30, 380, 160}},
      {"expanded, tall work area", {0, 0, 1920, 1080}, true, "left", {8, 180, 380, 720}},
      {"expanded, narrow work area", {0, 0, 300, 800}, true, "right", {-8, 40, 300, 720}},
      {"second monitor offset", {1920, 0, 1280, 800}, false, "right", {3136, 304, 56, 192}},
      {"odd remainder truncates", {0, 0, 1920, 193}, false, "right", {1856, 0, 56, 192}},
      {"negative remainder truncates toward zero",
       {0, 0, 1920, 100},
       false,
       "left",
       {8, -46, 56, 192}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RailGeometry::place(c.workArea, c.expanded, c.edge), c.expected);
  }
}

TEST(MonitorIdTest, NamesWinOverModelAndIndex) {
  EXPECT_EQ(MonitorList::makeId("DP-1", "DELL", 2), "DP-1");
  EXPECT_EQ(MonitorList::makeId("", "DELL", 2), "DELL-2");
  EXPECT_EQ(MonitorList::makeId("", nullptr, 0), "Monitor-0");
  EXPECT_EQ(MonitorList::makeId("", "", 1), "Monitor-1");
  EXPECT_EQ(MonitorList::makeLabel("DP-1", "DELL"), "DP-1 \u00b7 DELL");
  EXPECT_EQ(MonitorList::makeLabel("Monitor-0", nullptr), "Monitor-0 \u00b7 Monitor");
}

}  // namespace
}  // namespace pelmora
