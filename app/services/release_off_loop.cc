// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/release_off_loop.h"

#include <string>

#include "toolkit/worker.h"

namespace pelmora::detail {

Task<void> releaseInWorker(std::shared_ptr<const void> object) {
  auto drop = [object = std::move(object)]() mutable { object.reset(); };
  std::string workerName = "pelmora-release";
  co_await runInWorker(std::move(drop), std::move(workerName));
}

}  // namespace pelmora::detail
