// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/diary_crypto.h"

#include <glib.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/models/attachments.h"
#include "app/models/base64.h"
#include "app/models/entry_validation.h"
#include "app/models/ids.h"
#include "app/models/json.h"
#include "toolkit/failure.h"
#include "toolkit/worker.h"

namespace pelmora {
namespace {

constexpr std::string_view algorithmName = "AES-256-GCM";
constexpr std::string_view kdfName = "PBKDF2-HMAC-SHA256";
constexpr std::string_view placeholderTime = "2000-01-01T00:00:00Z";

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* ctx) const noexcept { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// A password held on the heap, so that handing it to the worker moves a pointer instead of
// copying characters; wiped when dropped, on every path.
struct SecretWipe {
  void operator()(std::string* secret) const noexcept {
    wipeSecret(*secret);
    delete secret;
  }
};
using Secret = std::unique_ptr<std::string, SecretWipe>;

Secret takeSecret(std::string& password) {
  Secret secret(new std::string(std::move(password)));
  wipeSecret(password);
  return secret;
}

struct PasswordLength {
  std::size_t codePoints = 0;
  std::size_t utf16Units = 0;
};

PasswordLength measurePassword(std::string_view password) {
  if (!g_utf8_validate(password.data(), static_cast<gssize>(password.size()), nullptr))
    throw Failure::format("Invalid key input");
  PasswordLength length;
  for (const char c : password) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) == 0x80) continue;
    ++length.codePoints;
    length.utf16Units += byte >= 0xF0 ? 2 : 1;
  }
  return length;
}

void checkKeyInput(std::string_view password) {
  if (measurePassword(password).utf16Units > DiaryCrypto::maxPasswordUtf16Units)
    throw Failure::format("Invalid key input");
}

Bytes decodeSalt(std::string_view salt) {
  Bytes bytes;
  try {
    bytes = base64Decode(salt);
  } catch (const Failure&) {
    throw Failure::format("Invalid key input");
  }
  if (bytes.size() != DiaryCrypto::saltBytes) throw Failure::format("Invalid key input");
  return bytes;
}

const std::string* textMember(const ValueMap& map, std::string_view key) {
  const Value* value = map.find(key);
  return value ? value->ifString() : nullptr;
}

// The envelope check shared by both ways of opening.
const ValueMap& checkedEnvelope(const Value& envelope) {
  const ValueMap* map = envelope.ifMap();
  const auto isInt = [&](std::string_view key, std::int64_t expected) {
    const Value* value = map->find(key);
    return value && value->ifInt() && *value->ifInt() == expected;
  };
  const auto isText = [&](std::string_view key, std::string_view expected) {
    const std::string* text = textMember(*map, key);
    return text && *text == expected;
  };
  if (!map || !isInt("version", 1) || !isText("algorithm", algorithmName) ||
      !isText("kdf", kdfName) || !isInt("iterations", DiaryCrypto::iterations) ||
      !textMember(*map, "salt") || !textMember(*map, "nonce") || !textMember(*map, "ciphertext") ||
      !textMember(*map, "mac"))
    throw Failure::format("Unsupported diary encryption");
  return *map;
}

std::size_t decodedLengthOrInvalid(std::string_view text) {
  try {
    return base64DecodedLength(text);
  } catch (const Failure&) {
    throw Failure::format("Invalid diary envelope");
  }
}

// Sizes of nonce and tag, and an upper bound of the ciphertext from its text length alone: the
// (possibly 22 MB) ciphertext text is validated once, when it is decoded.
void checkPartSizes(const ValueMap& envelope) {
  constexpr std::size_t maxCiphertextText = (DiaryCrypto::maxPlaintextBytes + 2) / 3 * 4;
  if (textMember(envelope, "ciphertext")->size() > maxCiphertextText ||
      decodedLengthOrInvalid(*textMember(envelope, "nonce")) != DiaryCrypto::nonceBytes ||
      decodedLengthOrInvalid(*textMember(envelope, "mac")) != DiaryCrypto::tagBytes)
    throw Failure::format("Invalid diary envelope");
}

Bytes decodeOrInvalid(std::string_view text) {
  try {
    return base64Decode(text);
  } catch (const Failure&) {
    throw Failure::format("Invalid diary envelope");
  }
}

std::string associatedData(std::string_view entryId) {
  std::string aad(DiaryCrypto::associatedDataLabel);
  aad += entryId;
  return aad;
}

CipherContext gcmContext(const DiarySession& session, std::span<const std::uint8_t> nonce,
                         bool encrypt) {
  CipherContext ctx(EVP_CIPHER_CTX_new());
  if (!ctx) throw Failure::crypto("Cipher unavailable");
  const int ok = encrypt ? EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                                              session.key().data(), nonce.data())
                         : EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                                              session.key().data(), nonce.data());
  if (ok != 1) throw Failure::crypto("Cipher unavailable");
  const std::string aad = associatedData(session.entryId());
  int ignored = 0;
  const int aadOk = encrypt ? EVP_EncryptUpdate(ctx.get(), nullptr, &ignored,
                                                reinterpret_cast<const unsigned char*>(aad.data()),
                                                static_cast<int>(aad.size()))
                            : EVP_DecryptUpdate(ctx.get(), nullptr, &ignored,
                                                reinterpret_cast<const unsigned char*>(aad.data()),
                                                static_cast<int>(aad.size()));
  if (aadOk != 1) throw Failure::crypto("Cipher unavailable");
  return ctx;
}

// Sealing and opening stream the diary through the cipher in pieces of this size: whole AES
// blocks and whole base64 groups, small enough to stay in the cache between the steps.
constexpr std::size_t kPieceBytes = 48 * 1024;
static_assert(kPieceBytes % 48 == 0);

// A buffer that holds plaintext, its first `size` bytes wiped before it is freed.
struct WipeOnFree {
  std::size_t size = 0;
  void operator()(char* data) const noexcept {
    OPENSSL_cleanse(data, size);
    delete[] data;
  }
};
using WipedBuffer = std::unique_ptr<char[], WipeOnFree>;

WipedBuffer wipedBuffer(std::size_t size) {
  return WipedBuffer(new char[size], WipeOnFree{size});
}

// Encrypts the plaintext as it is written and encodes the ciphertext into the envelope text as
// it comes, so that neither stands whole in a buffer of its own. Past maxPlaintextBytes it only
// counts, so that the writer still reports its own failures first.
class SealingStream {
 public:
  SealingStream(EVP_CIPHER_CTX* ctx, std::string& out) : _ctx(ctx), _out(out) {}

  void put(std::string_view plaintext) {
    _total += plaintext.size();
    if (_total > DiaryCrypto::maxPlaintextBytes) return;
    while (!plaintext.empty()) {
      const std::size_t n = std::min(plaintext.size(), kPieceBytes - _filled);
      int written = 0;
      if (EVP_EncryptUpdate(_ctx, _cipher.data() + _filled, &written,
                            reinterpret_cast<const unsigned char*>(plaintext.data()),
                            static_cast<int>(n)) != 1 ||
          static_cast<std::size_t>(written) != n)
        throw Failure::crypto("Encryption failed");
      _filled += n;
      plaintext.remove_prefix(n);
      if (_filled == kPieceBytes) _encodeFilled();
    }
  }

  // The plaintext's size, "Diary too large" past the limit; encodes the last piece.
  void finish() {
    if (_total > DiaryCrypto::maxPlaintextBytes) throw Failure::format("Diary too large");
    int tail = 0;
    if (EVP_EncryptFinal_ex(_ctx, _cipher.data() + _filled, &tail) != 1 || tail != 0)
      throw Failure::crypto("Encryption failed");
    _encodeFilled();
  }

 private:
  void _encodeFilled() {
    const std::size_t at = _out.size();
    _out.resize(at + (_filled + 2) / 3 * 4);
    base64EncodeInto(std::span(_cipher.data(), _filled),
                     std::span(_out.data() + at, _out.size() - at));
    _filled = 0;
  }

  EVP_CIPHER_CTX* _ctx;
  std::string& _out;
  std::size_t _total = 0;
  std::size_t _filled = 0;
  std::array<unsigned char, kPieceBytes> _cipher{};
};

// The envelope text of the sealed plaintext {"data":<data>,"blobs":<blobs>} (written in this
// order, not sorted). The plaintext only ever stands in the writer's small buffer, wiped after.
std::string sealedText(EVP_CIPHER_CTX* ctx, const Value& data, const Value& blobs) {
  std::string text;
  // Room for the usual diary, whose text has few escapes, so that the text rarely moves.
  const std::size_t expected = std::min(canonicalSizeEstimate(data) + canonicalSizeEstimate(blobs),
                                        DiaryCrypto::maxPlaintextBytes);
  text.reserve((expected + expected / 16 + 64 + 2) / 3 * 4);
  auto stream = std::make_unique<SealingStream>(ctx, text);
  const WipedBuffer buffer = wipedBuffer(16 * 1024);
  const std::span<char> pieces(buffer.get(), buffer.get_deleter().size);
  const std::function<void(std::string_view)> sink = [&](std::string_view piece) {
    stream->put(piece);
  };
  sink("{\"data\":");
  writeCanonicalInPieces(data, pieces, sink);
  sink(",\"blobs\":");
  writeCanonicalInPieces(blobs, pieces, sink);
  sink("}");
  stream->finish();
  return text;
}

void requireValid(const DiarySession& session) {
  if (!session.valid()) throw Failure::state("Diary session already closed");
}

// The entry checks on `data` as if it were a plain note of this entry. The four keys are set for
// the check and put back afterwards, so that a diary of many megabytes is not copied for it.
void validateAsNote(ValueMap& data, const std::string& entryId) {
  const std::pair<std::string_view, Value> probe[] = {{"section", "note"},
                                                      {"id", entryId},
                                                      {"createdUtc", placeholderTime},
                                                      {"modifiedUtc", placeholderTime}};
  std::vector<std::optional<Value>> saved;
  for (const auto& [key, value] : probe) {
    Value* present = data.find(key);
    saved.push_back(present ? std::optional<Value>(std::move(*present)) : std::nullopt);
    data.set(std::string(key), value);
  }
  const auto restore = [&] {
    for (std::size_t i = 0; i < std::size(probe); ++i) {
      if (saved[i]) {
        data.set(std::string(probe[i].first), std::move(*saved[i]));
      } else {
        data.erase(probe[i].first);
      }
    }
  };
  try {
    validateItem(data);
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

// Steps 5 to 7 of opening: the decrypted content's shape, the entry checks and the blobs.
OpenDiary readPlaintext(DiarySession session, std::string_view plaintext) {
  Value content = parseJson(plaintext);
  Value* data = content.isMap() ? content.asMap().find("data") : nullptr;
  Value* blobs = content.isMap() ? content.asMap().find("blobs") : nullptr;
  if (!data || !data->isMap() || !blobs || !blobs->isMap())
    throw Failure::format("Expected a JSON object");
  for (const auto& [hash, blob] : blobs->asMap()) {
    if (!blob.isString()) throw Failure::format("Expected a JSON object");
  }
  validateAsNote(data->asMap(), session.entryId());

  for (const Value& ref : attachmentRefs(data->asMap())) {
    const std::string& hash = ref.get("hash")->asString();
    const Value* blob = blobs->asMap().find(hash);
    if (!blob) throw Failure::format("Incomplete private attachment");
    const Bytes bytes = checkedAttachment(hash, blob->asString());
    if (static_cast<std::int64_t>(bytes.size()) != ref.get("size")->asInt())
      throw Failure::format("Incomplete private attachment");
  }
  return OpenDiary{std::move(session), std::move(data->asMap()), std::move(blobs->asMap())};
}

}  // namespace

DiarySession DiaryCrypto::deriveSession(std::string_view password, std::string salt,
                                        std::string entryId) {
  checkKeyInput(password);
  const Bytes saltData = decodeSalt(salt);
  DiarySession session(std::move(salt), std::move(entryId));
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), saltData.data(),
                        static_cast<int>(saltData.size()), iterations, EVP_sha256(),
                        static_cast<int>(DiarySession::keySize), session._mutableKey().data()) != 1)
    throw Failure::crypto("Key derivation failed");
  return session;
}

void DiaryCrypto::checkBeforeDerivation(std::string_view password, const Value& envelope) {
  const ValueMap& map = checkedEnvelope(envelope);
  if (!textMember(map, "entryId")) throw Failure::format("Unsupported diary encryption");
  checkKeyInput(password);
  decodeSalt(*textMember(map, "salt"));
  // A derived session always matches the envelope's entry id and salt, so the size checks that
  // follow the key match can run before the derivation without changing which failure shows.
  checkPartSizes(map);
}

OpenDiary DiaryCrypto::openBlocking(DiarySession session, const Value& envelope) {
  // `session` is this attempt's own copy: its destructor wipes it on every failure below.
  requireValid(session);
  const ValueMap& map = checkedEnvelope(envelope);
  const std::string* entryId = textMember(map, "entryId");
  if (!entryId || *entryId != session.entryId() || *textMember(map, "salt") != session.salt())
    throw Failure::format("Diary key mismatch");
  checkPartSizes(map);
  const Bytes nonce = decodeOrInvalid(*textMember(map, "nonce"));
  Bytes tag = decodeOrInvalid(*textMember(map, "mac"));
  const std::string& ciphertext = *textMember(map, "ciphertext");

  // The ciphertext is decoded piece by piece and each piece decrypted straight into the one
  // plaintext buffer, which is wiped if it is let go before the tag proves it authentic.
  CipherContext ctx = gcmContext(session, nonce, false);
  WipedBuffer plaintext = wipedBuffer(ciphertext.size() / 4 * 3);
  std::size_t length = 0;
  std::array<std::uint8_t, kPieceBytes> piece{};
  try {
    base64DecodeInPieces(ciphertext, piece, [&](std::span<const std::uint8_t> bytes) {
      if (length + bytes.size() > maxPlaintextBytes)
        throw Failure::format("Invalid diary envelope");
      int written = 0;
      if (!bytes.empty() &&
          (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plaintext.get()) + length,
                             &written, bytes.data(), static_cast<int>(bytes.size())) != 1 ||
           static_cast<std::size_t>(written) != bytes.size()))
        throw Failure::crypto("Diary authentication failed");
      length += bytes.size();
    });
  } catch (const Failure& failure) {
    if (failure.kind() != FailureKind::Format) throw;
    throw Failure::format("Invalid diary envelope");
  }
  int tail = 0;
  const bool authentic =
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag.size()),
                          tag.data()) == 1 &&
      EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plaintext.get()) + length,
                          &tail) == 1;
  // Nothing unauthenticated leaves this function, not even in freed memory.
  if (!authentic) throw Failure::crypto("Diary authentication failed");
  // Authentic plaintext is let go unwiped, like the diary's text in the values parsed from it.
  plaintext.get_deleter().size = 0;
  return readPlaintext(std::move(session), std::string_view(plaintext.get(), length));
}

ValueMap DiaryCrypto::sealBlocking(const DiarySession& session, ValueMap data, ValueMap blobs) {
  requireValid(session);
  std::array<std::uint8_t, nonceBytes> nonce{};
  secureRandom(nonce);
  CipherContext ctx = gcmContext(session, nonce, true);
  std::string ciphertext = sealedText(ctx.get(), Value(std::move(data)), Value(std::move(blobs)));
  std::array<std::uint8_t, tagBytes> tag{};
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag.size()),
                          tag.data()) != 1)
    throw Failure::crypto("Encryption failed");

  ValueMap envelope;
  envelope.set("version", 1);
  envelope.set("algorithm", algorithmName);
  envelope.set("kdf", kdfName);
  envelope.set("iterations", iterations);
  envelope.set("entryId", session.entryId());
  envelope.set("salt", session.salt());
  envelope.set("nonce", base64Encode(nonce));
  envelope.set("mac", base64Encode(tag));
  envelope.set("ciphertext", std::move(ciphertext));
  return envelope;
}

Task<DiarySession> DiaryCrypto::create(std::string password, std::string entryId) {
  return runInWorker(
      [secret = takeSecret(password), entryId = std::move(entryId)]() mutable {
        const std::size_t codePoints = measurePassword(*secret).codePoints;
        if (codePoints < minPasswordCodePoints || codePoints > maxPasswordCodePoints)
          throw Failure::format("Password length");
        std::array<std::uint8_t, saltBytes> salt{};
        secureRandom(salt);
        DiarySession session = deriveSession(*secret, base64Encode(salt), std::move(entryId));
        secret.reset();
        return session;
      },
      "pelmora-diary");
}

Task<OpenDiary> DiaryCrypto::open(std::string password, Value envelope) {
  return runInWorker(
      [secret = takeSecret(password), envelope = std::move(envelope)]() mutable {
        checkBeforeDerivation(*secret, envelope);
        const ValueMap& map = envelope.asMap();
        DiarySession session =
            deriveSession(*secret, map.at("salt").asString(), map.at("entryId").asString());
        secret.reset();
        return openBlocking(std::move(session), envelope);
      },
      "pelmora-diary");
}

Task<OpenDiary> DiaryCrypto::openWithSession(DiarySession session, Value envelope) {
  return runInWorker(
      [session = std::move(session), envelope = std::move(envelope)]() mutable {
        return openBlocking(std::move(session), envelope);
      },
      "pelmora-diary");
}

Task<OpenDiary> DiaryCrypto::open(std::string password, std::shared_ptr<const Value> envelope) {
  return runInWorker(
      [secret = takeSecret(password), envelope = std::move(envelope)]() mutable {
        checkBeforeDerivation(*secret, *envelope);
        const ValueMap& map = envelope->asMap();
        DiarySession session =
            deriveSession(*secret, map.at("salt").asString(), map.at("entryId").asString());
        secret.reset();
        return openBlocking(std::move(session), *envelope);
      },
      "pelmora-diary");
}

Task<OpenDiary> DiaryCrypto::openWithSession(DiarySession session,
                                             std::shared_ptr<const Value> envelope) {
  return runInWorker(
      [session = std::move(session), envelope = std::move(envelope)]() mutable {
        return openBlocking(std::move(session), *envelope);
      },
      "pelmora-diary");
}

Task<ValueMap> DiaryCrypto::seal(DiarySession session, ValueMap data, ValueMap blobs) {
  return runInWorker(
      [session = std::move(session), data = std::move(data), blobs = std::move(blobs)]() mutable {
        return sealBlocking(session, std::move(data), std::move(blobs));
      },
      "pelmora-diary");
}

}  // namespace pelmora
