// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/app_context.h"

#include <string_view>

#include "toolkit/engine.h"
#include "toolkit/failure.h"
#include "toolkit/main_context.h"

namespace pelmora {

namespace {

Task<void> answerExitRequest(std::function<Task<ExitResponse>()> handler, MethodReply reply) {
  ExitResponse response = ExitResponse::Exit;
  try {
    response = co_await handler();
  } catch (const Failure&) {
    response = ExitResponse::Exit;
  }
  reply.success(ValueMap{{"response", response == ExitResponse::Cancel ? "cancel" : "exit"}});
}

}  // namespace

AppContext::AppContext(Engine& engine, BinaryMessenger& messenger, PlatformServices services)
    : _engine(engine),
      _messenger(messenger),
      _services(services),
      _state(engine.lifecycleState()),
      _platformChannel(messenger, Engine::platformChannel) {
  _messenger.setMessageHandler(lifecycleChannel, [this](Bytes message, BinaryReply) {
    std::string_view text(reinterpret_cast<const char*>(message.data()), message.size());
    if (auto state = parseLifecycleState(text)) _setState(*state);
  });
  _platformChannel.setMethodCallHandler([this](MethodCall call, MethodReply reply) {
    if (call.method != "requestAppExit") {
      reply.notImplemented();
      return;
    }
    if (!_exitHandler) {
      reply.success(ValueMap{{"response", "exit"}});
      return;
    }
    pelmora::detach(answerExitRequest(_exitHandler, std::move(reply)));
  });
}

AppContext::~AppContext() {
  _messenger.setMessageHandler(lifecycleChannel, {});
}

const std::vector<std::string>& AppContext::arguments() const {
  return _engine.project().entrypointArguments();
}

const std::filesystem::path& AppContext::assetsDir() const {
  return _engine.project().assetsDir();
}

std::vector<AppContext::ViewInfo> AppContext::views() const {
  std::vector<ViewInfo> result;
  for (PelmoraView* view : _engine.views()) {
    result.push_back({pelmora_view_get_id(view), GTK_WIDGET(view)});
  }
  return result;
}

std::int64_t AppContext::mainViewId() {
  return Engine::mainViewId;
}

Subscription AppContext::observeViews(std::function<void(ViewChange, std::int64_t)> observer) {
  return _viewObservers.add(std::move(observer));
}

Subscription AppContext::observeLifecycle(std::function<void(LifecycleState)> observer) {
  return _lifecycleObservers.add(std::move(observer));
}

void AppContext::setExitRequestHandler(std::function<Task<ExitResponse>()> handler) {
  _exitHandler = std::move(handler);
}

Subscription AppContext::observeShutdown(std::function<void()> observer) {
  return _shutdownObservers.add(std::move(observer));
}

void AppContext::viewChanged(ViewChange change, std::int64_t id) {
  postToMainContext([alive = _lifetime.token(), this, change, id] {
    if (alive) _viewObservers.notify(change, id);
  });
}

void AppContext::detach() {
  _setState(LifecycleState::Detached);
  _shutdownObservers.notify();
  _exitHandler = {};
  _platformChannel.setMethodCallHandler({});
}

void AppContext::_setState(LifecycleState state) {
  if (state == _state) return;
  _state = state;
  _lifecycleObservers.notify(state);
}

}  // namespace pelmora
