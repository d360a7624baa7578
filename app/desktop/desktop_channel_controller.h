// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/desktop/desktop_controller.h"
#include "toolkit/binary_messenger.h"
#include "toolkit/lifetime_guard.h"
#include "toolkit/method_channel.h"
#include "toolkit/observer_list.h"
#include "toolkit/value.h"

namespace pelmora {

// The desktop controller over the host's channel "app.tarvo.pelmora/desktop". It keeps the last
// state map the host sent (a reply or a "changed" call) as its whole state; every property is
// read from that map, so a map with missing or mistyped keys reads as off, "right" and empty.
//
// `invoke` clears the local error, calls the host and takes a map reply as the new state. An
// error reply puts its message (or its code) into `error()`; a host without the channel gives
// "Desktop window integration unavailable". Both notify and are not thrown; any other failure
// (a reply that does not decode) is. `messenger` must outlive the controller. Main thread only.
class DesktopChannelController : public DesktopController {
 public:
  static constexpr const char* channelName = "app.tarvo.pelmora/desktop";
  static constexpr const char* unavailableMessage = "Desktop window integration unavailable";

  explicit DesktopChannelController(BinaryMessenger& messenger);
  ~DesktopChannelController() override;

  // Installs the handler for "changed" and asks the host for its state ("initialize").
  Task<void> initialize();
  // Calls `method` on the host (arguments null or a map). Overloads instead of a default argument:
  // see "co_await under GCC 12" in doc/architecture.md.
  Task<void> invoke(std::string method);
  Task<void> invoke(std::string method, Value arguments);

  const ValueMap& state() const { return _state; }
  // "mainViewId" as an int, 0 when missing; "focusedViewId", -1 when missing.
  std::int64_t mainViewId() const;
  std::int64_t focusedViewId() const;

  bool enabled() const override { return _flag("enabled"); }
  bool available() const override { return _flag("available"); }
  bool expanded() const override { return _flag("expanded"); }
  std::string edge() const override;
  std::string monitor() const override;
  std::vector<Monitor> monitors() const override;
  std::optional<std::string> error() const override;
  bool saving() const override { return _saving; }

  Task<void> configure(std::optional<bool> enabled, std::optional<std::string> edge,
                       std::optional<std::string> monitor) override;
  Task<void> expand(bool expanded) override;
  Task<void> showMain() override;
  Task<void> hideMain() override;
  Task<void> quit() override;

  Subscription addListener(std::function<void()> listener) override {
    return _listeners.add(std::move(listener));
  }

 private:
  bool _flag(std::string_view key) const;
  void _update(const Value& value);
  void _notify() { _listeners.notify(); }

  MethodChannel _channel;
  ValueMap _state;
  std::optional<std::string> _error;
  bool _saving = false;
  ObserverList<> _listeners;
  LifetimeGuard _lifetime;
};

}  // namespace pelmora
