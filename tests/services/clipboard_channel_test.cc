// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/models/base64.h"
#include "app/models/ids.h"
#include "app/services/clipboard_document.h"
#include "app/services/clipboard_exchange.h"
#include "app/services/clipboard_image.h"
#include "app/services/document_clipboard.h"
#include "app/services/image_clipboard.h"
#include "tests/services/test_pictures.h"
#include "toolkit/binary_messenger.h"
#include "toolkit/failure.h"
#include "tests/support/fake_clock.h"
#include "toolkit/method_channel.h"

namespace pelmora {
namespace {

using namespace std::chrono_literals;

// The application's end of the clipboard channel, talking to a host end that the test scripts
// over a real in-process messenger pair.
class ClipboardChannelTest : public ::testing::Test {
 protected:
  ClipboardChannelTest()
      : _ends(BinaryMessenger::createPair()),
        host(*_ends.first, kImageClipboardChannel),
        app(*_ends.second, kImageClipboardChannel, clock),
        images(app),
        documents(app, [this](const std::string& text) { plainTexts.push_back(text); }) {}

  // The host answers every call with `answer` and records it.
  void answerWith(std::function<void(const MethodCall&, const MethodReply&)> answer) {
    host.setMethodCallHandler([this, answer](MethodCall call, MethodReply reply) {
      calls.push_back(call);
      answer(call, reply);
    });
  }

  std::pair<std::unique_ptr<BinaryMessenger>, std::unique_ptr<BinaryMessenger>> _ends;
  FakeClock clock;
  MethodChannel host;
  MethodChannel app;
  ImageClipboard images;
  DocumentClipboard documents;
  std::vector<MethodCall> calls;
  std::vector<std::string> plainTexts;
  const Bytes png = testing::encodedPicture("png", 5, 4);
};

template <class T>
Failure failureOf(Task<T> task) {
  try {
    blockOn(std::move(task));
  } catch (const Failure& failure) {
    return failure;
  }
  ADD_FAILURE() << "expected a failure";
  return Failure::state("");
}

TEST_F(ClipboardChannelTest, ReadsPicturesAndEmptyClipboards) {
  answerWith([&](const MethodCall&, const MethodReply& reply) { reply.success(png); });
  const auto image = blockOn(images.read());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->hash, sha256Hex(png));
  EXPECT_EQ(image->name, "clipboard.png");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "readImage");
  EXPECT_TRUE(calls[0].arguments.isNull());

  answerWith([](const MethodCall&, const MethodReply& reply) { reply.success(); });
  EXPECT_FALSE(blockOn(images.read()));
  EXPECT_FALSE(blockOn(documents.read()));

  answerWith([](const MethodCall&, const MethodReply& reply) { reply.success(Bytes{}); });
  EXPECT_EQ(failureOf(images.read()).message(), "Clipboard image exceeds attachment limit");
}

TEST_F(ClipboardChannelTest, WritesPicturesAsPng) {
  answerWith([](const MethodCall&, const MethodReply& reply) { reply.success(); });
  blockOn(images.write(testing::encodedPicture("jpeg", 30, 20)));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "writeImage");
  ASSERT_TRUE(calls[0].arguments.isBytes());
  EXPECT_EQ(clipboardImage(calls[0].arguments.asBytes()).name, "clipboard.png");

  answerWith([](const MethodCall&, const MethodReply& reply) {
    reply.error("CLIPBOARD_IMAGE", "Image clipboard operation failed");
  });
  const Failure failure = failureOf(images.write(png));
  EXPECT_EQ(failure.kind(), FailureKind::Channel);
  EXPECT_EQ(failure.code(), "CLIPBOARD_IMAGE");
}

TEST_F(ClipboardChannelTest, MissingHandlerIsAnEmptyClipboardOnlyForDocuments) {
  EXPECT_FALSE(blockOn(documents.read()));
  const Failure failure = failureOf(images.read());
  EXPECT_EQ(failure.kind(), FailureKind::Channel);
  EXPECT_EQ(failure.code(), MethodResult::noHandlerCode);
}

TEST_F(ClipboardChannelTest, ReadsDocumentsAndPassesOnForeignHtml) {
  const std::string html = documentHtml({ValueMap{{"type", "text"}, {"text", "hi"}},
                                         ValueMap{{"type", "image"}, {"hash", sha256Hex(png)}}},
                                        {{sha256Hex(png), base64Encode(png)}});
  answerWith([&](const MethodCall&, const MethodReply& reply) { reply.success(html); });
  const auto document = blockOn(documents.read());
  ASSERT_TRUE(document);
  EXPECT_EQ(document->blocks.size(), 2u);
  EXPECT_EQ(document->images.size(), 1u);
  EXPECT_EQ(calls.at(0).method, "readDocument");

  answerWith([](const MethodCall&, const MethodReply& reply) { reply.success("<p>other</p>"); });
  EXPECT_FALSE(blockOn(documents.read()));

  answerWith([](const MethodCall&, const MethodReply& reply) {
    reply.error("CLIPBOARD_IMAGE", "Image clipboard operation failed");
  });
  EXPECT_EQ(failureOf(documents.read()).kind(), FailureKind::Channel);
}

TEST_F(ClipboardChannelTest, WritesDocumentsWithPicturesThroughTheHostOnly) {
  const ValueList textOnly = {ValueMap{{"type", "text"}, {"text", "a"}},
                              ValueMap{{"type", "text"}, {"text", "b"}}};
  EXPECT_TRUE(blockOn(documents.write(textOnly, {})));
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(plainTexts, (std::vector<std::string>{"ab"}));

  const ValueList withPicture = {ValueMap{{"type", "text"}, {"text", "see "}},
                                 ValueMap{{"type", "image"}, {"hash", sha256Hex(png)}}};
  const ValueMap blobs{{sha256Hex(png), base64Encode(png)}};
  plainTexts.clear();
  answerWith([](const MethodCall&, const MethodReply& reply) { reply.success(true); });
  EXPECT_TRUE(blockOn(documents.write(withPicture, blobs)));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "writeDocument");
  EXPECT_EQ(calls[0].arguments,
            Value(ValueMap{{"text", "see "}, {"html", documentHtml(withPicture, blobs)}}));
  EXPECT_TRUE(plainTexts.empty());

  // A host that could not offer both forms leaves at least the text on the clipboard.
  for (const Value& answer : {Value(false), Value()}) {
    answerWith([answer](const MethodCall&, const MethodReply& reply) { reply.success(answer); });
    plainTexts.clear();
    EXPECT_FALSE(blockOn(documents.write(withPicture, blobs)));
    EXPECT_EQ(plainTexts, (std::vector<std::string>{"see "}));
  }

  // A document that cannot be built writes nothing at all.
  calls.clear();
  plainTexts.clear();
  EXPECT_EQ(failureOf(documents.write(withPicture, {})).message(), "Missing image");
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(plainTexts.empty());
}

TEST_F(ClipboardChannelTest, CallsAreGivenUpAfterTwentySeconds) {
  std::vector<MethodReply> pending;  // kept, so the host never answers
  host.setMethodCallHandler([&](MethodCall, MethodReply reply) { pending.push_back(reply); });
  std::optional<Failure> failure;
  auto run = [&]() -> Task<void> {
    try {
      co_await documents.read();
    } catch (const Failure& f) {
      failure = f;
    }
  };
  detach(run());
  FakeClock::drainMainContext();
  clock.advance(19'999ms);
  EXPECT_FALSE(failure);
  clock.advance(1ms);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind(), FailureKind::Timeout);
  // The host's late answer still arrives and is dropped.
  pending.clear();
  FakeClock::drainMainContext();
}

}  // namespace
}  // namespace pelmora
