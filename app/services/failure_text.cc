// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/failure_text.h"

#include <new>

namespace pelmora {
namespace {

const char* kindWord(FailureKind kind) {
  switch (kind) {
    case FailureKind::Format:
      return "Format";
    case FailureKind::State:
      return "State";
    case FailureKind::FileSystem:
      return "File system";
    case FailureKind::Timeout:
      return "Time-out";
    case FailureKind::WebDav:
      return "WebDAV";
    case FailureKind::Crypto:
      return "Crypto";
    case FailureKind::Channel:
      return "Channel";
  }
  return "Error";
}

}  // namespace

std::string workspaceFailureMessage(const Failure& failure) {
  if (failure.kind() == FailureKind::WebDav) return failure.message();
  std::string text = std::string(kindWord(failure.kind())) + ": " + failure.message();
  if (failure.kind() == FailureKind::FileSystem) {
    const std::string os = failure.osErrorText();
    if (!failure.path().empty() && !os.empty()) {
      text += " (" + failure.path() + ": " + os + ")";
    } else if (!failure.path().empty()) {
      text += " (" + failure.path() + ")";
    } else if (!os.empty()) {
      text += " (" + os + ")";
    }
  }
  return text;
}

std::string workspaceFailureMessage(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const Failure& f) {
    return workspaceFailureMessage(f);
  } catch (const std::bad_alloc&) {
    return "Internal error: Out of memory";
  } catch (const std::exception& e) {
    return std::string("Internal error: ") + e.what();
  } catch (...) {
    return "Internal error: Unknown failure";
  }
}

}  // namespace pelmora
