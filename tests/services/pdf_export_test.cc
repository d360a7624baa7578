// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/pdf_export.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "app/models/base64.h"
#include "app/models/ids.h"
#include "tests/services/temp_folder.h"
#include "tests/services/test_pictures.h"
#include "toolkit/failure.h"

namespace pelmora {
namespace {

const std::filesystem::path kAssets = std::filesystem::path(PELMORA_BUNDLE_DIR) / "data/assets";

// Runs a poppler tool on the PDF and gives its standard output.
std::string poppler(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gint status = 0;
  GError* error = nullptr;
  const bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                                nullptr, &out, nullptr, &status, &error);
  if (error) g_error_free(error);
  EXPECT_TRUE(ran && g_spawn_check_wait_status(status, nullptr)) << args[0];
  std::string text = out ? out : "";
  g_free(out);
  return text;
}

class PdfExportTest : public ::testing::Test {
 protected:
  // Renders through the worker and keeps the file for the poppler tools.
  std::string render(const ValueMap& data, const ValueMap& blobs, const std::string& language,
                     const std::string& name = "out.pdf") {
    const PdfLabels labels = PdfLabels::forSection(
        data.at("section").asString(), [](std::string_view s) { return std::string(s); });
    const Bytes pdf = blockOn(PdfExport(kAssets).create(data, blobs, labels, language));
    const auto path = (folder / name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(pdf.data()), static_cast<std::streamsize>(pdf.size()));
    return path;
  }

  static int pages(const std::string& pdf) {
    std::smatch match;
    const std::string info = poppler({"pdfinfo", pdf});
    EXPECT_TRUE(std::regex_search(info, match, std::regex("Pages:\\s+(\\d+)"))) << info;
    return match.empty() ? 0 : std::stoi(match[1]);
  }

  static std::string pageText(const std::string& pdf, int page) {
    const std::string n = std::to_string(page);
    return poppler({"pdftotext", "-layout", "-f", n, "-l", n, pdf, "-"});
  }

  static ValueMap entry(std::string section, std::string title, std::string body) {
    return ValueMap{{"id", "e1"},
                    {"section", std::move(section)},
                    {"title", std::move(title)},
                    {"body", std::move(body)},
                    {"done", false},
                    {"tags", ValueList{}}};
  }

  testing::TempFolder folder;
};

TEST_F(PdfExportTest, FlowsOverPagesWithAFooterOnEach) {
  std::string body;
  for (int i = 1; i <= 300; ++i) {
    body += "Paragraph " + std::to_string(i) + " of a long entry about nothing in particular.\n";
  }
  body += std::string(1200, 'z');
  ValueMap task = entry("task", "Quarterly report", body);
  task.set("dueDate", "2024-05-03");
  const std::string pdf = render(task, {}, "en");

  const int count = pages(pdf);
  EXPECT_GE(count, 6);
  std::string all;
  for (int page = 1; page <= count; ++page) {
    SCOPED_TRACE(page);
    const std::string text = pageText(pdf, page);
    EXPECT_NE(text.find("pelmora · " + std::to_string(page) + " / " + std::to_string(count)),
              std::string::npos)
        << text;
    all += text;
  }
  // Everything in order, no line lost at a page break.
  std::size_t at = 0;
  for (const std::string& expected :
       {std::string("Quarterly report"), std::string("Tasks"), std::string("Due on: 2024-05-03"),
        std::string("Open"), std::string("Paragraph 1 of")}) {
    at = all.find(expected, at);
    EXPECT_NE(at, std::string::npos) << expected;
  }
  for (int i = 1; i <= 300; ++i) {
    const auto next = all.find("Paragraph " + std::to_string(i) + " of", at);
    ASSERT_NE(next, std::string::npos) << i;
    at = next;
  }
  std::string zs;
  for (const char c : all.substr(at)) {
    if (c == 'z') zs += c;
  }
  EXPECT_EQ(zs.size(), 1200u);
  const std::string info = poppler({"pdfinfo", pdf});
  EXPECT_TRUE(std::regex_search(info, std::regex("Title:\\s+Quarterly report\n"))) << info;
}

TEST_F(PdfExportTest, TheInterfaceLanguageChoosesTheCjkFont) {
  const ValueMap diary =
      entry("note", "Diary 日記", "今日は晴れでした。ひらがなとカタカナ。Latin too.");
  const struct {
    const char* language;
    const char* font;
  } cases[] = {{"ja", "NotoSansCJKjp-Regular"},
               {"zh-Hant", "NotoSansCJKtc-Regular"},
               {"ko", "NotoSansCJKkr-Regular"},
               {"de", "NotoSansCJKsc-Regular"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    const std::string pdf = render(diary, {}, c.language, std::string(c.language) + ".pdf");
    const std::string fonts = poppler({"pdffonts", pdf});
    EXPECT_NE(fonts.find(c.font), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("NotoSans-Regular"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("NotoSans-Bold"), std::string::npos) << fonts;
    std::size_t cjkFonts = 0;
    for (std::size_t at = fonts.find("NotoSansCJK"); at != std::string::npos;
         at = fonts.find("NotoSansCJK", at + 1)) {
      ++cjkFonts;
    }
    EXPECT_EQ(cjkFonts, 1u) << fonts;
    // Every font is embedded as a subset ("emb" and "sub" both "yes").
    std::istringstream lines(fonts);
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);
    while (std::getline(lines, line)) {
      EXPECT_TRUE(std::regex_search(line, std::regex("yes\\s+yes\\s+(yes|no)\\s+\\d+"))) << line;
    }
    EXPECT_NE(pageText(pdf, 1).find("今日は晴れでした"), std::string::npos);
  }
}

TEST_F(PdfExportTest, DrawsEachPictureOnce) {
  const Bytes photo = testing::encodedPicture("jpeg", 1600, 1200, 0x208040);
  const Bytes icon = testing::encodedPicture("png", 40, 20, 0xcc3333);
  const Bytes wide = testing::encodedPicture("webp", 2000, 100, 0x3333cc);
  const auto ref = [](const Bytes& bytes, const char* name, const char* mime) {
    return Value(ValueMap{{"hash", sha256Hex(bytes)},
                          {"name", name},
                          {"mime", mime},
                          {"size", static_cast<long>(bytes.size())}});
  };
  ValueMap trip = entry("travel", "Pictures", "");
  trip.set("attachments",
           ValueList{ref(photo, "photo.jpg", "image/jpeg"), ref(icon, "icon.png", "image/png"),
                     ref(wide, "wide.webp", "image/webp")});
  trip.set("bodyBlocks", ValueList{ValueMap{{"type", "text"}, {"text", "Inline:"}},
                                   ValueMap{{"type", "image"}, {"hash", sha256Hex(icon)}}});
  trip.set("travelEvents", ValueList{ValueMap{{"id", "r"},
                                              {"date", "2024-05-01"},
                                              {"text", "Day one"},
                                              {"body", "A photo."},
                                              {"images", ValueList{sha256Hex(photo)}}}});
  const ValueMap blobs{{sha256Hex(photo), base64Encode(photo)},
                       {sha256Hex(icon), base64Encode(icon)},
                       {sha256Hex(wide), base64Encode(wide)}};
  const std::string pdf = render(trip, blobs, "en");
  const std::string list = poppler({"pdfimages", "-list", pdf});
  const std::regex imageLine("\\n\\s+\\d+\\s+\\d+\\s+image\\s");
  const auto images = std::distance(std::sregex_iterator(list.begin(), list.end(), imageLine),
                                    std::sregex_iterator());
  EXPECT_EQ(images, 3) << list;
  const std::string text = pageText(pdf, 1) + (pages(pdf) > 1 ? pageText(pdf, 2) : "");
  EXPECT_EQ(text.find("photo.jpg"), std::string::npos);
  EXPECT_NE(text.find("icon.png"), std::string::npos);
  EXPECT_NE(text.find("wide.webp"), std::string::npos);
}

TEST_F(PdfExportTest, RefusesWhatItCannotExport) {
  const PdfLabels labels =
      PdfLabels::forSection("note", [](std::string_view s) { return std::string(s); });
  ValueMap sealed = entry("diary", "", "");
  sealed.set("protectedDiary", ValueMap{{"version", 1}});
  ValueMap broken = entry("note", "N", "");
  broken.set("bodyBlocks", ValueList{ValueMap{{"type", "image"}, {"hash", std::string(64, 'a')}}});
  const Bytes notPicture = {'B', 'M', 1, 2, 3};
  ValueMap foreign = entry("note", "N", "");
  foreign.set(
      "attachments",
      ValueList{ValueMap{
          {"hash", sha256Hex(notPicture)}, {"name", "x.png"}, {"mime", "image/png"}, {"size", 5}}});
  // 6,000 × 6,000 pixels declared in about a kilobyte.
  const Bytes huge = testing::bilevelPng(6000, 6000);
  ValueMap oversized = entry("note", "N", "");
  oversized.set("bodyBlocks", ValueList{ValueMap{{"type", "image"}, {"hash", sha256Hex(huge)}}});
  const struct {
    const char* name;
    ValueMap data;
    ValueMap blobs;
    std::filesystem::path assets;
    FailureKind kind;
    const char* message;
  } cases[] = {
      {"sealed diary", sealed, {}, kAssets, FailureKind::State, "Unlock before export"},
      {"missing blob", broken, {}, kAssets, FailureKind::Format, "Missing image"},
      {"picture that does not decode",
       foreign,
       {{sha256Hex(notPicture), base64Encode(notPicture)}},
       kAssets,
       FailureKind::Format,
       "Invalid image"},
      {"picture of more pixels than allowed",
       oversized,
       {{sha256Hex(huge), base64Encode(huge)}},
       kAssets,
       FailureKind::Format,
       "Missing image"},
      {"no fonts",
       entry("note", "N", ""),
       {},
       folder.path(),
       FailureKind::FileSystem,
       "Missing font"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      blockOn(PdfExport(c.assets).create(c.data, c.blobs, labels, "en"));
      ADD_FAILURE() << "expected a failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.kind(), c.kind);
      EXPECT_EQ(failure.message(), c.message);
    }
  }
}

}  // namespace
}  // namespace pelmora
