// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace pelmora {

// The application's answer when the host asks whether it may exit (the main window was closed).
enum class ExitResponse { Exit, Cancel };

}  // namespace pelmora
