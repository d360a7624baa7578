// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/l10n/app_language.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

struct CodeCase {
  const char* locale;
  const char* code;
};

TEST(AppLanguageTest, MapsLocalesToInterfaceLanguages) {
  const CodeCase cases[] = {
      // Chinese: script first, then the regions that write Traditional Chinese.
      {"zh_TW", "zh-Hant"},
      {"zh_TW.UTF-8", "zh-Hant"},
      {"zh_HK", "zh-Hant"},
      {"zh_MO", "zh-Hant"},
      {"zh-Hant", "zh-Hant"},
      {"zh-Hant-CN", "zh-Hant"},
      {"zh-158", "zh-Hant"},
      {"zh-cmn-Hant", "zh-Hant"},
      {"zh_CN", "zh-Hans"},
      {"zh_SG", "zh-Hans"},
      {"zh", "zh-Hans"},
      {"zh-Hans", "zh-Hans"},
      {"zh-Hans-TW", "zh-Hans"},
      {"zh-Hans-HK", "zh-Hans"},
      // Portuguese of any region reads the Brazilian texts.
      {"pt_PT", "pt-BR"},
      {"pt", "pt-BR"},
      {"pt_BR.UTF-8", "pt-BR"},
      {"pt-076", "pt-BR"},
      // Norwegian.
      {"nb_NO", "nb"},
      {"nb", "nb"},
      {"no", "nb"},
      {"no_NO.UTF-8", "nb"},
      {"nn_NO", "en"},
      // Regional variants of the other languages.
      {"de_AT", "de"},
      {"de_CH.UTF-8", "de"},
      {"de_DE@euro", "de"},
      {"deu", "de"},
      {"da_DK", "da"},
      {"es_MX", "es"},
      {"es-419", "es"},
      {"fr_CA", "fr"},
      {"it_CH", "it"},
      {"ja_JP.UTF-8", "ja"},
      {"ko_KR", "ko"},
      {"nl_BE", "nl"},
      {"pl_PL", "pl"},
      {"sv_FI", "sv"},
      {"en_US.UTF-8", "en"},
      {"en_GB", "en"},
      // Everything else is English.
      {"fi", "en"},
      {"fi_FI.UTF-8", "en"},
      {"iw", "en"},
      {"he_IL", "en"},
      {"sh", "en"},
      {"tl", "en"},
      {"C", "en"},
      {"POSIX", "en"},
      {"", "en"},
      {"not a locale", "en"},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(appLanguageCode(Locale::parse(c.locale)), c.code);
  }
}

TEST(AppLanguageTest, OnlyOwnLanguagesMatchWithoutFallback) {
  EXPECT_EQ(matchAppLanguage(Locale::parse("en_US")), "en");
  EXPECT_EQ(matchAppLanguage(Locale::parse("fi_FI")), std::nullopt);
  EXPECT_EQ(matchAppLanguage(Locale{}), std::nullopt);
}

TEST(AppLanguageTest, EveryCodeIsSupportedAndMapsToItself) {
  ASSERT_EQ(kAppLanguages.front().code, "de");
  const std::vector<Locale> locales = supportedAppLocales();
  ASSERT_EQ(locales.size(), kAppLanguages.size());
  for (std::size_t i = 0; i < kAppLanguages.size(); ++i) {
    const std::string_view code = kAppLanguages[i].code;
    SCOPED_TRACE(std::string(code));
    EXPECT_TRUE(isSupportedAppLanguage(code));
    EXPECT_EQ(locales[i], appLocale(code));
    EXPECT_EQ(appLanguageCode(appLocale(code)), code);
    EXPECT_EQ(appLocale(code).tag(), code);
  }
}

TEST(AppLanguageTest, AppLocaleSplitsScriptAndRegion) {
  EXPECT_EQ(appLocale("zh-Hant"), (Locale{"zh", "Hant", ""}));
  EXPECT_EQ(appLocale("pt-BR"), (Locale{"pt", "", "BR"}));
  EXPECT_EQ(appLocale("de"), (Locale{"de", "", ""}));
}

TEST(AppLanguageTest, SupportedLanguagesAreExactlyTheFifteenCodes) {
  for (const char* value : {"zh", "pt", "DE", "de-DE", "de_DE", "zh-hant", "no", "", "en-US"}) {
    SCOPED_TRACE(value);
    EXPECT_FALSE(isSupportedAppLanguage(value));
  }
}

}  // namespace
}  // namespace pelmora
