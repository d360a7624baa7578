// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/dialog_response.h"

#include <coroutine>
#include <memory>

#include "toolkit/main_context.h"

namespace pelmora {

namespace {

struct ResponseState {
  int response = 0;
  std::coroutine_handle<> waiter;
  gulong handler = 0;
  GObject* dialog = nullptr;
};

void onResponse(GObject*, int response, gpointer data) {
  auto* state = static_cast<ResponseState*>(data);
  if (!state->waiter) return;
  state->response = response;
  g_signal_handler_disconnect(state->dialog, state->handler);
  postToMainContext([waiter = std::exchange(state->waiter, {})] { waiter.resume(); });
}

struct ResponseAwaiter {
  std::shared_ptr<ResponseState> state;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiter) {
    state->waiter = waiter;
    state->handler =
        g_signal_connect(state->dialog, "response", G_CALLBACK(onResponse), state.get());
  }
  int await_resume() const { return state->response; }
};

}  // namespace

Task<int> DialogResponse::wait(GObject* dialog) {
  auto state = std::make_shared<ResponseState>();
  state->dialog = dialog;
  ResponseAwaiter awaiter{state};
  co_return co_await awaiter;
}

}  // namespace pelmora
