// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/config/pelmora_theme.h"

#include <array>
#include <utility>

namespace pelmora {
namespace {

constexpr std::array<std::pair<std::string_view, RgbColor>, 6> kDefaults = {{
    {"lightBackground", {0xF4, 0xFB, 0xF7}},
    {"lightAccent", {0xD8, 0xF3, 0xE5}},
    {"lightText", {0x17, 0x4B, 0x38}},
    {"darkBackground", {0x12, 0x24, 0x1C}},
    {"darkAccent", {0x24, 0x4E, 0x3C}},
    {"darkText", {0xE3, 0xF4, 0xEA}},
}};

constexpr RgbColor kOnLightAccent{0x10, 0x1A, 0x15};
constexpr RgbColor kWhite{0xFF, 0xFF, 0xFF};

RgbColor colorOf(const ValueMap& colors, const std::string& key) {
  if (const Value* value = colors.find(key)) {
    if (const std::string* text = value->ifString()) {
      if (auto color = RgbColor::parse(*text)) return *color;
    }
  }
  return *PelmoraTheme::defaultColor(key);
}

std::string rgba(RgbColor color, double alpha) {
  return "alpha(" + color.css() + ", " + std::to_string(alpha).substr(0, 4) + ")";
}

}  // namespace

std::optional<RgbColor> PelmoraTheme::defaultColor(std::string_view key) {
  for (const auto& [name, color] : kDefaults) {
    if (name == key) return color;
  }
  return std::nullopt;
}

PelmoraTheme PelmoraTheme::create(Brightness brightness, const ValueMap& colors) {
  const std::string prefix = brightness == Brightness::Dark ? "dark" : "light";
  PelmoraTheme theme;
  theme._brightness = brightness;
  theme._background = colorOf(colors, prefix + "Background");
  theme._accent = colorOf(colors, prefix + "Accent");
  theme._text = colorOf(colors, prefix + "Text");
  theme._onAccent = theme._accent.relativeLuminance() > 0.4 ? kOnLightAccent : kWhite;
  const Value* surface = colors.find(prefix + "Surface");
  const std::string* surfaceText = surface ? surface->ifString() : nullptr;
  std::optional<RgbColor> storedSurface =
      surfaceText ? RgbColor::parse(*surfaceText) : std::nullopt;
  theme._surface = storedSurface ? *storedSurface
                                 : theme._accent.over(theme._background,
                                                      brightness == Brightness::Dark ? 0.35 : 0.15);
  theme._outline = theme._text.over(theme._background, 0.5);
  theme._outlineVariant = theme._text.over(theme._background, 0.2);
  return theme;
}

std::string PelmoraTheme::css(std::string_view scope) const {
  const std::string s(scope);
  const std::string bg = _background.css();
  const std::string fg = _text.css();
  const std::string surface = _surface.css();
  const std::string accent = _accent.css();
  const std::string onAccent = _onAccent.css();
  std::string css;
  auto rule = [&](const std::string& selectors, const std::string& body) {
    css += selectors + " {\n" + body + "}\n";
  };
  rule(s, "  background-color: " + bg + ";\n  color: " + fg + ";\n  font-family: \"" +
              std::string(fontFamily) +
              "\";\n  transition: background-color 200ms ease-in-out, color 200ms ease-in-out;\n");
  rule(s + " label", "  color: " + fg + ";\n");
  rule(s + " .dim-label", "  color: " + rgba(_text, 0.72) + ";\n  opacity: 1;\n");
  rule(s + " .top-bar", "  background-color: " + surface + ";\n  color: " + fg +
                            ";\n  box-shadow: none;\n  border: none;\n  padding: 10px 16px;\n");
  rule(s + " .card", "  background-color: " + surface + ";\n  border-radius: " +
                         std::to_string(cardRadius) + "px;\n  border: 1px solid " +
                         rgba(_outlineVariant, 0.5) + ";\n  box-shadow: none;\n  padding: 16px;\n");
  rule(s + " entry, " + s + " .filled-input",
       "  background-color: " + surface + ";\n  background-image: none;\n  color: " + fg +
           ";\n  border: 1px solid " + _outline.css() + ";\n  border-radius: " +
           std::to_string(inputRadius) + "px;\n  padding: " + std::to_string(inputPadding) +
           "px;\n  box-shadow: none;\n  caret-color: " + fg + ";\n");
  rule(s + " entry:focus, " + s + " .filled-input:focus-within",
       "  border-color: " + fg + ";\n  box-shadow: inset 0 0 0 1px " + fg + ";\n");
  rule(s + " button", "  background-image: none;\n  background-color: " + surface + ";\n  color: " +
                          fg + ";\n  border: 1px solid " + rgba(_outlineVariant, 0.8) +
                          ";\n  border-radius: 999px;\n  box-shadow: none;\n  text-shadow: none;\n "
                          " -gtk-icon-shadow: none;\n  padding: 6px 16px;\n");
  rule(s + " button:hover", "  background-color: " + rgba(_accent, 0.8) + ";\n");
  rule(s + " button.flat", "  background-color: transparent;\n  border-color: transparent;\n");
  rule(s + " button.flat:hover", "  background-color: " + rgba(_accent, 0.6) + ";\n");
  rule(s + " button.suggested-action, " + s + " button.filled",
       "  background-color: " + accent + ";\n  color: " + onAccent +
           ";\n  border-color: " + accent + ";\n");
  rule(s + " button.suggested-action label, " + s + " button.filled label",
       "  color: " + onAccent + ";\n");
  rule(s + " button.destructive-action",
       "  background-color: @error_color;\n  color: #FFFFFF;\n  border-color: @error_color;\n");
  rule(s + " button.destructive-action label", "  color: #FFFFFF;\n");
  // Icon-only buttons are round rather than the pill the padding would make of them.
  rule(s + " button.circular", "  padding: 6px;\n  min-width: 24px;\n  min-height: 24px;\n");
  rule(s + " button.chip", "  padding: 4px 14px;\n");
  // The floating button lies over the cards, so it casts the one shadow of the screen.
  const std::string shadow = rgba(RgbColor{0, 0, 0}, dark() ? 0.5 : 0.25);
  rule(s + " button.floating-action",
       "  padding: 10px 20px;\n  box-shadow: 0 2px 8px " + shadow + ";\n");
  rule(s + " button.navigation-row", "  padding: 8px 12px;\n");
  rule(s + " .navigation-panel", "  border-right: 1px solid " + rgba(_outlineVariant, 0.5) + ";\n");
  // A notice across the page: a card, but with room only for its line and its buttons.
  rule(s + " .banner", "  padding: 8px 8px 8px 16px;\n");
  rule(s + " .entry-card:hover", "  border-color: " + _outline.css() + ";\n");
  // Where the keyboard is: a solid ring in the text colour, which the base theme draws as a faint
  // dotted line. Inside the control, so that no neighbour covers it.
  rule(s + " *:focus", "  outline-color: " + fg +
                           ";\n  outline-style: solid;\n  outline-width: 2px;\n  outline-offset: "
                           "-3px;\n");
  rule(s + " button:focus", "  -gtk-outline-radius: 999px;\n");
  rule(s + " checkbutton:focus", "  outline-offset: 0;\n  -gtk-outline-radius: 6px;\n");
  // The base theme leaves a dialog's buttons at its very edge.
  rule(s + " .dialog-action-box", "  margin: 8px 16px 16px 16px;\n");
  // The turning sync symbol keeps the text colour while its button is disabled.
  rule(s + " .syncing", "  color: " + fg + ";\n");
  rule(s + " switch", "  background-image: none;\n  background-color: " + surface +
                          ";\n  border-color: " + _outline.css() + ";\n");
  rule(s + " switch:checked", "  background-color: " + fg + ";\n");
  rule(s + " switch slider", "  background-image: none;\n  background-color: " + bg + ";\n");
  rule(s + " selection, " + s + " *:selected",
       "  background-color: " + accent + ";\n  color: " + onAccent + ";\n");
  // The transient message stands out in inverse colours, as a short-lived note over the page.
  rule(s + " .transient-message", "  background-color: " + fg + ";\n  color: " + bg +
                                      ";\n  border-radius: 8px;\n  padding: 12px 20px;\n");
  rule(s + " .transient-message label", "  color: " + bg + ";\n");
  rule(s + " separator", "  background-color: " + rgba(_outlineVariant, 0.5) + ";\n");
  rule(s + " scrolledwindow, " + s + " viewport, " + s + " stack",
       "  background-color: transparent;\n");
  return css;
}

}  // namespace pelmora
