// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/l10n/system_locale.h"

#include <gtest/gtest.h>

#include <map>

namespace pelmora {
namespace {

struct SystemCase {
  const char* description;
  std::map<std::string, std::string> environment;
  const char* code;
};

TEST(SystemLocaleTest, FollowsTheMessageLocaleVariablesInOrder) {
  const SystemCase cases[] = {
      {"nothing set", {}, "en"},
      {"LANG only", {{"LANG", "nb_NO.UTF-8"}}, "nb"},
      {"LC_MESSAGES before LANG", {{"LC_MESSAGES", "fr_FR.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, "fr"},
      {"LC_ALL before LC_MESSAGES",
       {{"LC_ALL", "zh_TW.UTF-8"}, {"LC_MESSAGES", "fr_FR"}, {"LANG", "de_DE"}},
       "zh-Hant"},
      {"LANGUAGE first", {{"LANGUAGE", "sv"}, {"LC_ALL", "de_DE.UTF-8"}}, "sv"},
      {"first supported entry of LANGUAGE", {{"LANGUAGE", "fi:pt_PT:de"}}, "pt-BR"},
      {"no supported entry in LANGUAGE", {{"LANGUAGE", "fi:he"}, {"LANG", "de_DE"}}, "en"},
      {"empty variables are skipped", {{"LANGUAGE", ""}, {"LC_ALL", ""}, {"LANG", "ja_JP"}}, "ja"},
      {"C locale", {{"LC_ALL", "C"}, {"LANG", "de_DE.UTF-8"}}, "en"},
  };
  for (const SystemCase& c : cases) {
    SCOPED_TRACE(c.description);
    const auto lookup = [&](std::string_view name) -> std::optional<std::string> {
      const auto found = c.environment.find(std::string(name));
      if (found == c.environment.end()) return std::nullopt;
      return found->second;
    };
    EXPECT_EQ(systemAppLanguageCode(lookup), c.code);
  }
}

TEST(SystemLocaleTest, ListsEveryEntryOfLanguage) {
  const auto lookup = [](std::string_view name) -> std::optional<std::string> {
    if (name == "LANGUAGE") return "de_AT::en_GB";
    return std::nullopt;
  };
  const std::vector<Locale> expected = {{"de", "", "AT"}, {"en", "", "GB"}};
  EXPECT_EQ(systemLocales(lookup), expected);
}

}  // namespace
}  // namespace pelmora
