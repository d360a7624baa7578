// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/config/bundle_fonts.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

namespace pelmora {

bool BundleFonts::registerFrom(const std::filesystem::path& assetsDir) {
  const std::filesystem::path folder = assetsDir / "fonts";
  const auto* name = reinterpret_cast<const FcChar8*>(folder.c_str());
  // The current configuration is the one Pango's font map reads.
  return FcConfigAppFontAddDir(nullptr, name) == FcTrue;
}

void BundleFonts::refreshFontMap() {
  PangoFontMap* map = pango_cairo_font_map_get_default();
  if (PANGO_IS_FC_FONT_MAP(map)) pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(map));
}

}  // namespace pelmora
