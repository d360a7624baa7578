// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/failure_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

namespace pelmora {
namespace {

TEST(FailureTextTest, EveryKindReadsKindColonMessage) {
  struct Case {
    Failure failure;
    std::string text;
  };
  const Case cases[] = {
      {Failure::format("Invalid revision"), "Format: Invalid revision"},
      {Failure::state("Local data changed in another window. Reopen pelmora before saving."),
       "State: Local data changed in another window. Reopen pelmora before saving."},
      {Failure::timeout("Operation timed out"), "Time-out: Operation timed out"},
      {Failure::crypto("Decryption failed"), "Crypto: Decryption failed"},
      {Failure::channel("no-handler", "No handler"), "Channel: No handler"},
      // The WebDAV text is its own form, which the sync status recognises by its start.
      {Failure::webDav("keychain.unavailable"), "WebDAV [keychain.unavailable]"},
      {Failure::fileSystem("Folder unavailable"), "File system: Folder unavailable"},
      {Failure::fileSystem("Cannot create file", "/data/pelmora/x.tmp", EROFS),
       "File system: Cannot create file (/data/pelmora/x.tmp: Read-only file system)"},
      {Failure::fileSystem("Cannot write file", "/data/w.json"),
       "File system: Cannot write file (/data/w.json)"},
      {Failure::fileSystem("Cannot flush", {}, EIO),
       "File system: Cannot flush (Input/output error)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(workspaceFailureMessage(c.failure), c.text);
    EXPECT_EQ(workspaceFailureMessage(std::make_exception_ptr(c.failure)), c.text);
  }
}

TEST(FailureTextTest, OtherExceptionsAreInternalErrors) {
  EXPECT_EQ(workspaceFailureMessage(std::make_exception_ptr(std::runtime_error("boom"))),
            "Internal error: boom");
  EXPECT_EQ(workspaceFailureMessage(std::make_exception_ptr(42)),
            "Internal error: Unknown failure");
}

}  // namespace
}  // namespace pelmora
