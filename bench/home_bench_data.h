// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/models/notebook.h"

namespace pelmora::bench {

// A notebook document of `count` entries spread over the default sections, with bodies, tags,
// shopping items and due dates as people write them, for the home screen benchmarks.
inline std::string homeNotebookDocument(int count) {
  static constexpr std::array<const char*, 7> kSections = {
      "note", "task", "idea", "snippet", "shopping", "recipe", "homework"};
  Notebook notebook;
  for (int i = 0; i < count; ++i) {
    const std::string number = std::to_string(i);
    const std::string section = kSections[i % kSections.size()];
    char id[33];
    std::snprintf(id, sizeof id, "%032x", i + 1);
    char minute[40];
    std::snprintf(minute, sizeof minute, "2024-%02d-%02dT%02d:%02d:00.000Z", 1 + i % 12, 1 + i % 28,
                  i % 24, i % 60);
    ValueMap data{{"id", std::string(id)},
                  {"section", section},
                  {"title", "Entry " + number},
                  {"body", "Some words about entry " + number +
                               ", a second sentence that makes the preview wrap,\nand a line."},
                  {"done", i % 5 == 0},
                  {"tags", ValueList{Value("tag" + std::to_string(i % 13)), Value("home")}},
                  {"createdUtc", std::string(minute)},
                  {"modifiedUtc", std::string(minute)}};
    if (section == "shopping") {
      ValueList items;
      for (int k = 0; k < 6; ++k) {
        items.push_back(ValueMap{{"id", std::to_string(k)},
                                 {"text", "Item " + std::to_string(k) + " of " + number},
                                 {"checked", k == 0}});
      }
      data.set("shoppingItems", std::move(items));
    }
    if (section == "task" || section == "homework") data.set("dueDate", "2024-06-15");
    if (section == "homework") data.set("subject", "Subject " + std::to_string(i % 5));
    notebook.put("item:" + std::string(id), Value(std::move(data)));
  }
  return notebook.encode();
}

// The machine's one-minute load average, to read the wall-time figures with.
inline double loadAverage() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// Runs this program again under a virtual display when there is none, as `make bench` starts
// benchmarks without one. Returns only when a display is there.
inline void ensureDisplay(int argc, char** argv) {
  const char* display = std::getenv("DISPLAY");
  if (display && *display) return;
  std::vector<char*> args = {const_cast<char*>("xvfb-run"),
                             const_cast<char*>("-a"),
                             const_cast<char*>("-s"),
                             const_cast<char*>("-screen 0 1280x800x24"),
                             const_cast<char*>("dbus-run-session"),
                             const_cast<char*>("--")};
  for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  execvp("xvfb-run", args.data());
  std::perror("xvfb-run");
  std::exit(1);
}

}  // namespace pelmora::bench
