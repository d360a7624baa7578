// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/desktop/desktop_channel_controller.h"

#include <utility>

namespace pelmora {
namespace {

std::int64_t intOr(const ValueMap& state, std::string_view key, std::int64_t fallback) {
  const Value* value = state.find(key);
  const std::int64_t* number = value ? value->ifInt() : nullptr;
  return number ? *number : fallback;
}

std::string textOr(const ValueMap& state, std::string_view key, std::string fallback) {
  const Value* value = state.find(key);
  const std::string* text = value ? value->ifString() : nullptr;
  return text ? *text : fallback;
}

}  // namespace

DesktopChannelController::DesktopChannelController(BinaryMessenger& messenger)
    : _channel(messenger, channelName) {}

DesktopChannelController::~DesktopChannelController() {
  _channel.setMethodCallHandler({});
}

Task<void> DesktopChannelController::initialize() {
  _channel.setMethodCallHandler([this](MethodCall call, MethodReply reply) {
    if (call.method == "changed") _update(call.arguments);
    reply.success();
  });
  // Named, not a temporary: see "co_await under GCC 12" in doc/architecture.md.
  std::string method = "initialize";
  co_await invoke(std::move(method));
}

Task<void> DesktopChannelController::invoke(std::string method) {
  // Named, not a temporary: see "co_await under GCC 12" in doc/architecture.md.
  Value arguments;
  co_await invoke(std::move(method), std::move(arguments));
}

Task<void> DesktopChannelController::invoke(std::string method, Value arguments) {
  const LifetimeGuard::Token alive = _lifetime.token();
  _error.reset();
  MethodResult result = co_await _channel.call(std::move(method), std::move(arguments));
  if (!alive) co_return;
  switch (result.kind()) {
    case MethodResult::Kind::Success:
      _update(result.value());
      break;
    case MethodResult::Kind::Error:
      _error = result.error().message.value_or(result.error().code);
      _notify();
      break;
    case MethodResult::Kind::NoHandler:
      _error = unavailableMessage;
      _notify();
      break;
    case MethodResult::Kind::NotImplemented:
      // A host that lacks one method is not missing the integration; the state stays.
      _notify();
      break;
  }
}

void DesktopChannelController::_update(const Value& value) {
  if (const ValueMap* map = value.ifMap()) _state = *map;
  _notify();
}

bool DesktopChannelController::_flag(std::string_view key) const {
  const Value* value = _state.find(key);
  const bool* flag = value ? value->ifBool() : nullptr;
  return flag && *flag;
}

std::int64_t DesktopChannelController::mainViewId() const {
  return intOr(_state, "mainViewId", 0);
}

std::int64_t DesktopChannelController::focusedViewId() const {
  return intOr(_state, "focusedViewId", -1);
}

std::string DesktopChannelController::edge() const {
  return textOr(_state, "edge", "right");
}

std::string DesktopChannelController::monitor() const {
  return textOr(_state, "monitor", "");
}

std::vector<DesktopController::Monitor> DesktopChannelController::monitors() const {
  std::vector<Monitor> result;
  const Value* value = _state.find("monitors");
  const ValueList* list = value ? value->ifList() : nullptr;
  if (!list) return result;
  for (const Value& element : *list) {
    Monitor monitor;
    if (const ValueMap* map = element.ifMap()) {
      for (const auto& [key, field] : *map) {
        if (const std::string* text = field.ifString()) monitor[key] = *text;
      }
    }
    result.push_back(std::move(monitor));
  }
  return result;
}

std::optional<std::string> DesktopChannelController::error() const {
  if (_error) return _error;
  const Value* value = _state.find("error");
  const std::string* text = value ? value->ifString() : nullptr;
  if (text && !text->empty()) return *text;
  return std::nullopt;
}

Task<void> DesktopChannelController::configure(std::optional<bool> enabled,
                                               std::optional<std::string> edge,
                                               std::optional<std::string> monitor) {
  if (_saving) co_return;
  const LifetimeGuard::Token alive = _lifetime.token();
  _saving = true;
  _notify();
  ValueMap arguments;
  if (enabled) arguments.set("enabled", *enabled);
  if (edge) arguments.set("edge", *edge);
  if (monitor) arguments.set("monitor", *monitor);
  // Named, not a temporary: see "co_await under GCC 12" in doc/architecture.md.
  std::string method = "configure";
  Value value(std::move(arguments));
  try {
    co_await invoke(std::move(method), std::move(value));
  } catch (...) {
    if (alive) {
      _saving = false;
      _notify();
    }
    throw;
  }
  if (!alive) co_return;
  _saving = false;
  _notify();
}

Task<void> DesktopChannelController::expand(bool expanded) {
  std::string method = "expand";
  Value arguments(ValueMap{{"expanded", expanded}});
  co_await invoke(std::move(method), std::move(arguments));
}

Task<void> DesktopChannelController::showMain() {
  std::string method = "showMain";
  co_await invoke(std::move(method));
}

Task<void> DesktopChannelController::hideMain() {
  std::string method = "hideMain";
  co_await invoke(std::move(method));
}

Task<void> DesktopChannelController::quit() {
  std::string method = "quit";
  co_await invoke(std::move(method));
}

}  // namespace pelmora
