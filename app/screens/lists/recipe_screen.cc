// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/lists/recipe_screen.h"

#include <gdkmm/general.h>

#include <cmath>
#include <numbers>

#include "app/models/attachments.h"
#include "app/models/base64.h"
#include "app/models/entry_details.h"
#include "app/models/entry_helpers.h"
#include "app/models/entry_save.h"
#include "app/screens/lists/list_support.h"
#include "app/screens/lists/shopping_target.h"
#include "app/screens/pelmora_app.h"
#include "app/services/image_decoder.h"
#include "app/services/notes_controller.h"
#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/text_style.h"
#include "app/widgets/kit/window_context.h"
#include "app/widgets/sync_button.h"
#include "app/widgets/sync_status.h"
#include "toolkit/failure.h"
#include "toolkit/worker.h"

namespace pelmora {
namespace {

constexpr int kPictureHeight = 240;
constexpr int kPictureMaxWidth = 720;
constexpr double kPictureRadius = 16;
constexpr double kReadingLineHeight = 1.6;

std::vector<std::string> textList(const ValueMap& data, std::string_view key) {
  std::vector<std::string> out;
  if (const Value* list = data.find(key); list && list->ifList()) {
    for (const Value& value : *list->ifList()) {
      if (const std::string* text = value.ifString()) out.push_back(*text);
    }
  }
  return out;
}

void heading(Gtk::Label& label, const std::string& text) {
  label.set_text(text);
  label.set_xalign(0);
  label.set_margin_top(8);
  styleText(label, TextStyle::Headline);
}

// The picture with rounded corners, as a surface at the window's scale.
Cairo::RefPtr<Cairo::Surface> rounded(const Glib::RefPtr<Gdk::Pixbuf>& picture, int scale) {
  const int width = picture->get_width();
  const int height = picture->get_height();
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
  cairo_surface_set_device_scale(surface->cobj(), scale, scale);
  auto cr = Cairo::Context::create(surface);
  cr->scale(1.0 / scale, 1.0 / scale);
  const double r = kPictureRadius * scale;
  cr->begin_new_sub_path();
  cr->arc(width - r, r, r, -std::numbers::pi / 2, 0);
  cr->arc(width - r, height - r, r, 0, std::numbers::pi / 2);
  cr->arc(r, height - r, r, std::numbers::pi / 2, std::numbers::pi);
  cr->arc(r, r, r, std::numbers::pi, 3 * std::numbers::pi / 2);
  cr->close_path();
  cr->clip();
  Gdk::Cairo::set_source_pixbuf(cr, picture, 0, 0);
  cr->paint();
  return surface;
}

}  // namespace

RecipeScreen::RecipeScreen(NotesController& controller, RevisionPtr revision,
                           std::function<void(RevisionPtr)> onEdit, std::function<void()> onReview)
    : EntryPage("recipe-screen", "recipe", controller, std::move(revision), std::move(onEdit),
                std::move(onReview)) {}

void RecipeScreen::setPdfButton(Gtk::Widget& button) {
  _pdf = &button;
  addAction(button);
  button.set_visible(_controller.featureEnabled("pdf"));
}

RecipeScreen::~RecipeScreen() {
  _listener.reset();
}

void RecipeScreen::_build() {
  PelmoraApp& app = *PelmoraApp::of(*this);
  const WindowLanguage& language = app.language();
  Clock& clock = app.clock();

  _addSyncAction(language, clock);
  makeIconButton(_favoriteButton, "recipe-favorite", language.tr("Favorite"),
                 "non-starred-symbolic");
  _favoriteButton.signal_clicked().connect([this] {
    const View view = _view();
    if (view.current) detach(_favorite(view.current));
  });
  addAction(_favoriteButton);
  _makeEditButton(language);
  addAction(_edit);

  Gtk::Box& body = content();
  _status = std::make_unique<SyncStatus>(_controller, language, clock, true, true);
  body.pack_start(*_status, Gtk::PACK_SHRINK);
  makeIconButton(_review, "review-conflicts", language.tr("Review conflicts"),
                 "dialog-warning-symbolic", language.tr("Review conflicts"));
  _review.set_halign(Gtk::ALIGN_START);
  _review.set_no_show_all(true);
  _review.signal_clicked().connect([this] {
    if (_onReview) _onReview();
  });
  body.pack_start(_review, Gtk::PACK_SHRINK);
  _makeUnavailableNote(
      _unavailable, "recipe-unavailable",
      language.tr("This entry is no longer available. Please return to the overview."));
  body.pack_start(_unavailable, Gtk::PACK_SHRINK);

  nameControl(_tags, "recipe-tags");
  _tags.set_selection_mode(Gtk::SELECTION_NONE);
  _tags.set_column_spacing(6);
  _tags.set_row_spacing(6);
  _tags.set_max_children_per_line(20);
  _tags.set_can_focus(false);
  _tags.set_no_show_all(true);
  body.pack_start(_tags, Gtk::PACK_SHRINK);

  nameControl(_picture, "recipe-picture");
  _picture.set_halign(Gtk::ALIGN_START);
  _picture.set_no_show_all(true);
  body.pack_start(_picture, Gtk::PACK_SHRINK);

  nameControl(_servings, "recipe-servings");
  _servings.set_xalign(0);
  _servings.set_line_wrap(true);
  styleText(_servings, TextStyle::Label);
  _servings.set_no_show_all(true);
  body.pack_start(_servings, Gtk::PACK_SHRINK);

  heading(_ingredientsHeading, language.tr("Ingredients"));
  body.pack_start(_ingredientsHeading, Gtk::PACK_SHRINK);
  nameControl(_ingredients, "recipe-ingredients");
  _ingredients.set_xalign(0);
  _ingredients.set_line_wrap(true);
  _ingredients.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  _ingredients.set_selectable(true);
  _ingredients.set_no_show_all(true);
  styleText(_ingredients, TextStyle::Body);
  setLineHeight(_ingredients, 1.4);
  body.pack_start(_ingredients, Gtk::PACK_SHRINK);
  makeIconButton(_shopping, "recipe-add-to-shopping", language.tr("Add to shopping list"),
                 "list-add-symbolic", language.tr("Add to shopping list"));
  _shopping.set_halign(Gtk::ALIGN_START);
  _shopping.set_no_show_all(true);
  _shopping.signal_clicked().connect([this] { detach(_addToShopping()); });
  body.pack_start(_shopping, Gtk::PACK_SHRINK);

  heading(_preparationHeading, language.tr("Preparation"));
  body.pack_start(_preparationHeading, Gtk::PACK_SHRINK);
  nameControl(_preparation, "recipe-preparation");
  _preparation.set_xalign(0);
  _preparation.set_line_wrap(true);
  _preparation.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  _preparation.set_selectable(true);
  styleText(_preparation, TextStyle::Body);
  setLineHeight(_preparation, kReadingLineHeight);
  body.pack_start(_preparation, Gtk::PACK_SHRINK);

  nameControl(_attachments, "recipe-attachments");
  _attachments.set_no_show_all(true);
  body.pack_start(_attachments, Gtk::PACK_SHRINK);

  body.show_all();
  _listener = _controller.addListener([this] { _rebuild(); });
  _rebuild();
}

void RecipeScreen::_rebuild() {
  if (!_built) return;
  const WindowLanguage& language = languageOf(*this);
  const View view = _view();
  _showHeader(view, language.tr("Recipe"));
  if (_pdf) _pdf->set_visible(_controller.featureEnabled("pdf"));
  const bool usable = view.valid && !_saving && !_controller.busy();
  const bool favorite = flagField(view.data, "favorite");
  _favoriteButton.set_image_from_icon_name(favorite ? "starred-symbolic" : "non-starred-symbolic",
                                           Gtk::ICON_SIZE_BUTTON);
  if (Gtk::Widget* image = _favoriteButton.get_image()) hideFromScreenReaders(*image);
  _favoriteButton.set_sensitive(usable);
  _edit.set_sensitive(usable);
  _review.set_visible(view.inConflict);
  _unavailable.set_visible(!view.valid);

  const std::vector<std::string> tags = textList(view.data, "tags");
  // The flow box wraps each chip in a child of its own making, which GTK frees when it is
  // destroyed (the chip inside goes with it).
  for (Gtk::Widget* cell : _tags.get_children()) gtk_widget_destroy(cell->gobj());
  for (const std::string& tag : tags) {
    auto* chip = Gtk::make_managed<Gtk::Label>(tag);
    chip->get_style_context()->add_class("tag-chip");
    // As wide as its text: the flow box shares out the rest of the line otherwise.
    chip->set_halign(Gtk::ALIGN_START);
    _tags.add(*chip);
    chip->show();
  }
  for (Gtk::Widget* cell : _tags.get_children()) cell->set_can_focus(false);
  _tags.set_visible(!tags.empty());

  std::string pictureHash;
  const ValueList attachments = attachmentRefs(view.data);
  for (const Value& reference : attachments) {
    const std::string* mime = textMember(reference, "mime");
    if (mime && mime->starts_with("image/")) {
      if (const std::string* hash = textMember(reference, "hash")) pictureHash = *hash;
      break;
    }
  }
  if (pictureHash != _pictureHash) {
    _pictureHash = pictureHash;
    _picture.hide();
    if (!pictureHash.empty()) detach(_showPicture(pictureHash));
  }

  const std::string& servings = textField(view.data, "recipeYield");
  _servings.set_text(language.tr("Servings") + ": " + servings);
  _servings.set_visible(!servings.empty());
  const std::vector<std::string> ingredients = textList(view.data, "recipeIngredients");
  std::string lines;
  for (const std::string& line : ingredients) {
    if (!lines.empty()) lines += '\n';
    lines += "\u2022 " + line;
  }
  _ingredients.set_text(lines);
  setLineHeight(_ingredients, 1.4);
  _ingredients.set_visible(!ingredients.empty());
  _shopping.set_visible(!ingredients.empty());
  _shopping.set_sensitive(usable);
  setContentText(_preparation, textField(view.data, "body"));
  setLineHeight(_preparation, kReadingLineHeight);

  discardLater(_attachments, _attachments.get_children(), _lifetime.token());
  for (const Value& reference : attachments) {
    const std::string* name = textMember(reference, "name");
    const Value* size = reference.get("size");
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("mail-attachment-symbolic", Gtk::ICON_SIZE_BUTTON);
    hideFromScreenReaders(*icon);
    auto* label = Gtk::make_managed<Gtk::Label>(name ? *name : std::string());
    label->set_xalign(0);
    label->set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
    auto* sizeLabel = Gtk::make_managed<Gtk::Label>();
    if (size && size->ifInt()) {
      const std::int64_t kb = std::max<std::int64_t>(1, (*size->ifInt() + 1023) / 1024);
      sizeLabel->set_text(language.tr("{size} KB", {{"size", std::to_string(kb)}}));
    }
    sizeLabel->get_style_context()->add_class("dim-label");
    row->pack_start(*icon, Gtk::PACK_SHRINK);
    row->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
    row->pack_start(*sizeLabel, Gtk::PACK_SHRINK);
    row->show_all();
    _attachments.pack_start(*row, Gtk::PACK_SHRINK);
  }
  _attachments.set_visible(!attachments.empty());
}

Task<void> RecipeScreen::_showPicture(std::string hash) {
  const LifetimeGuard::Token alive = _lifetime.token();
  const std::string* stored = _controller.notebook().attachmentBlob(hash);
  if (!stored) co_return;
  const int scale = std::max(1, get_scale_factor());
  auto decode = [base64 = *stored, scale]() -> ObjectPtr<GdkPixbuf> {
    try {
      const Bytes bytes = base64Decode(base64);
      const auto format = ImageDecoder::detectFormat(bytes);
      if (!format) return nullptr;
      return ImageDecoder::decode(bytes, *format, kPictureMaxWidth * scale, kPictureHeight * scale);
    } catch (const Failure&) {
      return nullptr;
    }
  };
  std::string worker = "recipe-picture";
  ObjectPtr<GdkPixbuf> decoded = co_await runInWorker(std::move(decode), std::move(worker));
  if (!alive || hash != _pictureHash || !decoded) co_return;
  Glib::RefPtr<Gdk::Pixbuf> picture = Glib::wrap(decoded.release());
  _picture.set(rounded(picture, scale));
  _picture.show();
}

Task<void> RecipeScreen::_favorite(RevisionPtr revision) {
  if (_saving || !revision || !revision->data().isMap() || _controller.busy()) co_return;
  const LifetimeGuard::Token alive = _lifetime.token();
  const ValueMap& data = revision->data().asMap();
  SaveItemRequest request;
  request.key = revision->key();
  request.baseRevision = revision->id();
  request.section = textField(data, "section");
  request.title = textField(data, "title");
  request.body = textField(data, "body");
  request.tags = textList(data, "tags");
  request.done = flagField(data, "done");
  ValueMap flipped = data;
  flipped.set("favorite", !flagField(data, "favorite"));
  request.content = ContentDetails::fromData(flipped);
  _saving = true;
  _rebuild();
  const bool saved = co_await _controller.saveItem(std::move(request));
  if (!alive) co_return;
  _saving = false;
  _rebuild();
  if (!saved) showMessage(*this, languageOf(*this).tr("Not saved. Please try again."));
}

Task<void> RecipeScreen::_addToShopping() {
  const View view = _view();
  if (!view.valid || _saving || _controller.busy()) co_return;
  const LifetimeGuard::Token alive = _lifetime.token();
  std::vector<std::string> lines = textList(view.data, "recipeIngredients");
  const bool added = co_await showRecipeShopping(*this, _controller, std::move(lines));
  if (!alive || !added) co_return;
  showMessage(*this, languageOf(*this).tr("Ingredients added to the shopping list."));
}

Task<bool> RecipeScreen::prepareToLeave() {
  co_return !_saving;
}

}  // namespace pelmora
