// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/settings/palette_dialog.h"

#include <atk/atk.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scale.h>

#include <string>

#include "app/screens/settings/color_picker_dialog.h"
#include "app/screens/settings/theme_colors.h"
#include "tests/ui/settings_fixture.h"

namespace pelmora {
namespace {

using testing::findByName;
using testing::pumpUntil;
using testing::settle;

void sendPointer(Gtk::Widget& widget, GdkEventType type, double x, double y) {
  GdkEvent* event = gdk_event_new(type);
  GdkWindow* window = GDK_WINDOW(g_object_ref(widget.get_window()->gobj()));
  if (type == GDK_MOTION_NOTIFY) {
    event->motion.window = window;
    event->motion.x = x;
    event->motion.y = y;
  } else {
    event->button.window = window;
    event->button.button = 1;
    event->button.x = x;
    event->button.y = y;
  }
  GdkDisplay* display = gdk_window_get_display(window);
  gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(display)));
  gtk_widget_event(widget.gobj(), event);
  gdk_event_free(event);
}

class PaletteDialogTest : public testing::SettingsFixture {
 protected:
  // Opens the palette of `mode` from the settings, as the user does.
  Gtk::Window& open(const std::string& mode) {
    click("palette-" + mode);
    Gtk::Window* found = nullptr;
    EXPECT_TRUE(pumpUntil([&] { return (found = testing::findWindow("palette-dialog")); }));
    settle();
    dialog = dynamic_cast<PaletteDialog*>(found);
    return *found;
  }
  Gtk::Entry& field(const std::string& name) {
    return *dynamic_cast<Gtk::Entry*>(findByName(*dialog, "palette-" + name));
  }
  bool showsError(const std::string& name) {
    return findByName(*dialog, "palette-" + name + "-error")->get_mapped();
  }
  ColorSample& presetSample(const std::string& name, const std::string& preset) {
    auto* button = dynamic_cast<Gtk::Button*>(findByName(*dialog, "preset-" + name + "-" + preset));
    return *dynamic_cast<ColorSample*>(button->get_child());
  }
  ColorSample& pickSample(const std::string& name) {
    auto* button = dynamic_cast<Gtk::Button*>(findByName(*dialog, "pick-" + name));
    auto* box = dynamic_cast<Gtk::Box*>(button->get_child());
    return *dynamic_cast<ColorSample*>(box->get_children().front());
  }
  void press(const std::string& name) {
    testing::click(*dialog, name);
    settle();
  }
  // Saves and waits for the stored colours.
  void saveAndWait() {
    press("palette-save");
    ASSERT_TRUE(pumpUntil([&] { return !testing::findWindow("palette-dialog"); }));
    ASSERT_TRUE(pumpUntil([&] { return !controller->busy(); }));
    settle();
  }
  ValueMap storedColors() {
    const ValueMap config = controller->notebook().config();
    const Value* colors = config.find("colors");
    return colors && colors->ifMap() ? *colors->ifMap() : ValueMap{};
  }

  PaletteDialog* dialog = nullptr;
};

TEST_F(PaletteDialogTest, TheLightPaletteStartsFromTheDefaultsAndWarnsOfLowContrast) {
  ASSERT_TRUE(setConfig("customColors", Value(true)));
  show();
  open("light");
  ASSERT_TRUE(dialog);
  const std::string surface = PelmoraTheme::create(Brightness::Light, {}).surface().hex();
  EXPECT_EQ(dialog->get_title(), tr("Light · Mint"));
  EXPECT_EQ(field("Background").get_text(), "F4FBF7");
  EXPECT_EQ(field("Surface").get_text(), surface);
  EXPECT_EQ(field("Accent").get_text(), "D8F3E5");
  EXPECT_EQ(field("Text").get_text(), "174B38");
  EXPECT_FALSE(findByName(*dialog, "palette-contrast-hint")->get_mapped());
  EXPECT_TRUE(presetSample("Text", "174B38").selected());
  auto* pick = findByName(*dialog, "pick-Text");
  EXPECT_EQ(pick->get_tooltip_text(), tr("Choose color") + ": " + tr("Text color"));
  EXPECT_GE(findByName(*dialog, "preset-Text-E3F4EA")->get_allocated_width(), 48);
  EXPECT_GE(findByName(*dialog, "preset-Text-E3F4EA")->get_allocated_height(), 48);

  press("preset-Text-E3F4EA");
  EXPECT_EQ(field("Text").get_text(), "E3F4EA");
  EXPECT_TRUE(presetSample("Text", "E3F4EA").selected());
  EXPECT_FALSE(presetSample("Text", "174B38").selected());
  auto* hint = dynamic_cast<Gtk::Label*>(findByName(*dialog, "palette-contrast-hint"));
  ASSERT_TRUE(hint->get_mapped());
  const std::string notes = tr("Background") + " (1.09:1), " + tr("Surface color") + " (1.07:1)";
  EXPECT_EQ(hint->get_text(),
            tr("Low text contrast on: {surfaces}. You can still save.", {{"surfaces", notes}}));

  // The hint does not keep the colours from being saved.
  saveAndWait();
  const ValueMap colors = storedColors();
  EXPECT_EQ(colors.at("lightText").asString(), "E3F4EA");
  EXPECT_EQ(colors.at("lightBackground").asString(), "F4FBF7");
  EXPECT_EQ(colors.at("lightSurface").asString(), surface);
  EXPECT_EQ(colors.at("lightAccent").asString(), "D8F3E5");
  EXPECT_FALSE(colors.contains("darkText"));
}

TEST_F(PaletteDialogTest, AFieldWithoutSixHexDigitsKeepsTheDefaultAndIsNotSaved) {
  ASSERT_TRUE(setConfig("customColors", Value(true)));
  show();
  open("light");
  testing::typeText(field("Background"), "");
  field("Background").set_text("12345");
  settle();
  EXPECT_EQ(pickSample("Background").color(), (RgbColor{0xF4, 0xFB, 0xF7}))
      << "the default stays shown";
  press("palette-save");
  EXPECT_TRUE(testing::findWindow("palette-dialog")) << "refused";
  EXPECT_TRUE(showsError("Background"));
  EXPECT_EQ(dynamic_cast<Gtk::Label*>(findByName(*dialog, "palette-Background-error"))->get_text(),
            tr("Enter six hex digits."));
  EXPECT_FALSE(showsError("Text"));
  EXPECT_FALSE(storedColors().contains("lightBackground"));

  // A preset in lower case counts as that preset.
  field("Background").set_text("fff4e0");
  settle();
  EXPECT_TRUE(presetSample("Background", "FFF4E0").selected());
  EXPECT_FALSE(showsError("Background"));
  saveAndWait();
  EXPECT_EQ(storedColors().at("lightBackground").asString(), "FFF4E0") << "written in upper case";
}

TEST_F(PaletteDialogTest, ResetPutsTheBuiltInColoursBack) {
  ASSERT_TRUE(setConfig("customColors", Value(true)));
  ASSERT_TRUE(
      setConfig("colors", Value(ValueMap{{"lightBackground", "FFFFFF"}, {"lightText", "321B48"}})));
  show();
  open("light");
  // Without a stored surface, the derived one follows the stored background.
  EXPECT_EQ(field("Surface").get_text(),
            (RgbColor{0xD8, 0xF3, 0xE5}.over(RgbColor{0xFF, 0xFF, 0xFF}, 0.15).hex()));
  EXPECT_EQ(field("Text").get_text(), "321B48");
  field("Accent").set_text("00");
  settle();
  press("palette-reset");
  EXPECT_TRUE(testing::findWindow("palette-dialog")) << "Reset keeps the dialog open";
  EXPECT_EQ(field("Background").get_text(), "F4FBF7");
  EXPECT_EQ(field("Surface").get_text(),
            PelmoraTheme::create(Brightness::Light, {}).surface().hex());
  EXPECT_EQ(field("Accent").get_text(), "D8F3E5");
  EXPECT_EQ(field("Text").get_text(), "174B38");
  EXPECT_FALSE(showsError("Accent"));
  press("palette-cancel");
  ASSERT_TRUE(pumpUntil([&] { return !testing::findWindow("palette-dialog"); }));
  EXPECT_EQ(storedColors().at("lightBackground").asString(), "FFFFFF") << "cancelled";
}

TEST_F(PaletteDialogTest, SavingTheDarkPaletteKeepsTheLightColours) {
  const ValueMap light{{"lightBackground", "FFF4E0"},
                       {"lightSurface", "FFFFFF"},
                       {"lightAccent", "D8F3E5"},
                       {"lightText", "321B48"}};
  ASSERT_TRUE(setConfig("customColors", Value(true)));
  ASSERT_TRUE(setConfig("colors", Value(light)));
  show();
  open("dark");
  EXPECT_EQ(dialog->get_title(), tr("Dark"));
  EXPECT_EQ(field("Background").get_text(), "12241C");
  press("preset-Accent-321B48");
  saveAndWait();
  const ValueMap colors = storedColors();
  for (const auto& [key, value] : light) {
    SCOPED_TRACE(key);
    EXPECT_EQ(colors.at(key), value);
  }
  EXPECT_EQ(colors.at("darkAccent").asString(), "321B48");
  EXPECT_EQ(colors.at("darkBackground").asString(), "12241C");
  EXPECT_EQ(colors.at("darkText").asString(), "E3F4EA");
  EXPECT_TRUE(app->theme() == PelmoraTheme::create(app->theme().brightness(), colors))
      << "the window shows the saved colours";
}

TEST_F(PaletteDialogTest, ThePickerPlaneFollowsTheDragToItsCorners) {
  ASSERT_TRUE(setConfig("customColors", Value(true)));
  show();
  open("light");
  press("pick-Accent");
  Gtk::Window* found = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (found = testing::findWindow("color-picker-dialog")); }));
  settle();
  auto* picker = dynamic_cast<ColorPickerDialog*>(found);
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->get_title(), tr("Accent color"));
  EXPECT_EQ(picker->color().hex(), "D8F3E5");
  auto* hex = dynamic_cast<Gtk::Label*>(findByName(*picker, "color-picker-hex"));
  EXPECT_EQ(hex->get_text(), "#D8F3E5");

  ColorPlane& plane = picker->plane();
  const int width = plane.get_allocated_width();
  EXPECT_EQ(plane.get_allocated_height(), ColorPlane::height);
  sendPointer(plane, GDK_BUTTON_PRESS, width / 2.0, 80);
  EXPECT_TRUE(plane.dragging());
  EXPECT_NEAR(picker->hsv().saturation, 0.5, 0.01);
  EXPECT_NEAR(picker->hsv().value, 0.5, 0.01);
  // Past the top-right corner: clamped to full saturation and brightness.
  sendPointer(plane, GDK_MOTION_NOTIFY, width + 40, -30);
  EXPECT_DOUBLE_EQ(picker->hsv().saturation, 1);
  EXPECT_DOUBLE_EQ(picker->hsv().value, 1);
  auto* brightness = dynamic_cast<Gtk::Scale*>(findByName(*picker, "picker-Brightness"));
  EXPECT_DOUBLE_EQ(brightness->get_value(), 100);
  EXPECT_EQ(dynamic_cast<Gtk::Label*>(findByName(*picker, "picker-Brightness-value"))->get_text(),
            "100%");
  // Down to the bottom edge: black.
  sendPointer(plane, GDK_MOTION_NOTIFY, width / 4.0, ColorPlane::height);
  EXPECT_DOUBLE_EQ(picker->hsv().value, 0);
  EXPECT_EQ(picker->color().hex(), "000000");
  sendPointer(plane, GDK_BUTTON_RELEASE, width / 4.0, ColorPlane::height);
  EXPECT_FALSE(plane.dragging());
  sendPointer(plane, GDK_MOTION_NOTIFY, width, 0);
  EXPECT_DOUBLE_EQ(picker->hsv().value, 0) << "no drag after the release";

  // The sliders say their values as they show them.
  auto* hue = dynamic_cast<Gtk::Scale*>(findByName(*picker, "picker-Hue"));
  hue->set_value(200.4);
  settle();
  EXPECT_EQ(dynamic_cast<Gtk::Label*>(findByName(*picker, "picker-Hue-value"))->get_text(), "200°");
  EXPECT_STREQ(atk_object_get_description(hue->get_accessible()->gobj()), "200°");
  brightness->set_value(50);
  auto* saturation = dynamic_cast<Gtk::Scale*>(findByName(*picker, "picker-Saturation"));
  saturation->set_value(100);
  settle();
  const std::string chosen = picker->color().hex();
  EXPECT_TRUE(testing::everyControlNamed(*picker));
  EXPECT_TRUE(testing::everyControlReachedByTab(*picker));
  testing::click(*picker, "color-picker-use");
  ASSERT_TRUE(pumpUntil([&] { return !testing::findWindow("color-picker-dialog"); }));
  settle();
  EXPECT_EQ(field("Accent").get_text(), chosen);
  EXPECT_TRUE(testing::everyControlNamed(*dialog));
  EXPECT_TRUE(testing::everyControlReachedByTab(*dialog));
}

}  // namespace
}  // namespace pelmora
