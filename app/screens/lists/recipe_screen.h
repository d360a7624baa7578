// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gdkmm/pixbuf.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <string>

#include "app/models/revision.h"
#include "app/screens/lists/entry_page.h"
#include "toolkit/lifetime_guard.h"
#include "toolkit/subscription.h"
#include "toolkit/task.h"
#include "toolkit/value.h"

namespace pelmora {

class NotesController;
class SyncButton;
class SyncStatus;

// The reading view of an existing recipe: tags, the first picture, servings, the ingredients
// with "Add to shopping list", the preparation and the attachments, with "Favorite" (saved at
// once) and "Edit entry" in the top bar. It follows the controller: a recipe that was deleted,
// moved to another section or is in conflict is shown read-only with its message. It cannot be
// left while the favourite is being saved. `onEdit` opens the entry editor for the current
// revision, `onReview` the conflicts screen. The content is built once the page is in a window
// root. `controller` must outlive the screen. Main thread only.
class RecipeScreen : public EntryPage {
 public:
  RecipeScreen(NotesController& controller, RevisionPtr revision,
               std::function<void(RevisionPtr)> onEdit, std::function<void()> onReview);
  ~RecipeScreen() override;

  Task<bool> prepareToLeave() override;
  // Places the PDF export button (a managed widget) first among the actions, shown while the
  // device's "pdf" feature is on. Call before the screen is put on a stack.
  void setPdfButton(Gtk::Widget& button);
  bool saving() const { return _saving; }
  // Whether a picture is shown.
  bool showsPicture() const { return _picture.get_visible(); }

 private:
  void _build() override;
  void _rebuild();
  Task<void> _favorite(RevisionPtr revision);
  Task<void> _addToShopping();
  Task<void> _showPicture(std::string hash);

  bool _saving = false;
  std::string _pictureHash;

  Gtk::Widget* _pdf = nullptr;
  Gtk::Button _favoriteButton;
  std::unique_ptr<SyncStatus> _status;
  Gtk::Button _review;
  Gtk::Label _unavailable;
  Gtk::FlowBox _tags;
  Gtk::Image _picture;
  Gtk::Label _servings;
  Gtk::Label _ingredientsHeading;
  Gtk::Label _ingredients;
  Gtk::Button _shopping;
  Gtk::Label _preparationHeading;
  Gtk::Label _preparation;
  Gtk::Label _attachmentsHeading;
  Gtk::Box _attachments{Gtk::ORIENTATION_VERTICAL, 4};
  Subscription _listener;
  LifetimeGuard _lifetime;
};

}  // namespace pelmora
