// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/pdf_content.h"

#include <gtest/gtest.h>

#include "app/models/base64.h"
#include "app/models/ids.h"
#include "toolkit/failure.h"

namespace pelmora {
namespace {

// A block written as "H:text", "P:text", "_" (a space) or "I:<first bytes of the picture>".
std::vector<std::string> describe(const std::vector<PdfBlock>& blocks) {
  std::vector<std::string> out;
  for (const PdfBlock& block : blocks) {
    switch (block.kind) {
      case PdfBlock::Kind::Heading:
        out.push_back("H:" + block.text);
        break;
      case PdfBlock::Kind::Paragraph:
        out.push_back("P:" + block.text);
        break;
      case PdfBlock::Kind::Space:
        out.push_back("_");
        break;
      case PdfBlock::Kind::Picture:
        out.push_back("I:" + std::string(block.picture.begin(), block.picture.end()));
        break;
    }
  }
  return out;
}

const PdfLabels kEnglish =
    PdfLabels::forSection("task", [](std::string_view s) { return std::string(s); });

ValueMap entry(std::string section, std::string title) {
  return ValueMap{{"id", "e1"},
                  {"section", std::move(section)},
                  {"title", std::move(title)},
                  {"body", ""},
                  {"done", false}};
}

// Picture bytes that name themselves, with their blob and reference.
struct Picture {
  std::string bytes;
  std::string hash = sha256Hex(bytes);
  Value ref(const std::string& name, const std::string& mime = "image/png") const {
    return ValueMap{{"hash", hash}, {"name", name}, {"mime", mime}, {"size", 1}};
  }
};

ValueMap blobsOf(std::initializer_list<const Picture*> pictures) {
  ValueMap blobs;
  for (const Picture* p : pictures) {
    blobs.set(p->hash, base64Encode(Bytes(p->bytes.begin(), p->bytes.end())));
  }
  return blobs;
}

std::vector<std::size_t> pieceLengths(const std::string& line) {
  ValueMap data = entry("note", "");
  data.set("body", line);
  std::vector<std::size_t> lengths;
  const auto blocks = pdfContent(data, {}, kEnglish);
  for (std::size_t i = 2; i < blocks.size(); ++i) lengths.push_back(blocks[i].text.size());
  return lengths;
}

TEST(PdfContentTest, LongLinesBecomePiecesOfAtMost500CodePoints) {
  std::string words;  // "abcdefg " repeated: the last space at or before index 499 is at 495
  while (words.size() < 1200) words += "abcdefg ";
  words.resize(1200);
  const struct {
    const char* name;
    std::string line;
    std::vector<std::size_t> lengths;
  } cases[] = {
      {"no spaces", std::string(1200, 'x'), {500, 500, 200}},
      {"exactly 500", std::string(500, 'x'), {500}},
      {"words", words, {496, 496, 208}},
      {"space at the middle is too early",
       std::string(250, 'a') + " " + std::string(949, 'b'),
       {500, 500, 200}},
      {"space just past the middle",
       std::string(251, 'a') + " " + std::string(948, 'b'),
       {252, 500, 448}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pieceLengths(c.line), c.lengths);
  }
  // Code points, not bytes: 1,200 kanji of three bytes each.
  std::string kanji;
  for (int i = 0; i < 1200; ++i) kanji += "日";
  EXPECT_EQ(pieceLengths(kanji), (std::vector<std::size_t>{1500, 1500, 600}));
}

TEST(PdfContentTest, TasksShowTheirStateInTheInterfaceLanguage) {
  const PdfLabels german{.category = "Aufgaben",
                         .due = "Fällig am",
                         .completed = "Erledigt",
                         .open = "Offen",
                         .servings = "Portionen (optional)"};
  ValueMap task = entry("task", "Call\nthe bank");
  task.set("dueDate", "2024-05-03");
  task.set("body", "first\n\nsecond");
  EXPECT_EQ(describe(pdfContent(task, {}, kEnglish)),
            (std::vector<std::string>{"H:Call", "H:the bank", "P:Tasks", "P:Due on: 2024-05-03",
                                      "P:Open", "P:first", "_", "P:second"}));
  task.set("done", true);
  task.set("dueDate", nullptr);
  EXPECT_EQ(describe(pdfContent(task, {}, german)),
            (std::vector<std::string>{"H:Call", "H:the bank", "P:Aufgaben", "P:Erledigt", "P:first",
                                      "_", "P:second"}));
  // Only tasks and homework have a state.
  ValueMap note = entry("note", "N");
  note.set("done", true);
  EXPECT_EQ(describe(pdfContent(note, {}, german)),
            (std::vector<std::string>{"H:N", "P:Aufgaben", "_"}));
}

TEST(PdfContentTest, RecipesAndShoppingListsListTheirItems) {
  ValueMap recipe = entry("recipe", "Soup");
  recipe.set("recipeYield", "4");
  recipe.set("recipeIngredients", ValueList{"2 leeks", "1 l water"});
  recipe.set("body", "Boil.");
  recipe.set("shoppingItems",
             ValueList{ValueMap{{"id", "1"}, {"text", "salt"}, {"checked", true}},
                       ValueMap{{"id", "2"}, {"text", "pepper"}, {"checked", false}}});
  const PdfLabels labels =
      PdfLabels::forSection("recipe", [](std::string_view s) { return std::string(s); });
  EXPECT_EQ(
      describe(pdfContent(recipe, {}, labels)),
      (std::vector<std::string>{"H:Soup", "P:Recipes", "P:Servings (optional): 4", "P:• 2 leeks",
                                "P:• 1 l water", "P:Boil.", "P:[x] salt", "P:[ ] pepper"}));
}

TEST(PdfContentTest, TripRowsComeByDateAndEachPictureOnce) {
  const Picture photo{"photo"}, inlined{"inline"}, loose{"loose"}, document{"pdf"};
  ValueMap trip = entry("travel", "Rome");
  trip.set("destination", "Italy");
  trip.set("travelStart", "2024-05-01");
  trip.set("travelEnd", "");
  trip.set("attachments",
           ValueList{photo.ref("photo.png"), inlined.ref("inline.png"),
                     document.ref("plan.pdf", "application/pdf"), loose.ref("loose.png")});
  trip.set("bodyBlocks", ValueList{ValueMap{{"type", "text"}, {"text", "Before "}},
                                   ValueMap{{"type", "image"}, {"hash", inlined.hash}}});
  trip.set("travelEvents",
           ValueList{
               ValueMap{{"id", "a"}, {"date", "2024-05-02"}, {"text", "Forum"}, {"body", "ruins"}},
               ValueMap{{"id", "b"}, {"date", ""}, {"text", "Someday"}, {"body", ""}},
               ValueMap{{"id", "c"},
                        {"date", "2024-05-01"},
                        {"text", "Arrival"},
                        {"body", "late"},
                        {"images", ValueList{photo.hash}}},
               ValueMap{{"id", "d"}, {"date", "2024-05-02"}, {"text", "Tiber"}, {"body", "walk"}}});
  EXPECT_EQ(describe(pdfContent(trip, blobsOf({&photo, &inlined, &loose, &document}), kEnglish)),
            (std::vector<std::string>{
                "H:Rome", "P:Tasks", "P:Italy", "P:2024-05-01 – ", "P:Before ", "I:inline",
                "H:2024-05-01 · Arrival", "P:late", "I:photo",  // pictures under their row
                "H:2024-05-02 · Forum", "P:ruins",              // equal dates keep list order
                "H:2024-05-02 · Tiber", "P:walk", "H: · Someday", "_",  // undated last
                "P:inline.png",                                         // shown inline, still named
                "P:plan.pdf", "I:loose", "P:loose.png"}));              // photo.png is not listed
}

TEST(PdfContentTest, PicturesMustHaveTheirBytes) {
  const Picture photo{"photo"};
  ValueMap note = entry("note", "N");
  note.set("attachments", ValueList{photo.ref("p.png")});
  note.set("bodyBlocks", ValueList{ValueMap{{"type", "image"}, {"hash", photo.hash}}});
  const struct {
    const char* name;
    ValueMap blobs;
    const char* failure;
  } cases[] = {
      {"missing", {}, "Missing image"},
      {"other bytes", {{photo.hash, base64Encode(Bytes{1, 2, 3})}}, "Attachment checksum mismatch"},
      {"not base64", {{photo.hash, "%%%%"}}, "Invalid base64 data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      pdfContent(note, c.blobs, kEnglish);
      ADD_FAILURE() << "expected a failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.kind(), FailureKind::Format);
      EXPECT_EQ(failure.message(), c.failure);
    }
  }
}

}  // namespace
}  // namespace pelmora
