// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/config/rgb_color.h"
#include "toolkit/value.h"

namespace pelmora {

enum class Brightness { Light, Dark };

// The colours of one brightness of the interface and the GTK style sheet built from them.
// `create` takes the settings' "colors" map (or an empty one for the built-in palette) and reads
// "<light|dark>Background", "…Accent", "…Text" and "…Surface"; a missing or malformed entry
// falls back to the built-in default, so a theme can always be built. A plain value; any thread.
class PelmoraTheme {
 public:
  static constexpr std::string_view fontFamily = "Noto Sans";
  static constexpr int cardRadius = 22;
  static constexpr int inputRadius = 16;
  static constexpr int inputPadding = 16;

  static PelmoraTheme create(Brightness brightness, const ValueMap& colors);
  // The built-in default of a colour key ("lightBackground", …); none for the surfaces, whose
  // default is derived, and for unknown keys.
  static std::optional<RgbColor> defaultColor(std::string_view key);

  Brightness brightness() const { return _brightness; }
  bool dark() const { return _brightness == Brightness::Dark; }
  RgbColor background() const { return _background; }
  RgbColor accent() const { return _accent; }
  RgbColor text() const { return _text; }
  // The colour written on the accent: near-black on light accents, white on dark ones.
  RgbColor onAccent() const { return _onAccent; }
  // The card and container colour.
  RgbColor surface() const { return _surface; }
  // Hairlines between and around surfaces: the text faded into the background.
  RgbColor outlineVariant() const { return _outlineVariant; }
  // The border of inputs and check boxes: the text faded into the background, but no further
  // than to a contrast of 3:1 with the background and the surface.
  RgbColor outline() const { return _outline; }
  // The opacity of secondary text (dim labels, hints, the search symbol) over whatever it lies
  // on: the text faded, but no further than to a contrast of 4.5:1 on the background, the
  // surface and every flag tint of a card.
  double dimOpacity() const { return _dimOpacity; }
  // Secondary text on the surface, as the hint inside an input shows it.
  RgbColor dimTextOnSurface() const { return _text.over(_surface, _dimOpacity); }
  // Text and outline of an error (an overdue badge), and the container behind it.
  RgbColor error() const { return _error; }
  RgbColor errorContainer() const { return _errorContainer; }
  // The marker behind what differs between competing versions of an entry on the surface: a
  // light one behind a changed line and a stronger one behind a changed word or field, both
  // keeping the text at 4.5:1.
  RgbColor changedLine() const { return _changedLine; }
  RgbColor changedWord() const { return _changedWord; }

  // The surfaces secondary text lies on: background, surface and each flag tint of a card.
  std::vector<RgbColor> textSurfaces() const;

  // The style sheet for the widgets below the element matched by `scope` (a CSS selector such
  // as ".pelmora-window-1"), so that windows with different themes can share one screen.
  std::string css(std::string_view scope) const;

  friend bool operator==(const PelmoraTheme&, const PelmoraTheme&) = default;

 private:
  Brightness _brightness = Brightness::Light;
  RgbColor _background;
  RgbColor _accent;
  RgbColor _text;
  RgbColor _onAccent;
  RgbColor _surface;
  RgbColor _outline;
  RgbColor _outlineVariant;
  double _dimOpacity = 1.0;
  RgbColor _error;
  RgbColor _errorContainer;
  RgbColor _changedLine;
  RgbColor _changedWord;
};

}  // namespace pelmora
