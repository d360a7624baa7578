// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures and documents between the application side and other X clients, through the host's
// real clipboard channel on the real CLIPBOARD selection. Other clients are played by xclip.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/models/base64.h"
#include "app/models/ids.h"
#include "app/services/clipboard_document.h"
#include "app/services/clipboard_exchange.h"
#include "app/services/document_clipboard.h"
#include "app/services/image_clipboard.h"
#include "app/services/image_decoder.h"
#include "host/clipboard_channel.h"
#include "tests/services/test_pictures.h"
#include "tests/support/gui_test_support.h"
#include "toolkit/binary_messenger.h"
#include "toolkit/glib_handles.h"
#include "toolkit/method_channel.h"
#include "toolkit/task.h"

namespace pelmora {
namespace {

using Subprocess = ObjectPtr<GSubprocess>;

std::string errorText(GError* error) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

// Runs xclip to completion and gives its standard output. The main loop keeps running meanwhile,
// because this process may be the clipboard's owner that xclip asks.
std::string xclip(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv = {"xclip", "-selection", "clipboard"};
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  GError* error = nullptr;
  Subprocess process(g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error));
  if (!process) {
    ADD_FAILURE() << errorText(error);
    return {};
  }
  struct Outcome {
    bool done = false;
    GBytes* out = nullptr;
  } outcome;
  g_subprocess_communicate_async(
      process.get(), nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* o = static_cast<Outcome*>(data);
        g_subprocess_communicate_finish(G_SUBPROCESS(source), result, &o->out, nullptr, nullptr);
        o->done = true;
      },
      &outcome);
  while (!outcome.done) g_main_context_iteration(nullptr, TRUE);
  const BytesPtr owned(outcome.out);
  gsize size = 0;
  const auto* data =
      outcome.out ? static_cast<const char*>(g_bytes_get_data(outcome.out, &size)) : "";
  return std::string(data, size);
}

Bytes bytesOf(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// Another client that owns the clipboard with one target until it is destroyed.
class ForeignOwner {
 public:
  ForeignOwner(const std::filesystem::path& file, const std::string& target) {
    const char* argv[] = {"xclip",        "-quiet", "-selection", "clipboard", "-t",
                          target.c_str(), "-i",     file.c_str(), nullptr};
    GError* error = nullptr;
    _process.reset(g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDERR_SILENCE, &error));
    if (!_process) {
      ADD_FAILURE() << errorText(error);
      return;
    }
    // xclip takes the selection asynchronously: wait until it offers the target.
    for (int i = 0; i < 250; ++i) {
      if (xclip({"-t", "TARGETS", "-o"}).find(target + "\n") != std::string::npos) return;
      g_usleep(20'000);
    }
    ADD_FAILURE() << "xclip never offered " << target;
  }
  ~ForeignOwner() {
    if (_process) {
      g_subprocess_force_exit(_process.get());
      g_subprocess_wait(_process.get(), nullptr, nullptr);
    }
  }
  ForeignOwner(const ForeignOwner&) = delete;
  ForeignOwner& operator=(const ForeignOwner&) = delete;

 private:
  Subprocess _process;
};

class ClipboardEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto [host, app] = BinaryMessenger::createPair();
    _hostEnd = std::move(host);
    _appEnd = std::move(app);
    _host = std::make_unique<ClipboardChannel>(*_hostEnd);
    _channel = std::make_unique<MethodChannel>(*_appEnd, kImageClipboardChannel);
    char pattern[] = "/tmp/clipboard-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    _dir = pattern;
    // Nothing from an earlier test may still be on offer while xclip takes over.
    emptyClipboard();
  }
  void TearDown() override {
    _channel.reset();
    _host.reset();
    std::filesystem::remove_all(_dir);
  }

  std::filesystem::path file(const std::string& name, const std::string& content) {
    const auto path = _dir / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // Takes the clipboard and lets it go, so that nobody owns it.
  static void emptyClipboard() {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, "x", 1);
    gtk_clipboard_clear(clipboard);
    testing::settle();
  }

  ImageClipboard images() const { return ImageClipboard(*_channel); }
  DocumentClipboard documents() {
    return DocumentClipboard(*_channel, [this](const std::string& text) { _plainText = text; });
  }

  std::unique_ptr<BinaryMessenger> _hostEnd;
  std::unique_ptr<BinaryMessenger> _appEnd;
  std::unique_ptr<ClipboardChannel> _host;
  std::unique_ptr<MethodChannel> _channel;
  std::filesystem::path _dir;
  std::optional<std::string> _plainText;
};

TEST_F(ClipboardEndToEndTest, CopiedPictureReachesOtherProgramsAsPng) {
  const Bytes jpeg = testing::encodedPicture("jpeg", 240, 90, 0x20a040);
  blockOn(images().write(jpeg));

  EXPECT_NE(xclip({"-t", "TARGETS", "-o"}).find("image/png\n"), std::string::npos);
  const Bytes png = bytesOf(xclip({"-t", "image/png", "-o"}));
  ASSERT_EQ(ImageDecoder::detectFormat(png), ImageFormat::Png);
  const ImageSize size = ImageDecoder::headerSize(png, ImageFormat::Png);
  EXPECT_EQ(size.width, 240);
  EXPECT_EQ(size.height, 90);
}

TEST_F(ClipboardEndToEndTest, PastesThePictureAnotherProgramCopied) {
  const Bytes png = testing::encodedPicture("png", 64, 48);
  ForeignOwner owner(file("picture.png", std::string(png.begin(), png.end())), "image/png");

  const std::optional<JournalImage> image = blockOn(images().read());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->name, "clipboard.png");
  EXPECT_EQ(image->mime, "image/png");
  EXPECT_EQ(image->hash, sha256Hex(png));
  EXPECT_EQ(base64Decode(image->base64), png);
}

TEST_F(ClipboardEndToEndTest, CopiedDocumentOffersHtmlAndPlainText) {
  const Bytes png = testing::encodedPicture("png", 30, 20);
  const std::string hash = sha256Hex(png);
  const ValueList blocks = {ValueMap{{"type", "text"}, {"text", "Before <b> & \"after\"\n"}},
                            ValueMap{{"type", "image"}, {"hash", hash}},
                            ValueMap{{"type", "text"}, {"text", "Ende"}}};
  const ValueMap blobs = {{hash, base64Encode(png)}};

  EXPECT_TRUE(blockOn(documents().write(blocks, blobs)));
  EXPECT_FALSE(_plainText) << "the host took both forms";
  EXPECT_EQ(xclip({"-t", "text/html", "-o"}), documentHtml(blocks, blobs));
  EXPECT_EQ(xclip({"-t", "UTF8_STRING", "-o"}), "Before <b> & \"after\"\nEnde");

  // Pasting it back through the host gives the same blocks and the picture.
  const auto document = blockOn(documents().read());
  ASSERT_TRUE(document);
  ASSERT_EQ(document->images.size(), 1u);
  EXPECT_EQ(document->images[0].hash, hash);
  EXPECT_EQ(document->blocks, blocks);
}

TEST_F(ClipboardEndToEndTest, PastesTheDocumentHtmlAnotherProgramHolds) {
  const Bytes gif = testing::tinyGif();
  const std::string hash = sha256Hex(gif);
  const ValueList blocks = {ValueMap{{"type", "image"}, {"hash", hash}},
                            ValueMap{{"type", "text"}, {"text", "caption"}}};
  const std::string html = documentHtml(blocks, {{hash, base64Encode(gif)}});
  ForeignOwner owner(file("document.html", html), "text/html");

  const auto document = blockOn(documents().read());
  ASSERT_TRUE(document);
  EXPECT_EQ(document->blocks, blocks);
  ASSERT_EQ(document->images.size(), 1u);
  EXPECT_EQ(document->images[0].name, "clipboard.gif");
  EXPECT_EQ(base64Decode(document->images[0].base64), gif);
}

TEST_F(ClipboardEndToEndTest, ForeignHtmlAndAnEmptyClipboardGiveNothing) {
  {
    ForeignOwner owner(file("page.html", "<p>From a <b>browser</b></p>"), "text/html");
    EXPECT_FALSE(blockOn(documents().read()));
    EXPECT_FALSE(blockOn(images().read()));
  }
  emptyClipboard();
  EXPECT_FALSE(blockOn(documents().read()));
  EXPECT_FALSE(blockOn(images().read()));
}

}  // namespace
}  // namespace pelmora
