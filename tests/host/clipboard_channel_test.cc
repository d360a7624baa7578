// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/clipboard_channel.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/gui_test_support.h"
#include "toolkit/binary_messenger.h"
#include "toolkit/glib_handles.h"
#include "toolkit/method_channel.h"
#include "toolkit/task.h"

namespace pelmora {
namespace {

const Bytes kPng = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A,
                    0,    0,    0,    13,   'I',  'H',  'D',  'R'};
const Bytes kJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1};

// Runs another X client to completion while this process keeps serving the clipboard.
std::string runClient(const std::vector<const char*>& argv) {
  std::vector<const char*> args(argv);
  args.push_back(nullptr);
  ErrorSlot error;
  ObjectPtr<GSubprocess> process(
      g_subprocess_newv(args.data(), G_SUBPROCESS_FLAGS_STDOUT_PIPE, error.out()));
  if (!process) {
    ADD_FAILURE() << error.message();
    return {};
  }
  bool done = false;
  GBytes* out = nullptr;
  struct Wait {
    bool* done;
    GBytes** out;
  } wait{&done, &out};
  g_subprocess_communicate_async(
      process.get(), nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* w = static_cast<Wait*>(data);
        g_subprocess_communicate_finish(G_SUBPROCESS(source), result, w->out, nullptr, nullptr);
        *w->done = true;
      },
      &wait);
  while (!done) g_main_context_iteration(nullptr, TRUE);
  BytesPtr owned(out);
  gsize size = 0;
  const auto* data = out ? static_cast<const char*>(g_bytes_get_data(out, &size)) : "";
  return std::string(data, size);
}

// Another X client that owns the clipboard with one target until the test ends.
class ForeignOwner {
 public:
  ForeignOwner(const std::string& file, const char* target) {
    const char* argv[] = {"xclip", "-quiet", "-selection", "clipboard", "-t",
                          target,  "-i",     file.c_str(), nullptr};
    ErrorSlot error;
    _process.reset(g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDERR_SILENCE, error.out()));
    EXPECT_TRUE(_process) << error.message();
  }
  ~ForeignOwner() {
    if (_process) {
      g_subprocess_force_exit(_process.get());
      g_subprocess_wait(_process.get(), nullptr, nullptr);
    }
  }

 private:
  ObjectPtr<GSubprocess> _process;
};

class ClipboardChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto [host, app] = BinaryMessenger::createPair();
    _hostEnd = std::move(host);
    _appEnd = std::move(app);
    _clipboardChannel = std::make_unique<ClipboardChannel>(*_hostEnd);
    _app = std::make_unique<MethodChannel>(*_appEnd, ClipboardChannel::channelName);
    char tmpl[] = "/tmp/clipboard-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    _dir = tmpl;
  }
  void TearDown() override {
    _app.reset();
    _clipboardChannel.reset();
    std::filesystem::remove_all(_dir);
  }

  MethodResult call(const std::string& method, Value arguments = {}) {
    return blockOn(_app->call(method, std::move(arguments)));
  }
  void expectClipboardError(const MethodResult& result) {
    ASSERT_EQ(result.kind(), MethodResult::Kind::Error);
    EXPECT_EQ(result.error().code, "CLIPBOARD_IMAGE");
    EXPECT_EQ(result.error().message, "Image clipboard operation failed");
  }
  std::string file(const std::string& name, const std::string& bytes) {
    const auto path = (_dir / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Empties the clipboard by owning it and letting go.
  void clearClipboard() {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, "x", 1);
    gtk_clipboard_clear(clipboard);
    testing::settle();
  }

  std::unique_ptr<BinaryMessenger> _hostEnd;
  std::unique_ptr<BinaryMessenger> _appEnd;
  std::unique_ptr<ClipboardChannel> _clipboardChannel;
  std::unique_ptr<MethodChannel> _app;
  std::filesystem::path _dir;
};

TEST_F(ClipboardChannelTest, ImageRoundTripAndWhatOtherClientsSee) {
  ASSERT_TRUE(call("writeImage", kPng).isSuccess());
  EXPECT_EQ(call("readImage").value(), Value(kPng));

  const std::string targets =
      runClient({"xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"});
  EXPECT_NE(targets.find("image/png"), std::string::npos) << targets;
  const std::string bytes =
      runClient({"xclip", "-o", "-selection", "clipboard", "-t", "image/png"});
  EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), kPng);
}

TEST_F(ClipboardChannelTest, DocumentRoundTripAndWhatOtherClientsSee) {
  const std::string html = "<p>Gr\u00fc\u00dfe <b>bold</b></p>";
  const std::string text = "Gr\u00fc\u00dfe bold";
  const auto written = call("writeDocument", ValueMap{{"text", text}, {"html", html}});
  ASSERT_TRUE(written.isSuccess());
  EXPECT_EQ(written.value(), Value(true));
  EXPECT_EQ(call("readDocument").value(), Value(html));

  const std::string targets =
      runClient({"xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"});
  for (const char* target :
       {"text/html", "UTF8_STRING", "text/plain;charset=utf-8", "text/plain"}) {
    EXPECT_NE(targets.find(std::string(target) + "\n"), std::string::npos) << target;
  }
  EXPECT_EQ(runClient({"xclip", "-o", "-selection", "clipboard", "-t", "text/html"}), html);
  EXPECT_EQ(runClient({"xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"}), text);
  EXPECT_EQ(runClient({"xclip", "-o", "-selection", "clipboard", "-t", "text/plain;charset=utf-8"}),
            text);
}

TEST_F(ClipboardChannelTest, ReadsJpegFromAnotherClient) {
  ForeignOwner owner(file("photo.jpg", std::string(kJpeg.begin(), kJpeg.end())), "image/jpeg");
  // xclip takes the selection asynchronously; wait until it offers the image.
  for (int i = 0; i < 100; ++i) {
    if (runClient({"xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"}).find("image/jpeg") !=
        std::string::npos) {
      break;
    }
    g_usleep(20000);
  }
  EXPECT_EQ(call("readImage").value(), Value(kJpeg));
}

TEST_F(ClipboardChannelTest, PrefersPngOverWebp) {
  // This process offers both formats with different bytes, as a browser copying an image might.
  static const GtkTargetEntry targets[] = {{const_cast<gchar*>("image/webp"), 0, 0},
                                           {const_cast<gchar*>("image/png"), 0, 1}};
  ASSERT_TRUE(gtk_clipboard_set_with_data(
      gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), targets, 2,
      [](GtkClipboard*, GtkSelectionData* data, guint info, gpointer) {
        const Bytes& bytes = info == 1 ? kPng : kJpeg;
        gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, bytes.data(),
                               static_cast<gint>(bytes.size()));
      },
      nullptr, nullptr));
  EXPECT_EQ(call("readImage").value(), Value(kPng));
}

TEST_F(ClipboardChannelTest, EmptyClipboardGivesNull) {
  clearClipboard();
  const auto image = call("readImage");
  ASSERT_TRUE(image.isSuccess());
  EXPECT_TRUE(image.value().isNull());
  const auto document = call("readDocument");
  ASSERT_TRUE(document.isSuccess());
  EXPECT_TRUE(document.value().isNull());
}

TEST_F(ClipboardChannelTest, ExactlyTheSignatureIsAnImage) {
  const Bytes signature(kPng.begin(), kPng.begin() + 8);
  EXPECT_TRUE(call("writeImage", signature).isSuccess());
  EXPECT_EQ(call("readImage").value(), Value(signature));
}

TEST_F(ClipboardChannelTest, BadArgumentsGiveTheOneErrorAndKeepTheClipboard) {
  ASSERT_TRUE(call("writeImage", kPng).isSuccess());
  Bytes tooLarge(ClipboardChannel::maxImageBytes + 1, 0);
  std::copy(kPng.begin(), kPng.end(), tooLarge.begin());
  const std::string hugeText(ClipboardChannel::maxDocumentBytes + 1, 'a');
  struct Case {
    const char* name;
    const char* method;
    Value arguments;
  };
  const Case cases[] = {
      {"image: no arguments", "writeImage", {}},
      {"image: a string", "writeImage", "PNG"},
      {"image: seven bytes", "writeImage", Bytes(kPng.begin(), kPng.begin() + 7)},
      {"image: JPEG", "writeImage", kJpeg},
      {"image: over 8 MiB", "writeImage", tooLarge},
      {"document: not a map", "writeDocument", "html"},
      {"document: html missing", "writeDocument", ValueMap{{"text", "t"}}},
      {"document: text not a string", "writeDocument", ValueMap{{"text", 1}, {"html", "h"}}},
      {"document: html over 32 MiB", "writeDocument", ValueMap{{"text", "t"}, {"html", hugeText}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectClipboardError(call(c.method, c.arguments));
  }
  EXPECT_EQ(call("readImage").value(), Value(kPng));
}

TEST_F(ClipboardChannelTest, HtmlThatIsNotUtf8GivesTheOneError) {
  ForeignOwner owner(file("bad.html", "<p>\xff\xfe</p>"), "text/html");
  for (int i = 0; i < 100; ++i) {
    if (runClient({"xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"}).find("text/html") !=
        std::string::npos) {
      break;
    }
    g_usleep(20000);
  }
  expectClipboardError(call("readDocument"));
}

TEST_F(ClipboardChannelTest, UnknownMethodIsNotImplemented) {
  EXPECT_EQ(call("readSound").kind(), MethodResult::Kind::NotImplemented);
}

}  // namespace
}  // namespace pelmora
