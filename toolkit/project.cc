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
  std::filesystem::path dir = exe.parent_path();
  return Project(dir / "lib" / "libpelmora_app.so", dir / "data" / "assets");
}

}  // namespace pelmora
