// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/flowbox.h>
#include <gtkmm/togglebutton.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/config/window_language.h"

namespace pelmora {

// The recipe categories, in their fixed order, as texts of `language`. A category is an
// ordinary tag whose text is the translated name.
std::vector<std::string> recipeCategories(const WindowLanguage& language);

// Whether the tag text (comma-separated) holds `category` as one of its trimmed tags.
bool hasRecipeCategory(std::string_view tagText, std::string_view category);

// The tag text with `category` added (`on`) or removed, written back as the distinct non-empty
// tags joined with ", " (the first occurrence kept).
std::string withRecipeCategory(std::string_view tagText, std::string_view category, bool on);

// One toggle chip per recipe category under the entry editor's tag field: on when the tag text
// holds the category; switching one hands the rewritten tag text to `onTagsChanged`. The host
// tells it about edits of the tag field through setTags(). Chips are named
// "recipe-category-" + the category's position (0 to 9). Main thread only.
class RecipeCategoryToggles : public Gtk::FlowBox {
 public:
  RecipeCategoryToggles(const WindowLanguage& language, std::string tagText,
                        std::function<void(std::string)> onTagsChanged);

  void setTags(std::string tagText);
  const std::string& tags() const { return _tags; }

 private:
  void _show();

  std::vector<std::string> _categories;
  std::string _tags;
  std::function<void(std::string)> _onTagsChanged;
  std::vector<std::unique_ptr<Gtk::ToggleButton>> _chips;
  bool _quiet = false;
};

}  // namespace pelmora
