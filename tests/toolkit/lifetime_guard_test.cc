// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/lifetime_guard.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "tests/support/fake_clock.h"
#include "toolkit/completion.h"
#include "toolkit/task.h"

namespace pelmora {
namespace {

TEST(LifetimeGuardTest, TokensEndWithTheirOwner) {
  auto owner = std::make_unique<LifetimeGuard>();
  const LifetimeGuard::Token token = owner->token();
  const LifetimeGuard::Token copy = token;
  EXPECT_TRUE(token);
  EXPECT_TRUE(copy);
  owner.reset();
  EXPECT_FALSE(token);
  EXPECT_FALSE(copy);
}

TEST(LifetimeGuardTest, InvalidateEndsTokensBeforeTheOwnerGoes) {
  LifetimeGuard owner;
  const LifetimeGuard::Token before = owner.token();
  owner.invalidate();
  EXPECT_FALSE(before);
  EXPECT_FALSE(owner.token()) << "an owner that shut down hands out no live tokens";
}

TEST(LifetimeGuardTest, TokensFollowTheObjectTheyCameFromAcrossMoves) {
  auto first = std::make_unique<LifetimeGuard>();
  const LifetimeGuard::Token fromFirst = first->token();
  auto second = std::make_unique<LifetimeGuard>(std::move(*first));
  const LifetimeGuard::Token fromSecond = second->token();
  second.reset();
  EXPECT_FALSE(fromSecond);
  EXPECT_TRUE(fromFirst) << "work of the moved-from object ends with that object";
  first.reset();
  EXPECT_FALSE(fromFirst);
}

TEST(LifetimeGuardTest, AssigningToAnOwnerEndsTheWorkItStartedBefore) {
  LifetimeGuard target;
  LifetimeGuard source;
  const LifetimeGuard::Token before = target.token();
  const LifetimeGuard::Token fromSource = source.token();
  target = std::move(source);
  EXPECT_FALSE(before);
  EXPECT_TRUE(target.token());
  EXPECT_TRUE(fromSource);
}

// Finishes a piece of work once `gate` opens, the way the application's owners do.
class Owner {
 public:
  Task<void> finishAfter(Completion& gate, bool& resumed) {
    const LifetimeGuard::Token alive = _lifetime.token();
    co_await gate.wait();
    resumed = true;
    if (!alive) co_return;
    ++_finished;
  }
  int finished() const { return _finished; }

 private:
  int _finished = 0;
  LifetimeGuard _lifetime;
};

// With the owner gone, the resumed coroutine must not touch it; under AddressSanitizer a touch is
// a use after free.
TEST(LifetimeGuardTest, WorkResumedAfterItsOwnerIsGoneLeavesItAlone) {
  for (const bool ownerGoes : {false, true}) {
    SCOPED_TRACE(ownerGoes ? "owner destroyed while waiting" : "owner kept");
    Completion gate;
    auto owner = std::make_unique<Owner>();
    bool resumed = false;
    detach(owner->finishAfter(gate, resumed));
    if (ownerGoes) owner.reset();
    gate.signal();
    FakeClock::drainMainContext();
    ASSERT_TRUE(resumed);
    if (owner) {
      EXPECT_EQ(owner->finished(), 1);
    }
  }
}

}  // namespace
}  // namespace pelmora
