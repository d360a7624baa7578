// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace pelmora {

enum class FailureKind {
  Format,      // bad input, sizes, unknown formats
  State,       // stale or conflicting state
  FileSystem,  // file and folder operations (may carry a path and the OS error)
  Timeout,     // an operation that did not finish in time
  WebDav,      // a WebDAV connection (carries a code)
  Crypto,      // encryption and key derivation
  Channel,     // a method channel call that failed or had no handler (carries a code)
};

// The one failure type of the system. `message` is the fixed English text the user may see;
// the optional fields add detail without changing it. Never put secrets or user content into it.
class Failure : public std::exception {
 public:
  Failure(FailureKind kind, std::string message) : _kind(kind), _message(std::move(message)) {}

  static Failure format(std::string message) { return {FailureKind::Format, std::move(message)}; }
  static Failure state(std::string message) { return {FailureKind::State, std::move(message)}; }
  static Failure timeout(std::string message) { return {FailureKind::Timeout, std::move(message)}; }
  static Failure crypto(std::string message) { return {FailureKind::Crypto, std::move(message)}; }
  // A file-system failure; `osError` is the operating system's error number (0 when none).
  static Failure fileSystem(std::string message, std::string path = {}, int osError = 0);
  static Failure webDav(std::string code);
  static Failure channel(std::string code, std::string message);

  FailureKind kind() const { return _kind; }
  const std::string& message() const { return _message; }
  const std::string& path() const { return _path; }
  int osError() const { return _osError; }
  // The operating system's text for osError(), empty when there is none.
  std::string osErrorText() const;
  const std::string& code() const { return _code; }

  const char* what() const noexcept override { return _message.c_str(); }

 private:
  FailureKind _kind;
  std::string _message;
  std::string _path;
  int _osError = 0;
  std::string _code;
};

}  // namespace pelmora
