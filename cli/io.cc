// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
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

namespace {

// One field of a tab-separated line: tabs and line breaks would split the record.
std::string field(const Value& data, std::string_view key) {
  const Value* value = data.get(key);
  std::string out = value && value->isString() ? value->asString() : std::string();
  std::replace_if(
      out.begin(), out.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
  return out;
}

}  // namespace

std::string entryLine(const std::string& key, const Value& data) {
  return key + '\t' + field(data, "section") + '\t' + field(data, "modifiedUtc") + '\t' +
         field(data, "title") + '\n';
}

}  // namespace pelmora::cli
