// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pelmora {

// What the engine runs: the application library, its asset folder and the arguments handed to
// its entry point. A plain value; any thread.
class Project {
 public:
  Project(std::filesystem::path library, std::filesystem::path assetsDir);

  // The bundle beside the running executable: <dir>/lib/libpelmora_app.so and <dir>/data/assets,
  // found through /proc/self/exe. Throws Failure(FileSystem) when the executable's path cannot
  // be resolved; whether the files exist is checked when the engine starts.
  static Project fromBundle();

  const std::filesystem::path& library() const { return _library; }
  const std::filesystem::path& assetsDir() const { return _assetsDir; }
  const std::vector<std::string>& entrypointArguments() const { return _arguments; }
  void setEntrypointArguments(std::vector<std::string> arguments) {
    _arguments = std::move(arguments);
  }

 private:
  std::filesystem::path _library;
  std::filesystem::path _assetsDir;
  std::vector<std::string> _arguments;
};

}  // namespace pelmora
