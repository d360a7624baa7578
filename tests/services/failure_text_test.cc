// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/failure_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

#include "app/services/local_store.h"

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

// Windows show a stored failure text in their language: the kind and the message are keys of the
// catalogues; a path, the operating system's error and anything unknown stay as they were.
TEST(FailureTextTest, AWindowShowsTheStoredTextInItsLanguage) {
  struct Case {
    const char* language;
    std::string stored;
    std::string shown;
  };
  const Case cases[] = {
      {"de", "Format: Invalid JSON", "Format: Ungültiges JSON"},
      {"de", "File system: Cannot create file (/data/pelmora/x.tmp: Read-only file system)",
       "Dateisystem: Datei kann nicht erstellt werden (/data/pelmora/x.tmp: Read-only file "
       "system)"},
      {"fr", workspaceFailureMessage(Failure::state(FileLocalStore::changedElsewhere)),
       "État: Les données locales ont été modifiées dans une autre fenêtre. Rouvrez pelmora "
       "avant d’enregistrer."},
      {"ja", "Time-out: Shared folder did not respond within 30 seconds",
       "タイムアウト: 共有フォルダーが 30 秒以内に応答しませんでした"},
      {"pl", workspaceFailureMessage(std::make_exception_ptr(42)),
       "Błąd wewnętrzny: Nieznany błąd"},
      {"de", "Internal error: boom", "Interner Fehler: boom"},
      {"en", "Format: Invalid JSON", "Format: Invalid JSON"},
      // Not translated, or not a failure text at all: shown as stored.
      {"de", "Format: A message from a newer version", "Format: A message from a newer version"},
      {"de", "WebDAV [keychain.unavailable]", "WebDAV [keychain.unavailable]"},
      {"de", "Formatting: Invalid JSON", "Formatting: Invalid JSON"},
      {"de", "Invalid JSON", "Invalid JSON"},
      {"de", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(workspaceFailureText(c.language, c.stored), c.shown);
  }
}

}  // namespace
}  // namespace pelmora
