// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/config/app_version.h"

#include <gtest/gtest.h>

#include "app/widgets/version_label.h"

namespace pelmora {
namespace {

TEST(AppVersionTest, FormatsVersionAndBuildNumber) {
  struct Case {
    const char* version;
    const char* build;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"1.2.0", "57", "1.2.0 (57)"},
      {"1.2.0", "", "1.2.0"},
      {"", "57", std::nullopt},
      {"", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + "/" + c.build);
    EXPECT_EQ(AppVersion::format(c.version, c.build), c.expected);
  }
}

TEST(AppVersionTest, ThisBuildHasAVersion) {
  const std::optional<std::string> version = AppVersion::read();
  ASSERT_TRUE(version);
  EXPECT_TRUE(version->find(" (") != std::string::npos) << *version;
}

TEST(AppVersionTest, LabelShowsADashWhileTheVersionIsUnknown) {
  EXPECT_EQ(VersionLabel::textFor(std::nullopt), "—" + std::string(VersionLabel::creditSuffix));
  EXPECT_EQ(VersionLabel::textFor("1.0.0 (1)"),
            "1.0.0 (1)" + std::string(VersionLabel::creditSuffix));
}

}  // namespace
}  // namespace pelmora
