// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <glib-object.h>
#include <glib.h>

#include <memory>

namespace pelmora {

// Owning handles for the GLib resources the host holds. Each deleter is the library's own release
// function, so a handle can be filled straight from a C call that hands over ownership.
struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
struct GKeyFileFree {
  void operator()(GKeyFile* k) const { g_key_file_free(k); }
};
struct GCharFree {
  void operator()(gchar* s) const { g_free(s); }
};
struct GBytesUnref {
  void operator()(GBytes* b) const { g_bytes_unref(b); }
};
struct GObjectUnref {
  void operator()(gpointer o) const { g_object_unref(o); }
};

using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using KeyFilePtr = std::unique_ptr<GKeyFile, GKeyFileFree>;
using CharPtr = std::unique_ptr<gchar, GCharFree>;
using BytesPtr = std::unique_ptr<GBytes, GBytesUnref>;
template <class T>
using ObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Adopts a GError out-parameter: `ErrorSlot slot; call(..., slot.out()); if (slot) ...`.
class ErrorSlot {
 public:
  GError** out() { return &_raw; }
  explicit operator bool() const { return _raw != nullptr; }
  const char* message() const { return _raw ? _raw->message : ""; }
  const GError* get() const { return _raw; }
  ~ErrorSlot() {
    if (_raw) g_error_free(_raw);
  }
  ErrorSlot() = default;
  ErrorSlot(const ErrorSlot&) = delete;
  ErrorSlot& operator=(const ErrorSlot&) = delete;

 private:
  GError* _raw = nullptr;
};

}  // namespace pelmora
