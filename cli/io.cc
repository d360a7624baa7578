// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "app/models/notebook.h"
#include "cli/command.h"
#include "toolkit/failure.h"
#include "toolkit/unique_fd.h"

namespace pelmora::cli {

std::string readInputFile(const std::string& path) {
  // Every file the companion reads is a document or a file to import, which the program never
  // takes beyond 32 MiB; a longer one is refused by its size before it fills the memory.
  UniqueFd opened;
  int fd = STDIN_FILENO;
  if (path != "-") {
    opened = UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!opened) throw Failure::fileSystem("Cannot read file", path, errno);
    fd = opened.get();
  }
  const auto tooLarge = [] { return Failure::format("Document exceeds 32 MiB"); };
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<std::uint64_t>(st.st_size) > kMaxDocumentBytes) {
    throw tooLarge();
  }
  std::string data;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Failure::fileSystem("Cannot read file", path, errno);
    }
    if (data.size() + static_cast<std::size_t>(n) > kMaxDocumentBytes) throw tooLarge();
    data.append(buffer, static_cast<std::size_t>(n));
  }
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
