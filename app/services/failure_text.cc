// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/failure_text.h"

#include <array>
#include <new>

#include "app/l10n/pelmora_strings.h"

namespace pelmora {
namespace {

// The words that begin a stored failure text; in English they are the keys of their
// translations, as is every failure's message.
constexpr std::string_view kFormat = textKey("Format");
constexpr std::string_view kState = textKey("State");
constexpr std::string_view kFileSystem = textKey("File system");
constexpr std::string_view kTimeout = textKey("Time-out");
constexpr std::string_view kCrypto = textKey("Crypto");
constexpr std::string_view kChannel = textKey("Channel");
constexpr std::string_view kInternal = textKey("Internal error");
constexpr std::array<std::string_view, 7> kKindWords = {kFormat, kState,   kFileSystem, kTimeout,
                                                        kCrypto, kChannel, kInternal};

// Messages that code names through a constant rather than a literal where the failure is raised;
// listed so that the check of the catalogues finds them as well.
[[maybe_unused]] constexpr std::array<std::string_view, 4> kMessagesNamedElsewhere = {
    textKey("Local data changed in another window. Reopen pelmora before saving."),
    textKey("Shared folder did not respond within 30 seconds"),
    textKey("Forgetting the connection timed out"),
    textKey("Reading the text file took too long"),
};

std::string_view kindWord(FailureKind kind) {
  switch (kind) {
    case FailureKind::Format:
      return kFormat;
    case FailureKind::State:
      return kState;
    case FailureKind::FileSystem:
      return kFileSystem;
    case FailureKind::Timeout:
      return kTimeout;
    case FailureKind::WebDav:
      return "WebDAV";
    case FailureKind::Crypto:
      return kCrypto;
    case FailureKind::Channel:
      return kChannel;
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
    return std::string(kInternal) + ": " + std::string(textKey("Out of memory"));
  } catch (const std::exception& e) {
    return std::string(kInternal) + ": " + e.what();
  } catch (...) {
    return std::string(kInternal) + ": " + std::string(textKey("Unknown failure"));
  }
}

std::string workspaceFailureText(std::string_view language, std::string_view stored) {
  for (const std::string_view kind : kKindWords) {
    if (!stored.starts_with(kind) || stored.substr(kind.size(), 2) != ": ") continue;
    const std::string_view rest = stored.substr(kind.size() + 2);
    // What follows " (" is the path and the operating system's error, which stay as they are.
    const std::size_t detail = rest.find(" (");
    std::string text = PelmoraStrings::t(language, kind) + ": " +
                       PelmoraStrings::t(language, rest.substr(0, detail));
    if (detail != std::string_view::npos) text += rest.substr(detail);
    return text;
  }
  return std::string(stored);
}

}  // namespace pelmora
