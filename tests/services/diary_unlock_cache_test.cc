// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/diary_unlock_cache.h"

#include <gtest/gtest.h>

#include "toolkit/failure.h"
#include "tests/support/fake_clock.h"
#include "toolkit/lifecycle_state.h"
#include "toolkit/observer_list.h"

namespace pelmora {
namespace {

using namespace std::chrono_literals;

DiarySession sessionFor(std::string entryId, std::string salt, std::uint8_t fill = 1) {
  DiarySession::Key key{};
  key.fill(fill);
  return DiarySession(key, std::move(salt), std::move(entryId));
}

Value envelopeFor(std::string entryId, std::string salt) {
  return ValueMap{{"entryId", std::move(entryId)}, {"salt", std::move(salt)}};
}

class DiaryUnlockCacheTest : public ::testing::Test {
 protected:
  FakeClock clock;
  ObserverList<LifecycleState> lifecycle;
  DiaryUnlockCache cache{clock, [this](auto observer) { return lifecycle.add(observer); }};
  int notified = 0;
  Subscription counting = cache.addListener([this] { ++notified; });
};

TEST_F(DiaryUnlockCacheTest, ExpiresAfter300SecondsOnTheClock) {
  DiarySession session = sessionFor("e1", "salt");
  cache.remember(session);
  session.destroy();  // the cache holds its own copy
  EXPECT_EQ(notified, 0);

  clock.advance(299'999ms);
  EXPECT_TRUE(cache.active());
  auto borrowed = cache.borrow(envelopeFor("e1", "salt"));
  ASSERT_TRUE(borrowed.has_value());
  EXPECT_EQ(borrowed->key()[0], 1);
  EXPECT_EQ(borrowed->entryId(), "e1");
  EXPECT_EQ(notified, 0);

  clock.advance(1ms);
  EXPECT_FALSE(cache.active());
  EXPECT_FALSE(cache.borrow(envelopeFor("e1", "salt")).has_value());
  EXPECT_EQ(notified, 1);
  EXPECT_TRUE(borrowed->valid());  // a borrowed copy belongs to the borrower
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(DiaryUnlockCacheTest, RememberRestartsTheTimerAndReplacesTheSession) {
  cache.remember(sessionFor("e1", "salt", 1));
  clock.advance(200s);
  cache.remember(sessionFor("e1", "salt2", 2));
  EXPECT_FALSE(cache.borrow(envelopeFor("e1", "salt")).has_value());
  clock.advance(200s);
  ASSERT_TRUE(cache.active());
  EXPECT_EQ(cache.borrow(envelopeFor("e1", "salt2"))->key()[0], 2);
  EXPECT_EQ(notified, 0);
  clock.advance(100s);
  EXPECT_FALSE(cache.active());
  EXPECT_EQ(notified, 1);
}

TEST_F(DiaryUnlockCacheTest, BorrowOnlyForTheSameEntryAndSalt) {
  cache.remember(sessionFor("e1", "salt"));
  struct Case {
    const char* name;
    Value envelope;
    bool lent;
  };
  const Case cases[] = {
      {"same", envelopeFor("e1", "salt"), true},
      {"other entry", envelopeFor("e2", "salt"), false},
      {"other salt", envelopeFor("e1", "tlas"), false},
      {"entry id not text", ValueMap{{"entryId", 1}, {"salt", "salt"}}, false},
      {"not a map", Value("e1"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cache.borrow(c.envelope).has_value(), c.lent);
  }
}

TEST_F(DiaryUnlockCacheTest, LifecycleStatesThatClear) {
  // Before the first remember the cache does not follow the lifecycle at all.
  EXPECT_TRUE(lifecycle.empty());
  cache.onLifecycleState(LifecycleState::Hidden);
  EXPECT_EQ(notified, 0);
  EXPECT_FALSE(cache.observing());

  struct Case {
    LifecycleState state;
    bool clears;
  };
  const Case cases[] = {
      {LifecycleState::Resumed, false}, {LifecycleState::Inactive, false},
      {LifecycleState::Hidden, true},   {LifecycleState::Paused, true},
      {LifecycleState::Detached, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(lifecycleStateText(c.state));
    notified = 0;
    cache.remember(sessionFor("e1", "salt"));
    lifecycle.notify(c.state);
    EXPECT_EQ(cache.active(), !c.clears);
    EXPECT_EQ(notified, c.clears ? 1 : 0);
  }
  // Still observing after a clear, and the cleared cache's timer is gone.
  cache.clear();
  notified = 0;
  lifecycle.notify(LifecycleState::Paused);
  EXPECT_EQ(notified, 1);
  clock.advance(301s);
  EXPECT_EQ(notified, 1);
}

TEST_F(DiaryUnlockCacheTest, ListenersStopWithTheirSubscription) {
  int other = 0;
  {
    Subscription subscription = cache.addListener([&] { ++other; });
    cache.clear();
  }
  cache.clear();
  EXPECT_EQ(other, 1);
  EXPECT_EQ(notified, 2);
}

TEST_F(DiaryUnlockCacheTest, RememberingADestroyedSessionKeepsTheCacheAsItWas) {
  cache.remember(sessionFor("e1", "salt"));
  DiarySession gone = sessionFor("e2", "salt");
  gone.destroy();
  EXPECT_THROW(cache.remember(gone), Failure);
  EXPECT_TRUE(cache.borrow(envelopeFor("e1", "salt")).has_value());
}

}  // namespace
}  // namespace pelmora
