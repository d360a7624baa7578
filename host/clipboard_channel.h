// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <optional>
#include <string>

#include "toolkit/method_channel.h"

namespace pelmora {

// The host end of "app.tarvo.pelmora/image_clipboard": PNG images and HTML documents on the
// desktop's CLIPBOARD selection, which the toolkit's text clipboard cannot carry.
//
// Methods "readImage", "writeImage", "readDocument" and "writeDocument"; every failure is answered
// with the error errorCode / errorMessage, other methods with not-implemented. Reads answer later,
// from GTK's clipboard callbacks, and each in-flight read carries its own reply, so destroying the
// channel while reads are pending is safe. Contents the host writes are owned by the clipboard
// until it is taken over and are offered to clipboard managers for storing. The messenger must
// outlive the object. GTK main thread.
class ClipboardChannel {
 public:
  explicit ClipboardChannel(BinaryMessenger& messenger, GdkDisplay* display = nullptr);
  ~ClipboardChannel();
  ClipboardChannel(const ClipboardChannel&) = delete;
  ClipboardChannel& operator=(const ClipboardChannel&) = delete;

  static constexpr const char* channelName = "app.tarvo.pelmora/image_clipboard";
  static constexpr const char* errorCode = "CLIPBOARD_IMAGE";
  static constexpr const char* errorMessage = "Image clipboard operation failed";
  static constexpr std::size_t maxImageBytes = 8388608;
  static constexpr std::size_t minImageBytes = 8;
  static constexpr std::size_t maxDocumentBytes = 33554432;

  // The image target to read among the offered ones, in order of preference; nullopt when none.
  static std::optional<std::string> preferredImageTarget(GdkAtom* targets, int count);
  // Whether `bytes` may be written as an image: a PNG signature and a size within the limits.
  static bool acceptableImage(const Bytes& bytes);

 private:
  void _handle(const MethodCall& call, const MethodReply& reply);
  void _readImage(const MethodReply& reply);
  void _writeImage(const Value& arguments, const MethodReply& reply);
  void _readDocument(const MethodReply& reply);
  void _writeDocument(const Value& arguments, const MethodReply& reply);

  GtkClipboard* _clipboard;
  MethodChannel _channel;
};

}  // namespace pelmora
