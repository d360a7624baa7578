// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <unistd.h>

#include <utility>

namespace pelmora {

// Owns one POSIX file descriptor and closes it when dropped. Closing also releases any flock the
// descriptor holds. Move-only; any thread, one owner at a time.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : _fd(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : _fd(std::exchange(other._fd, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      _fd = std::exchange(other._fd, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return _fd; }
  explicit operator bool() const { return _fd >= 0; }
  // Gives up ownership without closing.
  int release() { return std::exchange(_fd, -1); }
  void reset() {
    if (_fd >= 0) ::close(std::exchange(_fd, -1));
  }

 private:
  int _fd = -1;
};

}  // namespace pelmora
