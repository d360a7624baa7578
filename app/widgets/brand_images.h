// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gdkmm/pixbuf.h>

#include <filesystem>

#include "toolkit/task.h"

namespace pelmora {

// The two brand images of the bundle (assets/branding/pelmora-light.png and -dark.png), decoded
// once for every BrandMark of the process. `load` reads the files on a worker and decodes them
// on the main loop; a missing or broken file leaves that image empty, and marks then show
// nothing. Main thread only.
class BrandImages {
 public:
  static Task<void> load(std::filesystem::path assetsDir);
  // The image for dark or light surfaces; null until loaded or when it could not be read.
  static Glib::RefPtr<Gdk::Pixbuf> image(bool dark);
  // Forgets both images (tests).
  static void clear();
};

}  // namespace pelmora
