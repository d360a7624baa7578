// SPDX-License-Identifier: GPL-3.0-or-later
// Opening an untrusted diary envelope. The first byte picks the path:
//   even  the input is the envelope's JSON text: the checks before the key derivation, then
//         opening with a session of the test password (the salt and entry id below, so that
//         inputs can get past the key match);
//   odd   the rest is sealed as plaintext under that session and opened again, which drives the
//         checks of the decrypted content (shape, entry checks, attachment blobs).
// The derivation runs once; 600,000 rounds per input would leave nothing to fuzz.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/models/json.h"
#include "app/services/diary_crypto.h"
#include "toolkit/failure.h"

namespace {

constexpr std::string_view testPassword = "fuzzing password";
constexpr std::string_view salt = "AAECAwQFBgcICQoLDA0ODw==";
constexpr std::string_view entryId = "0123456789abcdef0123456789abcdef";

const pelmora::DiarySession& session() {
  static const pelmora::DiarySession derived =
      pelmora::DiaryCrypto::deriveSession(testPassword, std::string(salt), std::string(entryId));
  return derived;
}

void openEnvelopeText(std::string_view text) {
  const pelmora::Value envelope = pelmora::parseJson(text);
  pelmora::DiaryCrypto::checkBeforeDerivation(testPassword, envelope);
  pelmora::DiaryCrypto::openBlocking(session().copy(), envelope);
}

void sealAndOpen(std::string_view text) {
  const pelmora::Value content = pelmora::parseJson(text);
  const pelmora::Value* data = content.get("data");
  const pelmora::Value* blobs = content.get("blobs");
  if (!data || !data->isMap() || !blobs || !blobs->isMap()) return;
  const pelmora::ValueMap envelope =
      pelmora::DiaryCrypto::sealBlocking(session(), data->asMap(), blobs->asMap());
  pelmora::DiaryCrypto::openBlocking(session().copy(), envelope);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(bytes) + 1, size - 1);
  try {
    if (bytes[0] % 2 == 0) {
      openEnvelopeText(text);
    } else {
      sealAndOpen(text);
    }
  } catch (const pelmora::Failure&) {
    // Every refusal is a Failure with a fixed message; anything else is a finding.
  }
  return 0;
}
