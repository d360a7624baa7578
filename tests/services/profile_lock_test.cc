// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/profile_lock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

#include "tests/services/temp_folder.h"
#include "toolkit/failure.h"

namespace pelmora {
namespace {

using testing::modeOf;
using testing::TempFolder;

std::optional<Failure> acquireFailure(const std::filesystem::path& folder) {
  try {
    ProfileLock::acquire(folder);
  } catch (const Failure& f) {
    return f;
  }
  return std::nullopt;
}

TEST(ProfileLockTest, IsExclusiveWhileHeldAndFreeAfterwards) {
  TempFolder temp;
  const auto folder = temp / "data/app.tarvo.pelmora";
  {
    ProfileLock lock = ProfileLock::acquire(folder);
    EXPECT_EQ(lock.path(), folder / "instance.lock");
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(temp / "data"), 0700u);
    EXPECT_EQ(modeOf(folder / "instance.lock"), 0600u);

    // flock conflicts between open file descriptions, so a second open in this process stands
    // for another process.
    auto failure = acquireFailure(folder);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), FailureKind::FileSystem);
    EXPECT_EQ(failure->message(),
              "Local profile cannot be locked. It may already be open in another session.");
    EXPECT_EQ(failure->osError(), EWOULDBLOCK);
  }
  ProfileLock again = ProfileLock::acquire(folder);
  EXPECT_TRUE(std::filesystem::exists(folder / "instance.lock")) << "the file is never deleted";
}

TEST(ProfileLockTest, RefusesALinkedLockFileAndAFolderThatIsAFile) {
  TempFolder temp;
  const auto folder = temp / "profile";
  std::filesystem::create_directories(folder);
  std::filesystem::create_symlink(temp / "elsewhere", folder / "instance.lock");
  auto linked = acquireFailure(folder);
  ASSERT_TRUE(linked);
  EXPECT_EQ(linked->osError(), ELOOP);
  EXPECT_FALSE(std::filesystem::exists(temp / "elsewhere"));

  testing::spit(temp / "plain", "x");
  auto notAFolder = acquireFailure(temp / "plain");
  ASSERT_TRUE(notAFolder);
  EXPECT_EQ(notAFolder->osError(), ENOTDIR);
}

}  // namespace
}  // namespace pelmora
