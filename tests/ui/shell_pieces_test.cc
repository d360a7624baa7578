// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "app/screens/pelmora_app.h"
#include "app/screens/startup_failure_screen.h"
#include "app/widgets/brand.h"
#include "app/widgets/brand_images.h"
#include "tests/ui/shell_fixture.h"

namespace pelmora {
namespace {

const std::filesystem::path kAssets = std::filesystem::path(PELMORA_BUNDLE_DIR) / "data/assets";

TEST(StartupFailureScreenTest, ShowsTheFixedNoticeAndTheFailureSelectably) {
  StartupFailureScreen screen("File system: Permission denied");
  EXPECT_EQ(screen.label().get_text(),
            "pelmora\nDie lokale Ablage konnte nicht geöffnet werden. / Local storage could not be "
            "opened.\nFile system: Permission denied");
  EXPECT_TRUE(screen.label().get_selectable());
}

class BrandTest : public testing::ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    blockOn(BrandImages::load(kAssets));
  }
  void TearDown() override { BrandImages::clear(); }
};

TEST_F(BrandTest, TheBundleHoldsBothMarksAtFullSize) {
  for (bool dark : {false, true}) {
    auto image = BrandImages::image(dark);
    ASSERT_TRUE(image) << dark;
    EXPECT_EQ(image->get_width(), 512);
    EXPECT_EQ(image->get_height(), 512);
  }
}

TEST_F(BrandTest, TheMarkFollowsTheWindowsTheme) {
  PelmoraAppOptions options;
  options.controller = controller.get();
  options.home = [](PelmoraApp&) { return Gtk::make_managed<Brand>(true); };
  auto* app = Gtk::make_managed<PelmoraApp>(std::move(options));
  Gtk::Window window;
  window.add(*app);
  ASSERT_TRUE(setConfig("theme", "light"));
  auto* brand = dynamic_cast<Brand*>(app->stack().root());
  ASSERT_TRUE(brand);
  EXPECT_EQ(brand->mark().size(), 70);
  EXPECT_FALSE(brand->mark().showsDark());
  EXPECT_EQ(brand->name().get_text(), "pelmora");

  ASSERT_TRUE(setConfig("theme", "dark"));
  brand = dynamic_cast<Brand*>(app->stack().root());
  EXPECT_TRUE(brand->mark().showsDark());
  EXPECT_EQ(Brand(false).mark().size(), 42);
}

TEST_F(BrandTest, AMarkWithoutImagesShowsNothing) {
  BrandImages::clear();
  BrandMark mark(28);
  EXPECT_EQ(mark.get_storage_type(), Gtk::IMAGE_EMPTY);
}

}  // namespace
}  // namespace pelmora
