// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>

namespace pelmora {

// Makes the fonts shipped in the bundle (data/assets/fonts) known to fontconfig and Pango, so
// that "Noto Sans" is the same face on every desktop whatever is installed. Call once at
// start-up, before the first text is laid out. Returns false when fontconfig refused the
// folder (the desktop's fonts are then used). Reads the folder: keep it off the main loop.
class BundleFonts {
 public:
  static bool registerFrom(const std::filesystem::path& assetsDir);
  // After registration on another thread: drop the font map's caches on the main thread, so
  // that the next layout sees the new faces.
  static void refreshFontMap();
};

}  // namespace pelmora
