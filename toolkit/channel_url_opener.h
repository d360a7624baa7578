// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "toolkit/binary_messenger.h"
#include "toolkit/platform_services.h"

namespace pelmora {

// The application's side of opening links: asks the host's UrlOpenerPlugin over the messenger.
// An unsupported link fails with Failure(Format, "Unsupported link"); a missing plugin or a
// launch failure with Failure(Channel). The messenger outlives it. Main thread only.
class ChannelUrlOpener final : public UrlOpener {
 public:
  explicit ChannelUrlOpener(BinaryMessenger& messenger) : _messenger(messenger) {}
  Task<void> open(std::string url) override;

 private:
  BinaryMessenger& _messenger;
};

}  // namespace pelmora
