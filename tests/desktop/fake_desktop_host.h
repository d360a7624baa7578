// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/binary_messenger.h"
#include "toolkit/method_channel.h"
#include "toolkit/value.h"

namespace pelmora::testing {

// The host's end of the desktop channel as the bar's protocol defines it, without windows: it
// keeps a state map, applies "configure" and "expand" to it, answers with it and records every
// call. `refuse` makes the next calls of one method answer with an error. Main thread only.
class FakeDesktopHost {
 public:
  FakeDesktopHost() {
    auto [host, app] = BinaryMessenger::createPair();
    _host = std::move(host);
    _app = std::move(app);
    _channel = std::make_unique<MethodChannel>(*_host, "app.tarvo.pelmora/desktop");
    state =
        ValueMap{{"available", true},
                 {"enabled", false},
                 {"expanded", false},
                 {"mainVisible", true},
                 {"focusedViewId", -1},
                 {"mainViewId", 0},
                 {"railViewId", -1},
                 {"edge", "right"},
                 {"monitor", ""},
                 {"error", ""},
                 {"backend", "x11"},
                 {"monitors",
                  ValueList{ValueMap{{"id", "Monitor-0"}, {"label", "Monitor-0 \u00b7 Monitor"}}}}};
  }

  // Starts answering (a host without the channel answers nothing).
  void listen() {
    _channel->setMethodCallHandler([this](MethodCall call, MethodReply reply) {
      calls.push_back(call);
      if (refuse && *refuse == call.method) {
        reply.error("refused", refusalMessage);
        return;
      }
      if (call.method == "configure") {
        for (const char* key : {"enabled", "edge", "monitor"}) {
          if (const Value* v = call.arguments.get(key)) state.set(key, *v);
        }
      } else if (call.method == "expand") {
        const Value* v = call.arguments.get("expanded");
        state.set("expanded", v && v->isBool() ? v->asBool() : true);
      } else if (call.method == "hideMain") {
        state.set("mainVisible", false);
        state.set("expanded", false);
      } else if (call.method == "showMain") {
        state.set("mainVisible", true);
      } else if (call.method == "appearance") {
        reply.success();
        return;
      }
      reply.success(state);
    });
  }

  // Sends "changed" with the current state, as the host does after a change of its own.
  void changed() { _channel->send("changed", state); }

  std::vector<std::string> methods() const {
    std::vector<std::string> names;
    for (const auto& call : calls) names.push_back(call.method);
    return names;
  }
  int count(const std::string& method) const {
    int n = 0;
    for (const auto& call : calls) n += call.method == method;
    return n;
  }

  BinaryMessenger& appEnd() { return *_app; }

  ValueMap state;
  std::vector<MethodCall> calls;
  std::optional<std::string> refuse;
  std::optional<std::string> refusalMessage = std::string("Cannot create desktop settings folder");

 private:
  std::unique_ptr<BinaryMessenger> _host;
  std::unique_ptr<BinaryMessenger> _app;
  std::unique_ptr<MethodChannel> _channel;
};

}  // namespace pelmora::testing
