// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/project.h"

#include <cerrno>
#include <system_error>

#include "toolkit/failure.h"

namespace pelmora {

Project::Project(std::filesystem::path library, std::filesystem::path assetsDir)
    : _library(std::move(library)), _assetsDir(std::move(assetsDir)) {}

Project Project::fromBundle() {
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    throw Failure::fileSystem("Cannot locate the program", "/proc/self/exe", error.value());
  }
  return beside(exe.parent_path());
}

Project Project::beside(const std::filesystem::path& dir) {
  std::error_code error;
  if (std::filesystem::exists(dir / "lib" / "libpelmora_app.so", error)) {
    return Project(dir / "lib" / "libpelmora_app.so", dir / "data" / "assets");
  }
  // Relative paths from the installed folder of programs, set by the build.
  return Project((dir / PELMORA_INSTALLED_LIB_DIR / "libpelmora_app.so").lexically_normal(),
                 (dir / PELMORA_INSTALLED_ASSETS_DIR).lexically_normal());
}

}  // namespace pelmora
