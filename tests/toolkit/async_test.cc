// SPDX-License-Identifier: GPL-3.0-or-later
#include <glib.h>
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "toolkit/completion.h"
#include "tests/support/fake_clock.h"
#include "toolkit/main_context.h"
#include "toolkit/task.h"
#include "toolkit/timeout.h"
#include "toolkit/worker.h"

namespace pelmora {
namespace {

using namespace std::chrono_literals;

Task<int> answer() {
  co_return 42;
}

Task<int> failing() {
  throw Failure::state("stale");
  co_return 0;
}

Task<int> sum() {
  int a = co_await answer();
  int b = co_await answer();
  co_return a + b;
}

TEST(TaskTest, ChainsValuesAndPropagatesFailures) {
  EXPECT_EQ(blockOn(sum()), 84);
  try {
    blockOn(failing());
    FAIL() << "expected a failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.kind(), FailureKind::State);
    EXPECT_EQ(f.message(), "stale");
  }
  auto catcher = []() -> Task<std::string> {
    try {
      co_await failing();
    } catch (const Failure& f) {
      co_return f.message();
    }
    co_return "";
  };
  EXPECT_EQ(blockOn(catcher()), "stale");
}

TEST(TaskTest, DetachedFailuresReachTheHandler) {
  std::exception_ptr seen;
  auto previous = setUnhandledFailureHandler([&](std::exception_ptr e) { seen = e; });
  detach([]() -> Task<void> {
    co_await runInWorker([] {});
    throw Failure::format("late");
  }());
  while (!seen) g_main_context_iteration(nullptr, TRUE);
  setUnhandledFailureHandler(previous);
  EXPECT_THROW(std::rethrow_exception(seen), Failure);
}

TEST(WorkerTest, RunsOnANamedThreadAndResumesOnTheMainThread) {
  const auto mainThread = std::this_thread::get_id();
  struct Seen {
    std::thread::id thread;
    std::string name;
    char osName[16] = {};
  };
  auto task = [&]() -> Task<std::pair<Seen, std::thread::id>> {
    auto look = [] {
      Seen s;
      s.thread = std::this_thread::get_id();
      s.name = currentWorkerName();
      pthread_getname_np(pthread_self(), s.osName, sizeof s.osName);
      return s;
    };
    std::string workerName = "pelmora-notebook";
    Seen seen = co_await runInWorker(std::move(look), std::move(workerName));
    co_return std::pair{seen, std::this_thread::get_id()};
  };
  auto [seen, resumedOn] = blockOn(task());
  EXPECT_NE(seen.thread, mainThread);
  EXPECT_EQ(seen.name, "pelmora-notebook");
  EXPECT_STREQ(seen.osName, "pelmora-noteboo");  // the kernel keeps 15 bytes
  EXPECT_EQ(resumedOn, mainThread);
  EXPECT_EQ(currentWorkerName(), "");
}

TEST(WorkerTest, MovesResultsAndFailuresBack) {
  auto owned = std::make_unique<int>(7);
  auto moved = blockOn(runInWorker([p = std::move(owned)]() mutable { return std::move(p); }));
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved, 7);
  EXPECT_THROW(blockOn(runInWorker([]() -> int { throw std::runtime_error("boom"); })),
               std::runtime_error);
  blockOn(runInWorker([] {}));  // void results
}

// Threads are reused: a job must still start at once while another one waits, and run under its
// own name on a thread that carried another job before.
TEST(WorkerTest, AWaitingJobHoldsUpNoOtherAndEveryJobRunsUnderItsOwnName) {
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  std::optional<std::pair<bool, std::string>> first;
  auto waiting = [&]() -> Task<void> {
    auto wait = [released] {
      const bool wasReleased = released.wait_for(10s) == std::future_status::ready;
      return std::pair{wasReleased, currentWorkerName()};
    };
    std::string name = "pelmora-first";
    Task<std::pair<bool, std::string>> job = runInWorker(std::move(wait), std::move(name));
    first = co_await std::move(job);
  };
  detach(waiting());

  for (const std::string name : {"pelmora-second", "pelmora-notebook", "pelmora-second"}) {
    SCOPED_TRACE(name);
    const auto [worker, os] = blockOn(runInWorker(
        [] {
          char os[16] = {};
          pthread_getname_np(pthread_self(), os, sizeof os);
          return std::pair{currentWorkerName(), std::string(os)};
        },
        name));
    EXPECT_EQ(worker, name);
    EXPECT_EQ(os, name.substr(0, 15));
  }
  release.set_value();
  while (!first) g_main_context_iteration(nullptr, TRUE);
  EXPECT_TRUE(first->first) << "the later jobs waited for the first one";
  EXPECT_EQ(first->second, "pelmora-first");
}

TEST(CompletionTest, ReleasesEveryWaiterLaterAndPassesAtOnceWhenSignalled) {
  Completion done;
  int released = 0;
  auto waiter = [&]() -> Task<void> {
    co_await done.wait();
    ++released;
  };
  for (int i = 0; i < 3; ++i) detach(waiter());
  FakeClock::drainMainContext();
  EXPECT_EQ(released, 0);
  done.signal();
  EXPECT_EQ(released, 0) << "waiters must not run inside signal()";
  FakeClock::drainMainContext();
  EXPECT_EQ(released, 3);

  blockOn(done.wait());  // already signalled
  done.reset();
  EXPECT_FALSE(done.signalled());
  detach(waiter());
  FakeClock::drainMainContext();
  EXPECT_EQ(released, 3);
  done.signal();
  FakeClock::drainMainContext();
  EXPECT_EQ(released, 4);
}

TEST(TimeoutTest, FailsWhenTheInnerWorkIsLateAndDropsItsLateResult) {
  FakeClock clock;
  Completion gate;
  bool innerFinished = false;
  auto slow = [&]() -> Task<int> {
    co_await gate.wait();
    innerFinished = true;
    co_return 1;
  };
  std::optional<std::string> failure;
  std::optional<int> value;
  // A coroutine lambda must outlive its frame, so it is named, not a temporary.
  auto caller = [&]() -> Task<void> {
    try {
      Task<int> inner = slow();
      std::string message = "Operation timed out";
      value = co_await withTimeout(std::move(inner), clock, 30s, std::move(message));
    } catch (const Failure& f) {
      EXPECT_EQ(f.kind(), FailureKind::Timeout);
      failure = f.message();
    }
  };
  detach(caller());
  clock.advance(29999ms);
  EXPECT_FALSE(failure);
  clock.advance(1ms);
  EXPECT_EQ(failure, "Operation timed out");
  gate.signal();  // the inner work goes on and finishes; its result is dropped
  FakeClock::drainMainContext();
  EXPECT_TRUE(innerFinished);
  EXPECT_FALSE(value);
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(TimeoutTest, PassesTheResultWhenInTime) {
  FakeClock clock;
  EXPECT_EQ(blockOn(withTimeout(answer(), clock, 1s, "late")), 42);
  EXPECT_EQ(clock.pendingTimers(), 0u);
  EXPECT_EQ(blockOn(withTimeout(runInWorker([] { return 5; }), Clock::system(), 60s, "late")), 5);
}

TEST(FakeClockTest, FiresDueTimersInOrderWithTheClockAtTheirDueTime) {
  FakeClock clock;
  const auto start = clock.monotonic();
  std::vector<std::pair<std::string, std::chrono::milliseconds>> fired;
  auto record = [&](std::string name) {
    return [&, name] {
      fired.emplace_back(
          name, std::chrono::duration_cast<std::chrono::milliseconds>(clock.monotonic() - start));
    };
  };
  auto periodic = clock.startTimer(45s, record("poll"), true);
  auto once = clock.startTimer(400ms, record("sync"));
  auto same = clock.startTimer(400ms, record("second at 400"));
  auto cancelled = clock.startTimer(100ms, record("never"));
  cancelled.reset();
  std::unique_ptr<Timer> selfCancelling;
  selfCancelling = clock.startTimer(
      1s, [&] { selfCancelling.reset(); }, true);

  clock.advance(100s);
  using P = std::pair<std::string, std::chrono::milliseconds>;
  EXPECT_EQ(fired, (std::vector<P>{
                       {"sync", 400ms}, {"second at 400", 400ms}, {"poll", 45s}, {"poll", 90s}}));
  EXPECT_EQ(clock.monotonic() - start, 100s);
  EXPECT_EQ(clock.pendingTimers(), 1u);
}

TEST(FakeClockTest, SleepResumesWhenTimeHasPassed) {
  FakeClock clock;
  const auto utc = clock.nowUtc();
  bool woke = false;
  auto sleeper = [&]() -> Task<void> {
    co_await clock.sleep(300s);
    woke = true;
  };
  detach(sleeper());
  clock.advance(299s);
  EXPECT_FALSE(woke);
  clock.advance(1s);
  EXPECT_TRUE(woke);
  EXPECT_EQ(clock.nowUtc() - utc, 300s);
}

TEST(SystemClockTest, TimersAndSleepRunOnTheMainLoop) {
  int ticks = 0;
  auto timer = Clock::system().startTimer(
      1ms, [&] { ++ticks; }, true);
  blockOn(Clock::system().sleep(20ms));
  timer.reset();
  EXPECT_GT(ticks, 0);
  const int after = ticks;
  blockOn(Clock::system().sleep(5ms));
  EXPECT_EQ(ticks, after);
}

TEST(MainContextTest, PostedCallbacksRunInOrderAndNeverInsideTheCaller) {
  std::vector<int> order;
  postToMainContext([&] { order.push_back(1); });
  std::thread([&] { postToMainContext([&] { order.push_back(2); }); }).join();
  EXPECT_TRUE(order.empty());
  FakeClock::drainMainContext();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace pelmora
