// SPDX-License-Identifier: GPL-3.0-or-later
// The recipe thumbnail decodes real pictures and shows the broken-picture icon for anything else.
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include "app/models/base64.h"
#include "app/widgets/recipe_thumbnail.h"
#include "tests/services/test_pictures.h"
#include "tests/support/gui_test_support.h"

namespace pelmora {
namespace {

void waitForDecode(const RecipeThumbnail& thumbnail) {
  EXPECT_TRUE(
      testing::pumpUntil([&] { return thumbnail.state() != RecipeThumbnail::State::decoding; }));
}

TEST(RecipeThumbnailTest, DecodesPicturesAtThumbnailWidth) {
  const std::string picture = base64Encode(testing::encodedPicture("png", 400, 200));
  RecipeThumbnail thumbnail(picture, "soup.png");
  EXPECT_EQ(thumbnail.get_accessible()->get_name(), "soup.png");
  waitForDecode(thumbnail);
  ASSERT_EQ(thumbnail.state(), RecipeThumbnail::State::picture);
  EXPECT_EQ(thumbnail.picture()->get_width(), 72);
  EXPECT_EQ(thumbnail.property_width_request().get_value(), 72);
}

TEST(RecipeThumbnailTest, ShowsTheBrokenIconForWhatIsNoPicture) {
  const std::pair<const char*, std::string> cases[] = {
      {"not base64", "@@@"},
      {"base64 of text", base64Encode(Bytes{'h', 'e', 'l', 'l', 'o'})},
      {"a picture signature without a picture", base64Encode([] {
         Bytes png = testing::encodedPicture("png", 40, 40);
         png.resize(16);
         return png;
       }())},
  };
  for (const auto& [name, base64] : cases) {
    SCOPED_TRACE(name);
    RecipeThumbnail thumbnail(base64, "x.png");
    waitForDecode(thumbnail);
    EXPECT_EQ(thumbnail.state(), RecipeThumbnail::State::broken);
  }
}

TEST(RecipeThumbnailTest, NewBytesAreDecodedAgainAndALateResultIsDropped) {
  RecipeThumbnail thumbnail("@@@", "a.png");
  thumbnail.setPicture(base64Encode(testing::encodedPicture("jpeg", 100, 100)), "b.jpg");
  waitForDecode(thumbnail);
  EXPECT_EQ(thumbnail.state(), RecipeThumbnail::State::picture)
      << "the first, broken result arrived late and was ignored";
  EXPECT_EQ(thumbnail.get_accessible()->get_name(), "b.jpg");

  // A thumbnail that goes away while decoding leaves its result behind safely.
  auto gone = std::make_unique<RecipeThumbnail>(
      base64Encode(testing::encodedPicture("png", 300, 300)), "c.png");
  gone.reset();
  testing::pumpFor(50);
}

}  // namespace
}  // namespace pelmora
