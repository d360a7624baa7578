// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/recipe_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "toolkit/failure.h"
#include "tests/support/fake_clock.h"

namespace pelmora {
namespace {

using Lines = std::vector<std::string>;

std::string failureOf(const std::function<void()>& action, FailureKind* kind = nullptr) {
  try {
    action();
  } catch (const Failure& failure) {
    if (kind) *kind = failure.kind();
    return failure.message();
  }
  return "";
}

TEST(RecipeTextTest, ServingsPattern) {
  struct Case {
    std::string line;
    bool matches;
  };
  const Case cases[] = {
      {"Servings: 4", true},
      {"serving 2", true},
      {"SERVINGS 4", true},
      {"Portionen 4", true},
      {"für 4 Personen", true},
      {"Für 4 Personen", true},
      {"FÜR 4 PERSONEN", true},
      {"for 4 people", true},
      {"Porções: 6", true},
      {"PORÇÕES 6", true},
      {"per2", false},  // the word must end at a non-word character
      {"Serves 4", false},
      {"format 4", false},
      {"Servings: four", false},
      {"für_4", false},
      {"Pour: ٤", false},  // only ASCII digits count
      {"Portions\xE2\x80\xA8"
       "4",
       false},             // a line separator ends the line
      {"  for 4", false},  // anchored at the start of the (trimmed) line
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(RecipeText::isServingsLine(c.line), c.matches);
  }
}

TEST(RecipeTextTest, Parse) {
  struct Case {
    std::string name;
    std::string text;
    std::string title;
    std::string servings;
    Lines ingredients;
    std::string preparation;
  };
  const Case cases[] = {
      {"no heading",
       "Pancakes\r\n\r\n  Mix it  \rBake it\n",
       "",
       "",
       {},
       "Pancakes\nMix it\nBake it"},
      {"headings with text after the colon",
       "Apfelkuchen\nServings: 4\nZutaten: 200 g Mehl\n3 Eier\nZubereitung:\nBacken.",
       "Apfelkuchen",
       "Servings: 4",
       {"200 g Mehl", "3 Eier"},
       "Backen."},
      {"full-width colon",
       "麺\n材料：小麦粉\n水\n作り方：\n茹でる",
       "麺",
       "",
       {"小麦粉", "水"},
       "茹でる"},
      {"heading in capitals",
       "Soup\nINGRÉDIENTS\nwater\nSKŁADNIKI\nsalt",
       "Soup",
       "",
       {"water", "salt"},
       ""},
      {"serves is no servings line",
       "Stew\nServes 4\nIngredients\nbeef\nMethod\nStir",
       "Stew",
       "",
       {"beef"},
       "Serves 4\nStir"},
      {"title starting with a digit stays in the preparation",
       "3 bean salad\nPortionen 4\nIngredients: beans",
       "",
       "Portionen 4",
       {"beans"},
       "3 bean salad"},
      {"servings line first", "Für 4 Personen\nZutaten\nMehl", "", "Für 4 Personen", {"Mehl"}, ""},
      {"heading with words before the colon is no heading",
       "Kuchen\nZutaten für 4 Personen:\nZutaten\nMehl",
       "Kuchen",
       "",
       {"Mehl"},
       "Zutaten für 4 Personen:"},
      {"title of 121 characters",
       std::string(121, 'T') + "\nIngredients\nx",
       "",
       "",
       {"x"},
       std::string(121, 'T')},
      {"title of 120 code points",
       [] {
         std::string t;
         for (int i = 0; i < 120; ++i) t += "\xC3\xA9";
         return t + "\nIngredients\nx";
       }(),
       [] {
         std::string t;
         for (int i = 0; i < 120; ++i) t += "\xC3\xA9";
         return t;
       }(),
       "",
       {"x"},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RecipeText recipe = RecipeText::parse(c.text);
    EXPECT_EQ(recipe.source, c.text);
    EXPECT_EQ(recipe.title, c.title);
    EXPECT_EQ(recipe.servings, c.servings);
    EXPECT_EQ(recipe.ingredients, c.ingredients);
    EXPECT_EQ(recipe.preparation, c.preparation);
  }
}

TEST(RecipeTextTest, ParseLimits) {
  std::string lines2000, lines2001;
  for (int i = 0; i < 2000; ++i) lines2000 += "x\n";
  lines2001 = lines2000 + "y";
  struct Case {
    std::string name;
    std::string text;
    std::string failure;
  };
  const Case cases[] = {
      {"blank", " \n\t\r\n", "No readable recipe text"},
      {"2000 lines", lines2000, ""},
      {"2001 lines", lines2001, "No readable recipe text"},
      {"200000 characters", std::string(200000, 'a'), ""},
      {"200001 characters", std::string(200001, 'a'), "Recognized text exceeds limit"},
      {"not UTF-8", "a\xC0\xAF", "Invalid UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failureOf([&] { RecipeText::parse(c.text); }), c.failure);
  }
}

class RecipeFileTest : public ::testing::Test {
 protected:
  RecipeFileTest() {
    std::string pattern = std::filesystem::temp_directory_path() / "pelmora-recipe-XXXXXX";
    dir = mkdtemp(pattern.data());
  }
  ~RecipeFileTest() override { std::filesystem::remove_all(dir); }
  std::string write(const std::string& name, const std::string& bytes) {
    const auto path = dir / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::filesystem::path dir;
  FakeClock clock;
};

TEST_F(RecipeFileTest, ReadingRules) {
  const std::string limit(RecipeText::maxFileBytes, 'a');
  struct Case {
    std::string name;
    std::string file;
    std::string bytes;
    std::string text;  // when it is read
    std::string failure;
  };
  const Case cases[] = {
      {"plain", "r.txt", "Zutaten\r\nMehl\tund Wasser", "Zutaten\r\nMehl\tund Wasser", ""},
      {"upper-case extension", "R.TXT", "x", "x", ""},
      {"exactly 200000 bytes", "big.txt", limit, limit, ""},
      {"one byte more", "big.txt", limit + "a", "", "Unsupported recipe text file"},
      {"byte-order mark dropped once", "bom.txt", "\xEF\xBB\xBF\xEF\xBB\xBFx", "\xEF\xBB\xBFx", ""},
      {"other extension", "r.md", "x", "", "Unsupported recipe text file"},
      {"no extension", "txt", "x", "", "Unsupported recipe text file"},
      {"form feed", "ff.txt",
       "a\x0C"
       "b",
       "", "Recipe source is not plain text"},
      {"NUL", "nul.txt", std::string("a\0b", 3), "", "Recipe source is not plain text"},
      {"DEL", "del.txt", "a\x7F", "", "Recipe source is not plain text"},
      {"overlong encoding", "bad.txt", "\xC0\xAF", "", "Invalid UTF-8"},
      {"surrogate", "bad.txt", "\xED\xA0\x80", "", "Invalid UTF-8"},
      {"truncated sequence", "bad.txt", "ab\xE2\x82", "", "Invalid UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write(c.file, c.bytes);
    std::string text;
    EXPECT_EQ(failureOf([&] { text = blockOn(RecipeText::readFile(path, clock)); }), c.failure);
    EXPECT_EQ(text, c.text);
    std::filesystem::remove(path);
  }
  FailureKind kind{};
  EXPECT_NE(
      failureOf([&] { blockOn(RecipeText::readFile((dir / "none.txt").string(), clock)); }, &kind),
      "");
  EXPECT_EQ(kind, FailureKind::FileSystem);
}

}  // namespace
}  // namespace pelmora
