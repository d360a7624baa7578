// SPDX-License-Identifier: GPL-3.0-or-later
#include <cerrno>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "cli/command.h"
#include "toolkit/failure.h"

namespace pelmora::cli {

std::string readInputFile(const std::string& path) {
  if (path == "-") {
    std::ostringstream buffer;
    buffer << std::cin.rdbuf();
    return buffer.str();
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure::fileSystem("Cannot read file", path, errno);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw Failure::fileSystem("Cannot read file", path, errno);
  return data;
}

}  // namespace pelmora::cli
