// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <string>

namespace pelmora {

// Identifies a shared folder so that it can be reopened on this device: "kind" selects the kind
// of folder ("directory" with "path" in this build); an optional "label" names it for the user.
using ConnectionRecord = std::map<std::string, std::string>;

}  // namespace pelmora
