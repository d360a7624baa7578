// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace pelmora {

// Overwrites the whole buffer of `secret` (a password a caller no longer needs, or the string a
// password was moved out of) and empties it. Only the buffer the string owns now can be reached;
// callers avoid making further copies.
void wipeSecret(std::string& secret) noexcept;

// An unlocked diary key: the 32-byte AES-256 key, the salt text exactly as the envelope stores
// it, and the diary entry's id. The key lives on the heap and is overwritten with zeros when the
// session is destroyed, assigned over or `destroy()`ed, so moving a session never leaves key
// bytes behind. There is no implicit copy: every holder that needs its own key calls `copy()`
// and wipes its copy when it lets go. A destroyed (or moved-from) session is not `valid()`; its
// key() must not be used. Not shared between threads: workers receive copies.
class DiarySession {
 public:
  static constexpr std::size_t keySize = 32;
  using Key = std::array<std::uint8_t, keySize>;

  // Copies `key`, which must hold exactly keySize bytes (otherwise throws a crypto Failure
  // "Invalid key input"); the caller wipes its own buffer.
  DiarySession(std::span<const std::uint8_t> key, std::string salt, std::string entryId);
  ~DiarySession() = default;

  DiarySession(DiarySession&&) noexcept = default;
  DiarySession& operator=(DiarySession&&) noexcept = default;
  DiarySession(const DiarySession&) = delete;
  DiarySession& operator=(const DiarySession&) = delete;

  // A session with its own copy of the key bytes. Throws a state Failure when not valid().
  DiarySession copy() const;
  // Overwrites the key with zeros and releases it; the salt and entry id stay readable.
  void destroy() noexcept;

  bool valid() const { return static_cast<bool>(_key); }
  // The key bytes; only while valid().
  std::span<const std::uint8_t, keySize> key() const { return *_key; }
  const std::string& salt() const { return _salt; }
  const std::string& entryId() const { return _entryId; }

 private:
  friend class DiaryCrypto;
  struct Wipe {
    void operator()(Key* key) const noexcept;
  };
  DiarySession(std::string salt, std::string entryId);  // a zero key to be filled in place
  Key& _mutableKey() { return *_key; }

  std::unique_ptr<Key, Wipe> _key;
  std::string _salt;
  std::string _entryId;
};

}  // namespace pelmora
