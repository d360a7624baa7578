// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gdk/gdk.h>

#include <functional>
#include <string>
#include <vector>

#include "toolkit/glib_handles.h"

namespace pelmora {

// One monitor of the display with the id that the bar settings store and the label users see.
struct MonitorRecord {
  ObjectPtr<GdkMonitor> monitor;
  std::string id;
  std::string label;
};

// The monitors of one display, in display order, with stable ids: the compositor's output names
// under Wayland, model and index ("Monitor-0" without a model) elsewhere.
//
// refresh() rebuilds the list and watches each monitor's geometry, work area and scale; every such
// notification calls `onChange` (which must not destroy this object). The list holds a reference
// on each monitor and disconnects from all of them when rebuilt or destroyed. GTK main thread.
class MonitorList {
 public:
  explicit MonitorList(std::function<void()> onChange) : _onChange(std::move(onChange)) {}
  ~MonitorList() { _clear(); }
  MonitorList(const MonitorList&) = delete;
  MonitorList& operator=(const MonitorList&) = delete;

  void refresh(GdkDisplay* display);
  void clear() { _clear(); }

  const std::vector<MonitorRecord>& records() const { return _records; }
  bool empty() const { return _records.empty(); }

  // The monitor for the id `chosen`: the last record with that id, else the display's primary
  // monitor, else the first record; null when there are no records.
  GdkMonitor* target(GdkDisplay* display, const std::string& chosen) const;

  static std::string makeId(const std::string& outputName, const char* model, int index);
  static std::string makeLabel(const std::string& id, const char* model);

 private:
  void _clear();
  static void _notify(GdkMonitor*, GParamSpec*, gpointer self);

  std::function<void()> _onChange;
  std::vector<MonitorRecord> _records;
};

}  // namespace pelmora
