// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/l10n/locale.h"

#include <gtest/gtest.h>

#include "app/l10n/locale_aliases.h"

namespace pelmora {
namespace {

struct ParseCase {
  const char* name;
  Locale expected;
};

TEST(LocaleTest, ParsesPosixNamesAndLanguageTags) {
  const ParseCase cases[] = {
      {"zh_TW.UTF-8", {"zh", "", "TW"}},
      {"de_DE@euro", {"de", "", "DE"}},
      {"de_DE.ISO-8859-15@euro", {"de", "", "DE"}},
      {"sr_RS@latin", {"sr", "Latn", "RS"}},
      {"ca_ES@valencia", {"ca", "", "ES"}},
      {"zh-Hant-TW", {"zh", "Hant", "TW"}},
      {"ZH-hant-tw", {"zh", "Hant", "TW"}},
      {"zh_Hans", {"zh", "Hans", ""}},
      {"pt-PT", {"pt", "", "PT"}},
      {"es-419", {"es", "", "419"}},
      {"en-GB-oxendict", {"en", "", "GB"}},
      {"de-CH-u-co-phonebk", {"de", "", "CH"}},
      {"zh-yue-HK", {"yue", "", "HK"}},
      {"fil", {"fil", "", ""}},
      {"C", {}},
      {"POSIX", {}},
      {"C.UTF-8", {}},
      {"", {}},
      {"x-private", {}},
      {"1234", {}},
      {"d", {}},
      {"deutsch1", {}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Locale::parse(c.name), c.expected);
  }
}

TEST(LocaleTest, TagJoinsThePartsThatArePresent) {
  EXPECT_EQ((Locale{"zh", "Hant", "TW"}).tag(), "zh-Hant-TW");
  EXPECT_EQ((Locale{"pt", "", "BR"}).tag(), "pt-BR");
  EXPECT_EQ((Locale{"de", "", ""}).tag(), "de");
  EXPECT_EQ(Locale{}.tag(), "");
}

TEST(LocaleTest, CanonicalFormReplacesDeprecatedSubtags) {
  const ParseCase cases[] = {
      {"iw_IL", {"he", "", "IL"}},
      {"in", {"id", "", ""}},
      {"ji", {"yi", "", ""}},
      {"jw", {"jv", "", ""}},
      {"mo", {"ro", "", ""}},
      {"no_NO", {"nb", "", "NO"}},
      {"tl", {"fil", "", ""}},
      {"sh", {"sr", "Latn", ""}},
      {"sh-Cyrl", {"sr", "Cyrl", ""}},
      {"deu", {"de", "", ""}},
      {"zh-cmn-Hant", {"zh", "Hant", ""}},
      {"zh-158", {"zh", "", "TW"}},
      {"de-DD", {"de", "", "DE"}},
      {"my-BU", {"my", "", "MM"}},
      {"de_AT", {"de", "", "AT"}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(canonicalLocale(Locale::parse(c.name)), c.expected);
  }
}

}  // namespace
}  // namespace pelmora
