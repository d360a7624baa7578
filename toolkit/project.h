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

  // The program's files, found from the running executable (/proc/self/exe) in <dir>: the bundle
  // beside it (<dir>/lib/libpelmora_app.so and <dir>/data/assets) when <dir>/lib holds the
  // library, else the installed layout, whose folders lie at fixed relative paths from the
  // folder of programs (<dir>/../lib/pelmora and <dir>/../share/pelmora/assets for the usual
  // GNU folders). Throws Failure(FileSystem) when the executable's path cannot be resolved;
  // whether the files exist is checked when the engine starts.
  static Project fromBundle();
  // fromBundle() for an executable in `dir`.
  static Project beside(const std::filesystem::path& dir);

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
