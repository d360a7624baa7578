// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/editor/attachment_panel.h"

#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <utility>

#include "app/models/attachments.h"
#include "app/services/image_decoder.h"
#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/text_style.h"
#include "app/widgets/kit/window_context.h"
#include "toolkit/dialog_response.h"
#include "toolkit/failure.h"
#include "toolkit/glib_handles.h"
#include "toolkit/worker.h"

namespace pelmora {
namespace {

// The preview shows a picture at most this wide, and at most this tall before it scrolls.
constexpr int kPreviewWidth = 650;
constexpr int kPreviewHeight = 520;

const std::string& textOf(const ValueMap& map, std::string_view key) {
  static const std::string empty;
  const Value* value = map.find(key);
  return value && value->isString() ? value->asString() : empty;
}

std::int64_t sizeOf(const ValueMap& map) {
  const Value* value = map.find("size");
  return value && value->isInt() ? value->asInt() : 0;
}

bool isImage(std::string_view mime) {
  return mime.starts_with("image/");
}

// The checked bytes of an attachment and, for a picture, its preview.
struct Opened {
  Bytes bytes;
  ObjectPtr<GdkPixbuf> picture;  // none when it is not a picture or does not decode
};

Opened openAttachment(const std::string& hash, const std::string& base64, bool image) {
  Opened opened;
  opened.bytes = checkedAttachment(hash, base64);
  if (image) {
    try {
      if (const auto format = ImageDecoder::detectFormat(opened.bytes)) {
        opened.picture = ImageDecoder::decode(opened.bytes, *format, kPreviewWidth, 0);
      }
    } catch (const Failure&) {
      // Shown as "No preview available."; the file can still be saved.
    }
  }
  return opened;
}

void destroyChildren(Gtk::Container& container) {
  for (Gtk::Widget* child : container.get_children()) gtk_widget_destroy(child->gobj());
}

}  // namespace

BlobLookup blobsIn(std::shared_ptr<const ValueMap> blobs) {
  return [blobs = std::move(blobs)](std::string_view hash) -> const std::string* {
    if (!blobs) return nullptr;
    const Value* value = blobs->find(hash);
    return value && value->isString() ? &value->asString() : nullptr;
  };
}

std::string attachmentSizeText(std::int64_t bytes) {
  const std::int64_t kilobytes = bytes <= 0 ? 0 : (bytes - 1) / 1024 + 1;
  return std::to_string(kilobytes) + " KB";
}

std::string attachmentSaveName(std::string_view name) {
  std::string safe(name);
  for (char& c : safe) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '/' || byte < 0x20) c = '_';
  }
  if (safe.empty()) return "_";
  if (safe == "." || safe == "..") return std::string(safe.size(), '_');
  return safe;
}

AttachmentPanel::AttachmentPanel(const WindowLanguage& language, FileSaver save)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), _language(language), _saveFile(std::move(save)) {
  pack_start(_rows, false, false);
  _build();
}

AttachmentPanel::AttachmentPanel(const WindowLanguage& language, FileSaver save,
                                 ValueList attachments, BlobLookup blobs, Remove remove)
    : AttachmentPanel(language, std::move(save)) {
  update(std::move(attachments), std::move(blobs), std::move(remove));
}

void AttachmentPanel::update(ValueList attachments, BlobLookup blobs, Remove remove) {
  _attachments = std::move(attachments);
  _blobs = std::move(blobs);
  _remove = std::move(remove);
  _build();
}

void AttachmentPanel::_build() {
  destroyChildren(_rows);
  const std::string removeLabel = _language.tr("Remove attachment");
  for (std::size_t i = 0; i < _attachments.size(); ++i) {
    if (!_attachments[i].isMap()) continue;
    const ValueMap& reference = _attachments[i].asMap();
    const std::string& name = textOf(reference, "name");
    const std::string& hash = textOf(reference, "hash");
    const std::string size = attachmentSizeText(sizeOf(reference));

    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    auto* open = Gtk::make_managed<Gtk::Button>();
    open->set_relief(Gtk::RELIEF_NONE);
    auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(isImage(textOf(reference, "mime")) ? "image-x-generic-symbolic"
                                                                : "mail-attachment-symbolic",
                             Gtk::ICON_SIZE_LARGE_TOOLBAR);
    hideFromScreenReaders(*icon);
    inner->pack_start(*icon, false, false);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* nameLabel = Gtk::make_managed<Gtk::Label>();
    setContentText(*nameLabel, name);
    nameLabel->set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
    nameLabel->set_xalign(0);
    styleText(*nameLabel, TextStyle::Label);
    auto* sizeLabel = Gtk::make_managed<Gtk::Label>(size);
    sizeLabel->set_xalign(0);
    styleText(*sizeLabel, TextStyle::Small);
    sizeLabel->get_style_context()->add_class("dim-label");
    texts->pack_start(*nameLabel, false, false);
    texts->pack_start(*sizeLabel, false, false);
    inner->pack_start(*texts, true, true);
    open->add(*inner);
    nameControl(*open, "attachment-" + std::to_string(i), name + ", " + size);
    open->signal_clicked().connect([this, reference] { detach(_show(reference)); });
    row->pack_start(*open, true, true);

    if (_remove) {
      auto* remove = Gtk::make_managed<Gtk::Button>();
      remove->set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
      remove->set_relief(Gtk::RELIEF_NONE);
      remove->set_valign(Gtk::ALIGN_CENTER);
      remove->set_tooltip_text(removeLabel);
      remove->get_style_context()->add_class("circular");
      nameControl(*remove, "remove-attachment-" + std::to_string(i), removeLabel);
      if (auto* image = dynamic_cast<Gtk::Image*>(remove->get_image()))
        hideFromScreenReaders(*image);
      remove->signal_clicked().connect([this, hash] {
        // The owner usually rebuilds this panel from inside the call: copy what it needs first.
        Remove removeAttachment = _remove;
        removeAttachment(hash);
      });
      row->pack_start(*remove, false, false);
    }
    _rows.pack_start(*row, false, false);
  }
  if (!_attachments.empty()) {
    auto* note = Gtk::make_managed<Gtk::Label>(_language.tr(
        "Up to 8 MB per file. Attachments are included in backups and sync; the whole notebook is "
        "limited to 32 MB."));
    styleText(*note, TextStyle::Caption);
    note->get_style_context()->add_class("dim-label");
    note->set_xalign(0);
    note->set_line_wrap(true);
    note->set_margin_top(4);
    _rows.pack_start(*note, false, false);
  }
  _rows.show_all();
}

Task<void> AttachmentPanel::_show(ValueMap reference) {
  const LifetimeGuard::Token alive = _lifetime.token();
  std::string hash = textOf(reference, "hash");
  std::string name = textOf(reference, "name");
  const bool image = isImage(textOf(reference, "mime"));
  const std::string* content = _blobs ? _blobs(hash) : nullptr;
  if (!content) co_return;
  // Named, not a temporary: see "co_await under GCC 12" in doc/architecture.md.
  auto open = [hash, base64 = *content, image] { return openAttachment(hash, base64, image); };
  std::string worker = "pelmora-preview";
  Opened opened;
  try {
    opened = co_await runInWorker(std::move(open), std::move(worker));
  } catch (const std::exception&) {
    co_return;  // missing or damaged content: nothing opens
  }
  if (!alive) co_return;
  if (!image) {
    co_await _save(std::move(name), std::move(opened.bytes));
    co_return;
  }

  Gtk::Dialog dialog(name, true);
  nameControl(dialog, "attachment-preview-dialog", name);
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) dialog.set_transient_for(*window);
  dialog.get_style_context()->add_class("pelmora-app");
  if (const WindowContext* context = windowContextOf(*this)) {
    dialog.get_style_context()->add_class(context->styleClass());
  }
  Gtk::ScrolledWindow scroller;
  scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller.set_can_focus(false);
  scroller.set_propagate_natural_height(true);
  scroller.set_max_content_height(kPreviewHeight);
  Gtk::Image picture;
  Gtk::Label missing(_language.tr("No preview available."));
  if (opened.picture) {
    gtk_image_set_from_pixbuf(picture.gobj(), opened.picture.get());
    nameControl(picture, "attachment-preview-picture", name);
    scroller.add(picture);
    scroller.set_min_content_width(gdk_pixbuf_get_width(opened.picture.get()));
  } else {
    missing.set_margin_top(24);
    missing.set_margin_bottom(24);
    missing.set_size_request(320, -1);
    nameControl(missing, "attachment-preview-missing");
    scroller.add(missing);
  }
  dialog.get_content_area()->pack_start(scroller, true, true);
  Gtk::Button* back = dialog.add_button(_language.tr("Back"), Gtk::RESPONSE_CLOSE);
  nameControl(*back, "attachment-preview-back", _language.tr("Back"));
  Gtk::Button* saveAs = dialog.add_button(_language.tr("Save as…"), Gtk::RESPONSE_ACCEPT);
  nameControl(*saveAs, "attachment-preview-save", _language.tr("Save as…"));
  dialog.set_default_response(Gtk::RESPONSE_CLOSE);
  dialog.show_all();
  const int response = co_await DialogResponse::wait(G_OBJECT(dialog.gobj()));
  dialog.hide();
  if (!alive || response != Gtk::RESPONSE_ACCEPT) co_return;
  co_await _save(std::move(name), std::move(opened.bytes));
}

Task<void> AttachmentPanel::_save(std::string name, Bytes bytes) {
  const LifetimeGuard::Token alive = _lifetime.token();
  std::string proposed = attachmentSaveName(name);
  bool failed = false;
  try {
    std::optional<std::filesystem::path> saved =
        co_await _saveFile(std::move(proposed), std::move(bytes));
    (void)saved;  // cancelling and success both say nothing
  } catch (const std::exception&) {
    failed = true;
  }
  if (alive && failed) showMessage(*this, _language.tr("Export failed."));
}

}  // namespace pelmora
