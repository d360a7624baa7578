// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/diary_session.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <utility>

#include "toolkit/failure.h"

namespace pelmora {

void wipeSecret(std::string& secret) noexcept {
  // The whole capacity: a moved-from short string keeps its old characters in its inline buffer.
  OPENSSL_cleanse(secret.data(), secret.capacity());
  secret.clear();
}

void DiarySession::Wipe::operator()(Key* key) const noexcept {
  OPENSSL_cleanse(key->data(), key->size());
  delete key;
}

DiarySession::DiarySession(std::string salt, std::string entryId)
    : _key(new Key{}), _salt(std::move(salt)), _entryId(std::move(entryId)) {}

DiarySession::DiarySession(std::span<const std::uint8_t> key, std::string salt, std::string entryId)
    : DiarySession(std::move(salt), std::move(entryId)) {
  if (key.size() != keySize) throw Failure::crypto("Invalid key input");
  std::copy(key.begin(), key.end(), _key->begin());
}

DiarySession DiarySession::copy() const {
  if (!valid()) throw Failure::state("Diary session already closed");
  DiarySession twin(_salt, _entryId);
  *twin._key = *_key;
  return twin;
}

void DiarySession::destroy() noexcept {
  _key.reset();
}

}  // namespace pelmora
