// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace pelmora {

// The edge bar's per-device choices, as kept in "desktop.ini".
struct RailSettings {
  bool enabled = false;
  std::string edge = "right";  // "left" or "right"
  std::string monitor;         // a monitor id; empty means automatic

  friend bool operator==(const RailSettings&, const RailSettings&) = default;
};

// The key file "desktop.ini" (group "Rail": "enabled", "edge", "monitor") at one path.
//
// read() never fails: a missing file gives the defaults and an empty error; an unreadable or
// malformed file, or one without a boolean "enabled", gives the defaults with the GLib error's
// text. save() writes all three keys atomically and durably with mode 0600, creating the folder
// with mode 0700; it throws Failure(FileSystem) with "Cannot create desktop settings folder" or the
// write error's text, and a failed save leaves the previous file untouched. Any thread; no shared
// state.
class RailSettingsFile {
 public:
  struct ReadResult {
    RailSettings settings;
    std::string error;
  };

  explicit RailSettingsFile(std::string path) : _path(std::move(path)) {}

  // The user data folder joined with "app.tarvo.pelmora" and "desktop.ini".
  static std::string defaultPath();

  const std::string& path() const { return _path; }
  ReadResult read() const;
  void save(const RailSettings& settings) const;

  static constexpr const char* folderFailure = "Cannot create desktop settings folder";

 private:
  std::string _path;
};

}  // namespace pelmora
