// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/conflicts/conflicts_screen.h"

#include <glibmm/main.h>
#include <gtk/gtk.h>

#include <algorithm>

#include "app/config/pelmora_theme.h"
#include "app/screens/conflicts/version_card.h"
#include "app/services/notes_controller.h"
#include "app/widgets/kit/control_name.h"
#include "app/widgets/kit/dialogs.h"
#include "app/widgets/kit/text_style.h"
#include "app/widgets/kit/window_context.h"
#include "toolkit/worker.h"

namespace pelmora {
namespace {

constexpr int kMaxWidth = 900;
// Cards stand side by side from this width of the column on.
constexpr int kTwoColumnsFrom = 720;
constexpr int kPageMargins = 48;

PelmoraTheme themeOf(const Gtk::Widget& widget) {
  if (const WindowContext* context = windowContextOf(widget)) return context->theme();
  return PelmoraTheme::create(Brightness::Light, {});
}

bool marksAnything(const VersionMarks& marks) {
  return !(marks == VersionMarks{});
}

}  // namespace

ConflictsScreen::ConflictsScreen(NotesController& controller)
    : Page("conflicts-screen"), _controller(controller), _limit(kMaxWidth) {
  nameControl(_intro, "conflicts-intro");
  _intro.set_line_wrap(true);
  _intro.set_xalign(0);
  nameControl(_legend, "conflicts-legend");
  _legend.set_halign(Gtk::ALIGN_START);
  _legend.set_line_wrap(true);
  _legend.get_style_context()->add_class("version-change");
  styleText(_legend, TextStyle::Caption);
  _legend.set_no_show_all(true);
  nameControl(_empty, "conflicts-empty");
  _empty.set_xalign(0);
  _empty.set_line_wrap(true);
  _empty.get_style_context()->add_class("dim-label");
  _empty.set_no_show_all(true);
  _column.pack_start(_intro, Gtk::PACK_SHRINK);
  _column.pack_start(_legend, Gtk::PACK_SHRINK);
  _column.pack_start(_empty, Gtk::PACK_SHRINK);
  _column.pack_start(_groupsBox, Gtk::PACK_SHRINK);
  _limit.add(_column);
  content().pack_start(_limit, Gtk::PACK_SHRINK);
  show_all_children();

  _dataListener = controller.dataListeners().add([this] { _refresh(); });
  _listener = controller.addListener([this] { _updateBusy(); });
  // The cards are built once the screen is in its window, whose language they are written in.
}

ConflictsScreen::~ConflictsScreen() {
  _arrangeIdle.disconnect();
  _dataListener.reset();
  _listener.reset();
}

std::vector<VersionCard*> ConflictsScreen::cards() const {
  std::vector<VersionCard*> all;
  for (const Group& group : _groups) all.insert(all.end(), group.cards.begin(), group.cards.end());
  return all;
}

void ConflictsScreen::on_hierarchy_changed(Gtk::Widget* previousToplevel) {
  Page::on_hierarchy_changed(previousToplevel);
  // The window's language is known only now.
  _refresh();
}

void ConflictsScreen::on_style_updated() {
  Page::on_style_updated();
  // A new theme brings new marker colours; the marks are laid again only when they changed.
  _applyMarks();
}

int ConflictsScreen::_columnsFor(int width) {
  return std::min(width - kPageMargins, kMaxWidth) >= kTwoColumnsFrom ? 2 : 1;
}

void ConflictsScreen::on_size_allocate(Gtk::Allocation& allocation) {
  Page::on_size_allocate(allocation);
  const int columns = _columnsFor(allocation.get_width());
  if (columns == _columns) return;
  _columns = columns;
  // Moving the cards changes the layout, which is not done while it is being allocated.
  _arrangeIdle.disconnect();
  _arrangeIdle = Glib::signal_idle().connect([this] {
    _arrange();
    return false;
  });
}

ConflictsScreen::Shown ConflictsScreen::_current() const {
  Shown shown;
  shown.first = languageOf(*this).code();
  const Notebook& notebook = _controller.notebook();
  for (std::string& key : notebook.conflicts()) {
    std::vector<std::string> ids;
    for (const RevisionPtr& head : notebook.heads(key)) ids.push_back(head->id());
    shown.second.emplace_back(std::move(key), std::move(ids));
  }
  return shown;
}

void ConflictsScreen::_refresh() {
  Shown now = _current();
  if (_shown != now) {
    _shown = std::move(now);
    _rebuild();
  }
  _updateBusy();
}

void ConflictsScreen::_rebuild() {
  const WindowLanguage& language = languageOf(*this);
  ++_generation;
  ++_builds;
  _comparing = false;
  _lastMarkers.reset();
  setTitle(language.tr("Resolve conflicts"));
  _intro.set_text(
      language.tr("These entries were edited independently. Choose the version you want to use. "
                  "All older versions remain in the data export."));
  _empty.set_text(language.tr("No unresolved conflicts."));
  _legend.set_text(language.tr("Differs from the other versions"));
  _legend.hide();

  for (Gtk::Widget* child : _groupsBox.get_children()) _groupsBox.remove(*child), delete child;
  _groups.clear();

  const Notebook& notebook = _controller.notebook();
  std::vector<std::vector<ConflictVersion>> versions;
  std::size_t bytes = 0;
  std::size_t k = 0;
  for (const std::string& key : notebook.conflicts()) {
    Group group;
    group.key = key;
    group.heads = notebook.heads(key);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    auto* heading = Gtk::make_managed<Gtk::Label>();
    nameControl(*heading, "conflict-" + std::to_string(k) + "-heading");
    heading->set_text(key == "config" ? language.tr("Shared settings") : language.tr("Entry"));
    heading->set_xalign(0);
    styleText(*heading, TextStyle::CardTitle);
    box->pack_start(*heading, Gtk::PACK_SHRINK);
    group.grid = Gtk::make_managed<Gtk::Grid>();
    group.grid->set_column_spacing(16);
    group.grid->set_row_spacing(16);
    group.grid->set_column_homogeneous(true);
    box->pack_start(*group.grid, Gtk::PACK_SHRINK);
    std::vector<ConflictVersion> groupVersions;
    for (std::size_t i = 0; i < group.heads.size(); ++i) {
      ConflictVersion version = conflictVersion(*group.heads[i]);
      groupVersions.push_back(version);
      const std::string id = "version-" + std::to_string(k) + "-" + std::to_string(i);
      auto* card = Gtk::make_managed<VersionCard>(
          language, id, std::move(version),
          [this, key, head = group.heads[i]] { detach(choose(key, head)); });
      card->set_hexpand(true);
      group.cards.push_back(card);
      group.grid->attach(*card, 0, static_cast<int>(i), 1, 1);
    }
    bytes += comparisonSize(groupVersions);
    versions.push_back(std::move(groupVersions));
    box->show_all();
    _groupsBox.pack_start(*box, Gtk::PACK_SHRINK);
    _groups.push_back(std::move(group));
    ++k;
  }
  _empty.set_visible(_groups.empty());
  // Laid out as wide as the screen will be, so that the first frame shows the cards in place:
  // the screen's own width once it has one, else its window's.
  int width = get_allocated_width();
  if (width <= 1) {
    if (const Gtk::Widget* toplevel = get_toplevel(); toplevel && toplevel->get_is_toplevel()) {
      width = toplevel->get_allocated_width();
    }
  }
  if (width > 1) _columns = _columnsFor(width);
  _arrange();

  if (bytes <= inlineComparisonBytes) {
    for (std::size_t g = 0; g < _groups.size(); ++g)
      _groups[g].marks = compareVersions(versions[g]);
    _applyMarks();
  } else {
    _comparing = true;
    detach(_compare(_generation, std::move(versions)));
  }
}

Task<void> ConflictsScreen::_compare(std::uint64_t generation,
                                     std::vector<std::vector<ConflictVersion>> versions) {
  const LifetimeGuard::Token alive = _lifetime.token();
  auto work = [versions = std::move(versions)] {
    std::vector<std::vector<VersionMarks>> marks;
    marks.reserve(versions.size());
    for (const std::vector<ConflictVersion>& group : versions) {
      marks.push_back(compareVersions(group));
    }
    return marks;
  };
  // Named, not a temporary: see "co_await under GCC 12" in doc/architecture.md.
  std::string name = "pelmora-compare";
  std::vector<std::vector<VersionMarks>> marks =
      co_await runInWorker(std::move(work), std::move(name));
  if (!alive || generation != _generation) co_return;
  _comparing = false;
  for (std::size_t g = 0; g < _groups.size() && g < marks.size(); ++g) {
    _groups[g].marks = std::move(marks[g]);
  }
  _applyMarks();
}

void ConflictsScreen::_applyMarks() {
  const PelmoraTheme theme = themeOf(*this);
  const std::pair<RgbColor, RgbColor> markers{theme.changedLine(), theme.changedWord()};
  if (_lastMarkers == markers) return;
  bool any = false;
  bool laid = false;
  for (const Group& group : _groups) {
    if (group.marks.size() != group.cards.size()) continue;
    laid = true;
    for (std::size_t i = 0; i < group.cards.size(); ++i) {
      group.cards[i]->setMarks(group.marks[i], theme);
      any = any || marksAnything(group.marks[i]);
    }
  }
  if (!laid) return;
  _lastMarkers = markers;
  _legend.set_visible(any);
}

void ConflictsScreen::_arrange() {
  for (const Group& group : _groups) {
    const int columns = group.cards.size() > 1 ? _columns : 1;
    for (std::size_t i = 0; i < group.cards.size(); ++i) {
      gtk_container_child_set(GTK_CONTAINER(group.grid->gobj()), GTK_WIDGET(group.cards[i]->gobj()),
                              "left-attach", static_cast<int>(i) % columns, "top-attach",
                              static_cast<int>(i) / columns, nullptr);
    }
  }
}

void ConflictsScreen::_updateBusy() {
  const bool enabled = !_controller.busy();
  for (const Group& group : _groups) {
    for (VersionCard* card : group.cards) card->setEnabled(enabled);
  }
}

Task<void> ConflictsScreen::choose(std::string key, RevisionPtr chosen) {
  const LifetimeGuard::Token alive = _lifetime.token();
  // The heads the user decides between are the ones of this moment.
  std::vector<std::string> seen;
  for (const RevisionPtr& head : _controller.notebook().heads(key)) seen.push_back(head->id());
  const WindowLanguage& language = languageOf(*this);
  Question question{"use-version", language.tr("Use this version?"),
                    language.tr("This decision will be shared during the next sync."),
                    language.tr("Use version")};
  const bool confirmed = co_await confirm(*this, std::move(question));
  if (!alive || !confirmed) co_return;
  const bool resolved =
      co_await _controller.resolve(std::move(key), std::move(chosen), std::move(seen));
  if (!alive || resolved) co_return;
  showMessage(*this, languageOf(*this).tr("Not applied. Please reopen the current conflict."));
}

}  // namespace pelmora
