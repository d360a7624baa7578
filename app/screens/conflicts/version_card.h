// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/config/pelmora_theme.h"
#include "app/config/window_language.h"
#include "app/screens/conflicts/conflict_version.h"
#include "app/screens/conflicts/version_diff.h"
#include "app/widgets/kit/text_style.h"

namespace pelmora {

class VersionText;

// One competing version on the conflicts screen: its date, "Deleted", the settings as JSON or the
// entry's fields, and the "Use this version" button, which calls `onUse`. `setMarks` marks what
// differs from the other versions; until then nothing is marked.
//
// Identifiers below `id` ("version-0-1"): the card itself, `id` + "-modified", "-deleted",
// "-settings", "-title", "-preview", "-meta", "-store", "-subject", "-favorite", "-servings",
// "-ingredients", "-attachment-<n>", "-due", "-language", "-flag" for what it shows, and
// "use-" + `id` for the button. Main thread only.
class VersionCard : public Gtk::Box {
 public:
  VersionCard(const WindowLanguage& language, const std::string& id, ConflictVersion version,
              std::function<void()> onUse);
  ~VersionCard() override;

  void setMarks(const VersionMarks& marks, const PelmoraTheme& theme);
  const VersionMarks& marks() const { return _marks; }
  void setEnabled(bool enabled) { _use.set_sensitive(enabled); }
  Gtk::Button& useButton() { return _use; }

 private:
  // A label for text as stored and the byte range of each of its lines, for marks.
  using Range = std::pair<std::size_t, std::size_t>;
  struct MarkedLabel {
    Gtk::Label* label = nullptr;
    TextStyle style = TextStyle::Body;
    // The byte range of each line that marks refer to; for a "Name: value" line, the value.
    std::vector<Range> lines;
  };
  // Packs the label at the end of the card, or into `parent`, a row of the card.
  MarkedLabel _addLabel(const std::string& suffix, const std::string& text, TextStyle style,
                        Gtk::Box* parent = nullptr);
  // A "Name: value" line, whose value is what a mark covers.
  MarkedLabel _addField(const std::string& suffix, const std::string& name,
                        const std::string& value);
  void _buildEntry(const WindowLanguage& language);
  // Restyles `label` and lays the marks over it: the line marker behind each changed line, the
  // word marker behind each changed word, or behind each range of `whole`.
  void _mark(const MarkedLabel& label, const TextMarks& marks, const std::vector<Range>& whole,
             const PelmoraTheme& theme);

  std::string _id;
  // What a screen reader adds to a control whose text is marked.
  std::string _differs;
  ConflictVersion _version;
  VersionMarks _marks;
  std::function<void()> _onUse;
  Gtk::Label _modified;
  std::unique_ptr<VersionText> _text;
  MarkedLabel _title;
  MarkedLabel _meta;
  // The meta line's parts: the section, each tag and the done mark.
  Range _sectionRange;
  std::vector<Range> _tagRanges;
  Range _doneRange;
  MarkedLabel _store;
  MarkedLabel _subject;
  MarkedLabel _favorite;
  MarkedLabel _servings;
  MarkedLabel _ingredients;
  std::vector<MarkedLabel> _attachments;
  MarkedLabel _due;
  MarkedLabel _language;
  MarkedLabel _flag;
  Gtk::Button _use;
};

}  // namespace pelmora
