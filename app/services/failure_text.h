// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "toolkit/failure.h"

namespace pelmora {

// The text form of a failure as the user sees it: "Kind: message", for file-system failures
// followed by " (path: OS error)" where those are known. A WebDAV failure is its own text form,
// "WebDAV [code]", which the sync status recognises.
std::string workspaceFailureMessage(const Failure& failure);

// The same for any exception; anything that is not a Failure is reported as an internal error.
std::string workspaceFailureMessage(std::exception_ptr failure);

// A stored failure text (one of the above) as a window in `language` shows it: the kind and the
// message translated where the catalogues have them, the path and the operating system's error
// as they are; any other text unchanged. The stored text itself stays English, as logs and the
// command line show it. Any thread.
std::string workspaceFailureText(std::string_view language, std::string_view stored);

}  // namespace pelmora
