// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/config/pelmora_theme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <tuple>
#include <utility>

#include "app/models/entry_flags.h"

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
// Errors in a red that keeps 4.5:1 on its container on the default surfaces of each brightness.
constexpr RgbColor kLightError{0xB3, 0x26, 0x1E};
constexpr RgbColor kDarkError{0xFF, 0x9E, 0x94};
// The marker of changes: a highlighter's amber, which no flag colour or the default accents use.
constexpr RgbColor kLightMarker{0xF2, 0xC0, 0x3C};
constexpr RgbColor kDarkMarker{0xE0, 0xA8, 0x30};

// WCAG AA: normal text, and the parts of controls and symbols that must be seen.
constexpr double kTextContrast = 4.5;
constexpr double kGraphicContrast = 3.0;

// The least opacity, in steps of 1 % from `from` up, that is `enough`; fully opaque when none is.
double leastOpacity(double from, const std::function<bool(double)>& enough) {
  for (long percent = std::lround(from * 100); percent < 100; ++percent) {
    if (enough(percent / 100.0)) return percent / 100.0;
  }
  return 1.0;
}

RgbColor rgbOf(std::uint32_t argb) {
  return {static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
          static_cast<std::uint8_t>(argb)};
}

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
  const RgbColor text = theme._text;
  const RgbColor background = theme._background;
  const RgbColor surfaceColor = theme._surface;
  theme._outline = text.over(background, leastOpacity(0.5, [&](double opacity) {
                               const RgbColor line = text.over(background, opacity);
                               return line.contrastWith(background) >= kGraphicContrast &&
                                      line.contrastWith(surfaceColor) >= kGraphicContrast;
                             }));
  theme._outlineVariant = theme._text.over(theme._background, 0.2);
  const std::vector<RgbColor> surfaces = theme.textSurfaces();
  theme._dimOpacity = leastOpacity(0.72, [&](double opacity) {
    return std::all_of(surfaces.begin(), surfaces.end(), [&](RgbColor below) {
      return text.over(below, opacity).contrastWith(below) >= kTextContrast;
    });
  });
  theme._error = brightness == Brightness::Dark ? kDarkError : kLightError;
  theme._errorContainer =
      theme._error.over(theme._surface, brightness == Brightness::Dark ? 0.16 : 0.12);
  // The marker as strong as it can be up to `opacity` while the text stays readable on it.
  const RgbColor marker = brightness == Brightness::Dark ? kDarkMarker : kLightMarker;
  const auto markerUpTo = [&](double opacity) {
    for (long percent = std::lround(opacity * 100); percent > 0; --percent) {
      const RgbColor color = marker.over(surfaceColor, percent / 100.0);
      if (text.contrastWith(color) >= kTextContrast) return color;
    }
    return surfaceColor;
  };
  theme._changedLine = markerUpTo(brightness == Brightness::Dark ? 0.2 : 0.3);
  theme._changedWord = markerUpTo(brightness == Brightness::Dark ? 0.5 : 0.62);
  return theme;
}

std::vector<RgbColor> PelmoraTheme::textSurfaces() const {
  std::vector<RgbColor> surfaces = {_background, _surface};
  // A flagged card is its flag's colour at 41/255 over the surface (entryCardColor).
  for (const std::string_view flag : kFlagNames) {
    surfaces.push_back(rgbOf(flagColor(flag)).over(_surface, 41 / 255.0));
  }
  return surfaces;
}

std::string PelmoraTheme::css(std::string_view scope) const {
  const std::string s(scope);
  const std::string bg = _background.css();
  const std::string fg = _text.css();
  const std::string surface = _surface.css();
  const std::string accent = _accent.css();
  const std::string onAccent = _onAccent.css();
  // GTK 3 takes the colour of an input's hint only from this named colour, which no selector
  // can scope; the windows of one process share the notebook's palette, so they agree on it.
  std::string css = "@define-color placeholder_text_color " + dimTextOnSurface().css() + ";\n";
  auto rule = [&](const std::string& selectors, const std::string& body) {
    css += selectors + " {\n" + body + "}\n";
  };
  rule(s, "  background-color: " + bg + ";\n  color: " + fg + ";\n  font-family: \"" +
              std::string(fontFamily) +
              "\";\n  transition: background-color 200ms ease-in-out, color 200ms ease-in-out;\n");
  rule(s + " label", "  color: " + fg + ";\n");
  rule(s + " .dim-label", "  color: " + rgba(_text, _dimOpacity) + ";\n  opacity: 1;\n");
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
  // The symbols inside an input (the search glass) in the secondary text colour of the surface.
  rule(s + " entry image", "  color: " + dimTextOnSurface().css() + ";\n");
  rule(s + " entry image:hover", "  color: " + fg + ";\n");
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
  // A disabled button gives up its fill and fades its label, filled or not, so that it does not
  // look like one that can be pressed.
  const std::string faded = rgba(_text, 0.45);
  rule(s + " button:disabled, " + s + " button.suggested-action:disabled, " + s +
           " button.filled:disabled",
       "  background-color: " + rgba(_text, 0.06) + ";\n  color: " + faded +
           ";\n  border-color: transparent;\n");
  rule(s + " button.flat:disabled", "  background-color: transparent;\n");
  rule(s + " button:disabled label, " + s + " button.suggested-action:disabled label, " + s +
           " button.filled:disabled label",
       "  color: " + faded + ";\n");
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
  // A row of chips that scrolls sideways fades out, with an arrow, at an edge with more chips
  // beyond it, so that a cut chip reads as "there is more" (GTK draws the undershoot of a
  // scrolling area only at an edge it can still scroll past).
  for (const auto& [side, toward, arrow] : {std::tuple{"right", "left", "pan-end-symbolic"},
                                            std::tuple{"left", "right", "pan-start-symbolic"}}) {
    rule(s + " .chip-row undershoot." + side,
         "  background-image: -gtk-icontheme(\"" + std::string(arrow) + "\"), linear-gradient(to " +
             toward + ", " + bg + " 35%, " + rgba(_background, 0) +
             ");\n  background-repeat: no-repeat;\n  background-position: " + side +
             " center, center;\n  background-size: 16px 16px, 100% 100%;\n  color: " + fg + ";\n");
  }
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
  rule(s + " .dialog-action-box", "  margin: 0 24px 24px 24px;\n");
  // The turning sync symbol keeps the text colour while its button is disabled.
  rule(s + " .syncing", "  color: " + fg + ";\n");
  // Check boxes and radio buttons in the theme's colours: the outline around an empty box, the
  // accent with a mark in the text colour once checked.
  rule(s + " check, " + s + " radio", "  background-image: none;\n  background-color: " + surface +
                                          ";\n  border-color: " + _outline.css() +
                                          ";\n  color: " + fg + ";\n  box-shadow: none;\n");
  rule(s + " check:hover, " + s + " radio:hover", "  background-color: " + accent + ";\n");
  rule(s + " check:checked, " + s + " check:indeterminate, " + s + " radio:checked, " + s +
           " radio:indeterminate",
       "  background-image: none;\n  background-color: " + accent + ";\n  border-color: " + fg +
           ";\n  color: " + fg + ";\n");
  rule(s + " check:disabled, " + s + " radio:disabled", "  background-color: " + rgba(_text, 0.06) +
                                                            ";\n  border-color: " + faded +
                                                            ";\n  color: " + faded + ";\n");
  // The due badge: a subdued outline, or, when overdue, the error colour on its container (both
  // chosen to keep 4.5:1).
  rule(s + " .due-badge",
       "  border: 1px solid alpha(currentColor, 0.3);\n  border-radius: 8px;\n  padding: 4px "
       "8px;\n");
  rule(s + " .due-badge.overdue", "  background-color: " + _errorContainer.css() +
                                      ";\n  border-color: " + _error.css() + ";\n");
  rule(s + " .due-badge.overdue label, " + s + " .due-badge.overdue image",
       "  color: " + _error.css() + ";\n");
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
  // The cover over the unlocked diary while the application is not in front: the plain surface.
  rule(s + " .diary-cover", "  background-color: " + surface + ";\n  color: " + fg + ";\n");
  // The entry editor: a large bold title, body fields drawn as inputs with airy lines, code in
  // the monospace face and the count on the attach button.
  rule(s + " entry.editor-title", "  font-size: 23px;\n  font-weight: bold;\n");
  rule(s + " textview.editor-text, " + s + " textview.editor-text text",
       "  background-color: " + surface + ";\n  color: " + fg + ";\n");
  rule(s + " textview.editor-code", "  font-family: monospace;\n");
  rule(s + " .count-badge",
       "  background-color: " + accent + ";\n  color: " + onAccent +
           ";\n  border-radius: 999px;\n  padding: 0 6px;\n  font-size: 12px;\n"
           "  font-weight: bold;\n");
  // The settings: a failure in the error colour, a field that does not hold a colour outlined
  // in it, the palette's contrast hint, rows of a card that are buttons as wide as the card, and
  // colour swatches with no pill around them.
  rule(s + " .error-text, " + s + " .palette-hint", "  color: " + _error.css() + ";\n");
  // The edge bar: the accent's container colour behind it, its name in large extra-bold type,
  // compact cards and hint rows as wide as the list.
  rule(s + " .rail-screen",
       "  background-color: " + _accent.over(_background, dark() ? 0.22 : 0.16).css() + ";\n");
  rule(s + " .rail-brand-name", "  font-size: 20px;\n  font-weight: 800;\n");
  rule(s + " .rail-card", "  padding: 0;\n  border-radius: 14px;\n");
  rule(s + " button.rail-hint", "  padding: 6px 10px;\n");
  rule(s + " .filled-input.invalid", "  border-color: " + _error.css() + ";\n");
  // An input made of a box around an entry (a prefix before the text): the box is the field.
  rule(s + " .filled-input entry",
       "  border: none;\n  background-color: transparent;\n  padding: 0;\n  "
       "box-shadow: none;\n  min-height: 0;\n");
  rule(s + " .filled-input", "  padding: 12px 16px;\n");
  // Sliders in the text colour on a faint track.
  rule(s + " scale trough",
       "  background-image: none;\n  background-color: " + rgba(_outlineVariant, 0.8) +
           ";\n  border: none;\n  min-height: 4px;\n");
  rule(s + " scale highlight",
       "  background-image: none;\n  background-color: " + fg + ";\n  border: none;\n");
  rule(s + " scale slider", "  background-image: none;\n  background-color: " + bg +
                                ";\n  border: 2px solid " + fg + ";\n  box-shadow: none;\n");
  rule(s + " button.settings-row", "  border-radius: 16px;\n  padding: 10px 12px;\n");
  rule(s + " button.swatch", "  padding: 0;\n  min-width: 48px;\n  min-height: 48px;\n");
  // What differs between competing versions (the conflicts screen): a changed field wears the
  // word marker; a version's text lies on its card without a box of its own.
  rule(s + " .version-change", "  background-color: " + _changedWord.css() + ";\n  color: " + fg +
                                   ";\n  border-radius: 6px;\n  padding: 0 4px;\n");
  rule(s + " .version-text textview, " + s + " .version-text text",
       "  background-color: transparent;\n  color: " + fg + ";\n");
  rule(s + " .version-long-text",
       "  border: 1px solid " + rgba(_outlineVariant, 0.8) + ";\n  border-radius: 12px;\n");
  // The rich document: a framed field like the other inputs, its pictures as small tiles in it.
  rule(s + " .document-frame", "  background-color: " + surface + ";\n  border: 1px solid " +
                                   _outline.css() +
                                   ";\n  border-radius: " + std::to_string(inputRadius) + "px;\n");
  rule(s + " .document-frame:focus-within",
       "  border-color: " + fg + ";\n  box-shadow: inset 0 0 0 1px " + fg + ";\n");
  rule(s + " .document-field, " + s + " .document-field text",
       "  background-color: transparent;\n  color: " + fg + ";\n  caret-color: " + fg + ";\n");
  rule(s + " .document-field:focus", "  outline-style: none;\n");
  rule(s + " .document-tile", "  padding: 6px 4px;\n  background-color: transparent;\n");
  // A multi-line input draws its text area itself, white in the base theme.
  rule(s + " .filled-input text", "  background-color: " + surface + ";\n  color: " + fg + ";\n");
  // Lists of many rows (the items used before) in the window's colours.
  rule(s + " treeview.view", "  background-color: " + surface + ";\n  color: " + fg + ";\n");
  rule(s + " treeview.view:selected",
       "  background-color: " + accent + ";\n  color: " + onAccent + ";\n");
  rule(s + " separator", "  background-color: " + rgba(_outlineVariant, 0.5) + ";\n");
  rule(s + " scrolledwindow, " + s + " viewport, " + s + " stack",
       "  background-color: transparent;\n");
  return css;
}

}  // namespace pelmora
