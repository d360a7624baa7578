// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

namespace pelmora {

// Tells a coroutine or a posted callback whether the object that started it still exists.
//
// An object holds one `LifetimeGuard` as a member (declared last, so that it goes first when the
// object is destroyed) and hands out `Token`s. A token is a cheap copy that stays valid after the
// object is gone and then reports false. The rule every suspended piece of work follows:
//
//   const LifetimeGuard::Token alive = _lifetime.token();
//   co_await something();
//   if (!alive) co_return;  // `this` is gone: touch no member
//
// Main thread only: the flag is not atomic, and both the owner and the tokens live on the main
// loop. Tokens name the object they came from, not its value: a moved-to owner starts with
// tokens of its own, and an owner that is assigned to ends its tokens, since the work they belong
// to was started for the value it no longer holds.
class LifetimeGuard {
 public:
  class Token {
   public:
    explicit operator bool() const { return *_alive; }

   private:
    friend class LifetimeGuard;
    explicit Token(std::shared_ptr<const bool> alive) : _alive(std::move(alive)) {}
    std::shared_ptr<const bool> _alive;
  };

  LifetimeGuard() = default;
  ~LifetimeGuard() { *_alive = false; }
  LifetimeGuard(const LifetimeGuard&) = delete;
  LifetimeGuard& operator=(const LifetimeGuard&) = delete;
  LifetimeGuard(LifetimeGuard&&) : LifetimeGuard() {}
  LifetimeGuard& operator=(LifetimeGuard&&) {
    invalidate();
    _alive = std::make_shared<bool>(true);
    return *this;
  }

  Token token() const { return Token(_alive); }

  // Ends every token early, for an owner that shuts down before it is destroyed.
  void invalidate() { *_alive = false; }

 private:
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace pelmora
