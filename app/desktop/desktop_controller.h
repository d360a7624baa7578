// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/models/revision.h"
#include "toolkit/subscription.h"
#include "toolkit/task.h"

namespace pelmora {

// The application's view of the host's screen-edge bar: the last state the host reported over the
// desktop channel, and the calls that change it. A change notifier; main thread only.
//
// Every call resolves once the host has answered. A refusal by the host, or a host without the
// desktop channel, is not thrown: it ends up in `error()` and the listeners are notified.
class DesktopController {
 public:
  using Monitor = std::map<std::string, std::string>;  // keys "id" and "label"

  virtual ~DesktopController() = default;

  virtual bool enabled() const = 0;
  virtual bool available() const = 0;
  virtual bool expanded() const = 0;
  virtual std::string edge() const = 0;  // "left" or "right"
  virtual std::string monitor() const = 0;
  virtual std::vector<Monitor> monitors() const = 0;
  virtual std::optional<std::string> error() const = 0;
  // A "configure" call is in flight; another one is dropped meanwhile.
  virtual bool saving() const = 0;

  virtual Task<void> configure(std::optional<bool> enabled, std::optional<std::string> edge,
                               std::optional<std::string> monitor) = 0;
  virtual Task<void> expand(bool expanded) = 0;
  virtual Task<void> showMain() = 0;
  virtual Task<void> hideMain() = 0;
  virtual Task<void> quit() = 0;

  // Called on every change of the state above.
  virtual Subscription addListener(std::function<void()> listener) = 0;

  // Set by the desktop host: open an entry (null: a new one) or the conflicts screen in the main
  // window, on behalf of the edge bar. Empty while no host listens.
  std::function<void(RevisionPtr)> onOpen;
  std::function<void()> onConflicts;
};

}  // namespace pelmora
