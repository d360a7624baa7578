// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "app/services/diary_session.h"
#include "toolkit/task.h"
#include "toolkit/value.h"

namespace pelmora {

// A decrypted diary: its key, its entry data exactly as sealed and its attachment blobs (hash to
// base64 text). The holder wipes `session` when it lets go of the diary.
struct OpenDiary {
  DiarySession session;
  ValueMap data;
  ValueMap blobs;
};

// Creates diary keys and seals and opens the diary envelope: AES-256-GCM under a key derived
// with PBKDF2-HMAC-SHA256 from the user's password, bound to the diary entry's id through the
// associated data. The asynchronous operations run their work on a fresh worker thread and are
// started and awaited on the main thread; sessions are passed in as explicit copies
// (`session.copy()`), which the worker wipes, on failure too. Passwords the operations receive
// are wiped once the key is derived. Failures are format Failures with the fixed messages below,
// "Invalid key input" for a password or salt the derivation refuses, and a crypto Failure when
// the authentication of the ciphertext fails (wrong password or a changed envelope). No failure
// text carries key bytes or passwords.
class DiaryCrypto {
 public:
  // Associated data of every envelope: this label followed directly by the entry id.
  static constexpr std::string_view associatedDataLabel = "pelmora-diary-v1:";
  static constexpr int iterations = 600'000;
  static constexpr std::size_t saltBytes = 16;
  static constexpr std::size_t nonceBytes = 12;
  static constexpr std::size_t tagBytes = 16;
  static constexpr std::size_t maxPlaintextBytes = 16'777'216;
  static constexpr std::size_t minPasswordCodePoints = 12;
  static constexpr std::size_t maxPasswordCodePoints = 1024;
  static constexpr std::size_t maxPasswordUtf16Units = 4096;

  // A new session with a fresh random salt. "Password length" unless the password has 12 to
  // 1024 code points; "Invalid key input" when it is not valid UTF-8.
  static Task<DiarySession> create(std::string password, std::string entryId);

  // Checks the envelope ("Unsupported diary encryption"), the password and salt ("Invalid key
  // input") and the sizes of nonce, tag and ciphertext ("Invalid diary envelope") before the
  // costly derivation, then derives the key and opens the envelope as openWithSession does.
  static Task<OpenDiary> open(std::string password, Value envelope);

  // Opens `envelope` with `session` (a copy, consumed): "Unsupported diary encryption", "Diary
  // key mismatch", "Invalid diary envelope", the authentication failure, "Expected a JSON
  // object", the entry checks' failures, "Incomplete private attachment", "Attachment exceeds
  // 8 MiB", "Attachment checksum mismatch", in this order.
  static Task<OpenDiary> openWithSession(DiarySession session, Value envelope);

  // The same for an envelope that the caller keeps (a stored diary is many megabytes): the worker
  // reads it where it is, so nobody may change it meanwhile.
  static Task<OpenDiary> open(std::string password, std::shared_ptr<const Value> envelope);
  static Task<OpenDiary> openWithSession(DiarySession session,
                                         std::shared_ptr<const Value> envelope);

  // A new envelope for `data` and `blobs` under `session` (a copy, consumed) with a fresh
  // nonce; "Diary too large" when the plaintext exceeds maxPlaintextBytes.
  static Task<ValueMap> seal(DiarySession session, ValueMap data, ValueMap blobs);

  // The blocking steps the operations above run on their worker, for benchmarks and fuzzing:
  // same contracts, any thread but the main loop's. `password` is not wiped by these.
  static DiarySession deriveSession(std::string_view password, std::string salt,
                                    std::string entryId);
  static void checkBeforeDerivation(std::string_view password, const Value& envelope);
  static OpenDiary openBlocking(DiarySession session, const Value& envelope);
  static ValueMap sealBlocking(const DiarySession& session, ValueMap data, ValueMap blobs);
};

}  // namespace pelmora
