// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/clock.h"

#include <glib.h>

#include <coroutine>

namespace pelmora {
namespace {

class GlibTimer final : public Timer {
 public:
  GlibTimer(std::chrono::milliseconds delay, std::function<void()> fire, bool periodic) {
    auto interval = static_cast<guint>(std::max<std::int64_t>(0, delay.count()));
    _source = g_timeout_source_new(interval);
    auto* data = new Callback{std::move(fire), periodic};
    // GLib keeps the callback data alive while it is dispatched, so the timer may be destroyed
    // from inside its own callback.
    g_source_set_callback(
        _source,
        [](gpointer p) -> gboolean {
          auto* cb = static_cast<Callback*>(p);
          const bool periodic = cb->periodic;
          cb->fire();
          return periodic ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        },
        data, [](gpointer p) { delete static_cast<Callback*>(p); });
    g_source_attach(_source, g_main_context_default());
  }
  ~GlibTimer() override {
    cancel();
    g_source_unref(_source);
  }
  void cancel() override { g_source_destroy(_source); }

 private:
  struct Callback {
    std::function<void()> fire;
    bool periodic;
  };
  GSource* _source;
};

class SystemClock final : public Clock {
 public:
  std::chrono::system_clock::time_point nowUtc() const override {
    return std::chrono::system_clock::now();
  }
  std::chrono::steady_clock::time_point monotonic() const override {
    return std::chrono::steady_clock::now();
  }
  std::unique_ptr<Timer> startTimer(std::chrono::milliseconds delay, std::function<void()> fire,
                                    bool periodic) override {
    return std::make_unique<GlibTimer>(delay, std::move(fire), periodic);
  }
};

}  // namespace

Task<void> Clock::sleep(std::chrono::milliseconds delay) {
  struct Awaiter {
    Clock& clock;
    std::chrono::milliseconds delay;
    std::unique_ptr<Timer> timer;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
      timer = clock.startTimer(delay, [h] { h.resume(); });
    }
    void await_resume() noexcept {}
  };
  Awaiter awaiter{*this, delay, nullptr};
  co_await awaiter;
}

Clock& Clock::system() {
  static SystemClock clock;
  return clock;
}

}  // namespace pelmora
