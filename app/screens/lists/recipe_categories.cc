// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/lists/recipe_categories.h"

#include <algorithm>

#include "app/models/entry_helpers.h"
#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/style_class.h"

namespace pelmora {

std::vector<std::string> recipeCategories(const WindowLanguage& language) {
  return {language.tr("Breakfast"),      language.tr("Starter"), language.tr("Main course"),
          language.tr("Side dish"),      language.tr("Salad"),   language.tr("Soup"),
          language.tr("Cakes & baking"), language.tr("Dessert"), language.tr("Snack"),
          language.tr("Drink")};
}

bool hasRecipeCategory(std::string_view tagText, std::string_view category) {
  const std::vector<std::string> tags = tagsFromText(tagText);
  return std::find(tags.begin(), tags.end(), category) != tags.end();
}

std::string withRecipeCategory(std::string_view tagText, std::string_view category, bool on) {
  std::vector<std::string> tags = tagsFromText(tagText);
  const std::string name(category);
  if (on) {
    if (std::find(tags.begin(), tags.end(), name) == tags.end()) tags.push_back(name);
  } else {
    tags.erase(std::remove(tags.begin(), tags.end(), name), tags.end());
  }
  std::string out;
  for (const std::string& tag : tags) {
    if (!out.empty()) out += ", ";
    out += tag;
  }
  return out;
}

RecipeCategoryToggles::RecipeCategoryToggles(const WindowLanguage& language, std::string tagText,
                                             std::function<void(std::string)> onTagsChanged)
    : _categories(recipeCategories(language)),
      _tags(std::move(tagText)),
      _onTagsChanged(std::move(onTagsChanged)) {
  nameControl(*this, "recipe-categories");
  set_selection_mode(Gtk::SELECTION_NONE);
  set_column_spacing(8);
  set_row_spacing(8);
  set_max_children_per_line(10);
  set_can_focus(false);
  for (std::size_t i = 0; i < _categories.size(); ++i) {
    auto chip = std::make_unique<Gtk::ToggleButton>(_categories[i]);
    chip->get_style_context()->add_class("chip");
    chip->set_halign(Gtk::ALIGN_START);
    nameControl(*chip, "recipe-category-" + std::to_string(i), _categories[i]);
    chip->signal_toggled().connect([this, i] {
      if (_quiet) return;
      _tags = withRecipeCategory(_tags, _categories[i], _chips[i]->get_active());
      setStyleClass(*_chips[i], "filled", _chips[i]->get_active());
      if (_onTagsChanged) _onTagsChanged(_tags);
    });
    add(*chip);
    _chips.push_back(std::move(chip));
  }
  // The flow box's own cells take no focus: Tab goes from chip to chip.
  for (Gtk::Widget* cell : get_children()) cell->set_can_focus(false);
  show_all_children();
  _show();
}

void RecipeCategoryToggles::setTags(std::string tagText) {
  _tags = std::move(tagText);
  _show();
}

void RecipeCategoryToggles::_show() {
  _quiet = true;
  for (std::size_t i = 0; i < _chips.size(); ++i) {
    const bool on = hasRecipeCategory(_tags, _categories[i]);
    _chips[i]->set_active(on);
    setStyleClass(*_chips[i], "filled", on);
  }
  _quiet = false;
}

}  // namespace pelmora
