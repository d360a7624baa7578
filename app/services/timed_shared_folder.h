// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "app/services/shared_folder.h"
#include "toolkit/clock.h"

namespace pelmora {

// Puts the 30-second limit on every operation of an inner folder: an operation that has not
// completed by then fails with a time-out Failure while the inner one goes on in the background
// (its late result is dropped; the inner folder is kept alive until it ends). `clock` must
// outlive this object and its tasks. Main thread only.
class TimedSharedFolder final : public SharedFolder {
 public:
  TimedSharedFolder(std::shared_ptr<SharedFolder> inner, Clock& clock);

  Task<std::vector<std::string>> list() override;
  Task<std::string> read(std::string name) override;
  // One batch is one operation under the limit.
  Task<std::vector<std::string>> readMany(std::vector<std::string> names) override;
  Task<std::optional<std::uint64_t>> entrySize(std::string name) override;
  Task<void> create(std::string name, std::string bytes) override;
  ConnectionRecord credential() const override { return _inner->credential(); }

 private:
  std::shared_ptr<SharedFolder> _inner;
  Clock& _clock;
};

}  // namespace pelmora
