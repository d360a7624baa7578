// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/rail_settings.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>

#include "toolkit/failure.h"
#include "toolkit/glib_handles.h"
#include "toolkit/profile_lock.h"

namespace pelmora {
namespace {

constexpr const char* kGroup = "Rail";

}  // namespace

// Beside the profile lock, in the folder the profile lives in, so that saving the settings never
// makes a new data folder that would hide a profile kept in the older one.
std::string RailSettingsFile::defaultPath() {
  try {
    return (profileFolder() / "desktop.ini").string();
  } catch (const Failure&) {
    CharPtr path(
        g_build_filename(g_get_user_data_dir(), "app.tarvo.pelmora", "desktop.ini", nullptr));
    return path.get();
  }
}

RailSettingsFile::ReadResult RailSettingsFile::read() const {
  ReadResult result;
  KeyFilePtr file(g_key_file_new());
  ErrorSlot loadError;
  if (!g_key_file_load_from_file(file.get(), _path.c_str(), G_KEY_FILE_NONE, loadError.out())) {
    if (!g_error_matches(loadError.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
      result.error = loadError.message();
    }
    return result;
  }
  ErrorSlot enabledError;
  const gboolean enabled =
      g_key_file_get_boolean(file.get(), kGroup, "enabled", enabledError.out());
  if (enabledError) {
    result.error = enabledError.message();
    return result;
  }
  result.settings.enabled = enabled;
  if (CharPtr edge{g_key_file_get_string(file.get(), kGroup, "edge", nullptr)}) {
    const std::string value = edge.get();
    if (value == "left" || value == "right") result.settings.edge = value;
  }
  if (CharPtr monitor{g_key_file_get_string(file.get(), kGroup, "monitor", nullptr)}) {
    result.settings.monitor = monitor.get();
  }
  return result;
}

void RailSettingsFile::save(const RailSettings& settings) const {
  CharPtr folder(g_path_get_dirname(_path.c_str()));
  if (g_mkdir_with_parents(folder.get(), 0700) != 0) {
    throw Failure::fileSystem(folderFailure, folder.get(), errno);
  }
  KeyFilePtr file(g_key_file_new());
  g_key_file_set_boolean(file.get(), kGroup, "enabled", settings.enabled);
  g_key_file_set_string(file.get(), kGroup, "edge", settings.edge.c_str());
  g_key_file_set_string(file.get(), kGroup, "monitor", settings.monitor.c_str());
  gsize length = 0;
  CharPtr text(g_key_file_to_data(file.get(), &length, nullptr));
  ErrorSlot writeError;
  if (!g_file_set_contents_full(_path.c_str(), text.get(), static_cast<gssize>(length),
                                static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT |
                                                                   G_FILE_SET_CONTENTS_DURABLE),
                                0600, writeError.out())) {
    throw Failure::fileSystem(writeError.message(), _path);
  }
}

}  // namespace pelmora
