// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <glib-object.h>
#include <glib.h>

#include <memory>

namespace pelmora {

// Owning handles for GLib and GObject resources, shared by the host and the application logic.
// Each deleter is the library's own release function, so a handle can be filled straight from a C
// call that hands over ownership: `ObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new(...));`.
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GKeyFileFree {
  void operator()(GKeyFile* keyFile) const { g_key_file_free(keyFile); }
};
struct GCharFree {
  void operator()(gchar* text) const { g_free(text); }
};
struct GBytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};

template <class T>
using ObjectPtr = std::unique_ptr<T, GObjectUnref>;
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using KeyFilePtr = std::unique_ptr<GKeyFile, GKeyFileFree>;
using CharPtr = std::unique_ptr<gchar, GCharFree>;
using BytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

// Adopts a GError out-parameter: `ErrorSlot slot; call(..., slot.out()); if (slot) ...`.
class ErrorSlot {
 public:
  ErrorSlot() = default;
  ~ErrorSlot() {
    if (_raw) g_error_free(_raw);
  }
  ErrorSlot(const ErrorSlot&) = delete;
  ErrorSlot& operator=(const ErrorSlot&) = delete;

  GError** out() { return &_raw; }
  explicit operator bool() const { return _raw != nullptr; }
  const char* message() const { return _raw ? _raw->message : ""; }
  const GError* get() const { return _raw; }

 private:
  GError* _raw = nullptr;
};

}  // namespace pelmora
