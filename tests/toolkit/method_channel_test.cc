// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/binary_messenger.h"
#include "toolkit/failure.h"
#include "tests/support/fake_clock.h"
#include "toolkit/method_channel.h"
#include "toolkit/standard_method_codec.h"

namespace pelmora {
namespace {

using namespace std::chrono_literals;

// Coroutine lambdas must not capture: the closure dies before the detached coroutine resumes.
Task<void> invokeInto(MethodChannel& channel, std::string method, std::optional<Value>& answer,
                      std::optional<Failure>& failure,
                      std::optional<std::chrono::milliseconds> timeout) {
  Value arguments;
  try {
    answer = co_await channel.invokeMethod(std::move(method), std::move(arguments), timeout);
  } catch (const Failure& f) {
    failure = f;
  }
}

Task<void> recordReply(MethodChannel& channel, std::string method,
                       std::vector<std::string>& events) {
  Value v = co_await channel.invokeMethod(method);
  events.push_back("reply " + v.asString());
}

class MethodChannelTest : public ::testing::Test {
 protected:
  FakeClock clock;
  std::unique_ptr<BinaryMessenger> host;
  std::unique_ptr<BinaryMessenger> app;

  void SetUp() override { std::tie(host, app) = BinaryMessenger::createPair(); }
};

TEST_F(MethodChannelTest, DeliversInCallOrderAndNeverInsideTheCall) {
  MethodChannel server(*host, "test/order", clock);
  MethodChannel client(*app, "test/order", clock);
  std::vector<std::string> events;
  server.setMethodCallHandler([&](MethodCall call, MethodReply reply) {
    events.push_back("handle " + call.method);
    reply.success(call.method);
  });
  for (const char* method : {"a", "b", "c"}) {
    detach(recordReply(client, method, events));
    events.push_back(std::string("sent ") + method);
  }
  EXPECT_EQ(events, (std::vector<std::string>{"sent a", "sent b", "sent c"}));
  FakeClock::drainMainContext();
  EXPECT_EQ(events, (std::vector<std::string>{"sent a", "sent b", "sent c", "handle a", "handle b",
                                              "handle c", "reply a", "reply b", "reply c"}));
}

TEST_F(MethodChannelTest, TellsEveryKindOfAnswerApart) {
  MethodChannel server(*host, "test/kinds", clock);
  MethodChannel client(*app, "test/kinds", clock);
  std::vector<MethodReply> kept;
  server.setMethodCallHandler([&](MethodCall call, MethodReply reply) {
    if (call.method == "ok") reply.success(call.arguments);
    if (call.method == "fail") reply.error("arguments", "Invalid window appearance", 7);
    if (call.method == "bare") reply.error("CODE");
    if (call.method == "unknown") reply.notImplemented();
    if (call.method == "twice") {
      reply.success(1);
      reply.error("late");
    }
    // "drop": the reply goes away unanswered.
  });
  struct Case {
    const char* method;
    MethodResult expected;
    const char* failureCode;
    const char* failureMessage;
  };
  const std::vector<Case> cases = {
      {"ok", MethodResult::success(ValueList{1, "x"}), nullptr, nullptr},
      {"fail", MethodResult::error({"arguments", "Invalid window appearance", 7}), "arguments",
       "Invalid window appearance"},
      {"bare", MethodResult::error({"CODE", std::nullopt, {}}), "CODE", "CODE"},
      {"unknown", MethodResult::notImplemented(), MethodResult::notImplementedCode, nullptr},
      {"twice", MethodResult::success(1), nullptr, nullptr},
      {"drop",
       MethodResult::error(
           {MethodReply::droppedCode, "The call was dropped without an answer", {}}),
       MethodReply::droppedCode, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    Value args = c.expected.isSuccess() ? c.expected.value() : Value();
    EXPECT_EQ(blockOn(client.call(c.method, args)), c.expected);
    try {
      Value v = blockOn(client.invokeMethod(c.method, args));
      EXPECT_EQ(c.failureCode, nullptr);
      EXPECT_EQ(v, c.expected.value());
    } catch (const Failure& f) {
      ASSERT_NE(c.failureCode, nullptr);
      EXPECT_EQ(f.kind(), FailureKind::Channel);
      EXPECT_EQ(f.code(), c.failureCode);
      if (c.failureMessage) {
        EXPECT_EQ(f.message(), c.failureMessage);
      }
    }
  }

  MethodChannel nobody(*app, "test/nobody", clock);
  EXPECT_EQ(blockOn(nobody.call("x")).kind(), MethodResult::Kind::NoHandler);
  try {
    blockOn(nobody.invokeMethod("x"));
    ADD_FAILURE();
  } catch (const Failure& f) {
    EXPECT_EQ(f.code(), MethodResult::noHandlerCode);
  }
}

TEST_F(MethodChannelTest, AnswersLaterAndTimesOutOnTheInjectedClock) {
  MethodChannel server(*host, "test/slow", clock);
  MethodChannel client(*app, "test/slow", clock);
  std::vector<MethodReply> held;
  server.setMethodCallHandler([&](MethodCall, MethodReply reply) { held.push_back(reply); });

  std::optional<Value> answer;
  std::optional<Failure> failure;
  detach(invokeInto(client, "later", answer, failure, 5s));
  FakeClock::drainMainContext();
  ASSERT_EQ(held.size(), 1u);
  clock.advance(4s);
  EXPECT_FALSE(answer);
  held[0].success("done");
  FakeClock::drainMainContext();
  EXPECT_EQ(answer, Value("done"));

  detach(invokeInto(client, "never", answer, failure, 1s));
  FakeClock::drainMainContext();
  clock.advance(999ms);
  EXPECT_FALSE(failure);
  clock.advance(1ms);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind(), FailureKind::Timeout);
  EXPECT_EQ(failure->message(), MethodChannel::timeoutMessage);
  held[1].success("too late");  // dropped without harm
  FakeClock::drainMainContext();
}

TEST_F(MethodChannelTest, ValuesCrossAsDecodedCopies) {
  MethodChannel server(*host, "test/copy", clock);
  MethodChannel client(*app, "test/copy", clock);
  Value received;
  server.setMethodCallHandler([&](MethodCall call, MethodReply reply) {
    received = call.arguments;
    call.arguments.asMap().set("changed", true);
    reply.success(call.arguments);
  });
  Value sent = ValueMap{{"n", 1}, {"d", 1.0}, {"b", Bytes{1}}};
  Value back = blockOn(client.invokeMethod("m", sent));
  EXPECT_EQ(received, sent);
  EXPECT_FALSE(sent.asMap().contains("changed"));
  EXPECT_TRUE(back.asMap().contains("changed"));
  EXPECT_TRUE(back.get("n")->isInt());
  EXPECT_TRUE(back.get("d")->isDouble());

  try {
    blockOn(client.invokeMethod("m", std::string("\xFF")));
    ADD_FAILURE();
  } catch (const Failure& f) {
    EXPECT_EQ(f.kind(), FailureKind::Format);
  }
}

TEST_F(MethodChannelTest, MalformedCallsAndGoneEndsAreAnsweredSafely) {
  MethodChannel server(*host, "test/raw", clock);
  bool handled = false;
  server.setMethodCallHandler([&](MethodCall, MethodReply reply) {
    handled = true;
    reply.success();
  });
  std::optional<MethodResult> result;
  app->send("test/raw", Bytes{0x05, 0x09}, [&](std::optional<Bytes> bytes) {
    ASSERT_TRUE(bytes);
    result = StandardMethodCodec::decodeEnvelope(*bytes);
  });
  FakeClock::drainMainContext();
  EXPECT_FALSE(handled);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->error().code, MethodChannel::malformedCode);

  // A reply to an end that has gone away is dropped; a call to it finds no handler.
  std::vector<MethodReply> held;
  server.setMethodCallHandler([&](MethodCall, MethodReply reply) { held.push_back(reply); });
  bool called = false;
  app->send("test/raw", StandardMethodCodec::encodeMethodCall({"m", {}}),
            [&](std::optional<Bytes>) { called = true; });
  FakeClock::drainMainContext();
  ASSERT_EQ(held.size(), 1u);
  app.reset();
  held[0].success();
  FakeClock::drainMainContext();
  EXPECT_FALSE(called);

  std::optional<std::optional<Bytes>> answer;
  auto [a, b] = BinaryMessenger::createPair();
  b.reset();
  a->send("any", {}, [&](std::optional<Bytes> r) { answer = std::move(r); });
  FakeClock::drainMainContext();
  ASSERT_TRUE(answer);
  EXPECT_FALSE(*answer);
}

TEST_F(MethodChannelTest, DestroyingTheChannelRemovesItsHandler) {
  {
    MethodChannel server(*host, "test/scoped", clock);
    server.setMethodCallHandler([](MethodCall, MethodReply reply) { reply.success(); });
    EXPECT_TRUE(host->hasMessageHandler("test/scoped"));
  }
  EXPECT_FALSE(host->hasMessageHandler("test/scoped"));
  MethodChannel client(*app, "test/scoped", clock);
  EXPECT_EQ(blockOn(client.call("m")).kind(), MethodResult::Kind::NoHandler);
}

}  // namespace
}  // namespace pelmora
