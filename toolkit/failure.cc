// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/failure.h"

#include <cstring>

namespace pelmora {

Failure Failure::fileSystem(std::string message, std::string path, int osError) {
  Failure f(FailureKind::FileSystem, std::move(message));
  f._path = std::move(path);
  f._osError = osError;
  return f;
}

Failure Failure::webDav(std::string code) {
  Failure f(FailureKind::WebDav, "WebDAV [" + code + "]");
  f._code = std::move(code);
  return f;
}

Failure Failure::channel(std::string code, std::string message) {
  Failure f(FailureKind::Channel, std::move(message));
  f._code = std::move(code);
  return f;
}

std::string Failure::osErrorText() const {
  if (_osError == 0) return {};
  char buffer[256];
  // GNU strerror_r returns the text, which may or may not live in `buffer`.
  return ::strerror_r(_osError, buffer, sizeof buffer);
}

}  // namespace pelmora
