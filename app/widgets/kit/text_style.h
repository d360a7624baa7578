// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/label.h>

#include <string>

namespace pelmora {

// The named text styles of every screen. A style sets weight and size relative to the window's
// font (so the desktop's text scale still applies), except the two fixed ones, which keep badges
// and status lines from growing out of the shapes drawn around them.
enum class TextStyle {
  Display,     // the large heading of a main screen
  Headline,    // the title of an empty state or a prominent notice
  PageTitle,   // the title in a page's top bar
  CardTitle,   // an entry's title on its card
  Body,        // plain body text, for a label that is styled otherwise at other times
  Strong,      // a bold line of body text
  Label,       // semibold body text
  SmallLabel,  // semibold, smaller: section names, short code lines
  Small,       // secondary lines: footers, dates
  Caption,     // a short explanation below a control
  Overline,    // the heading of a group in a panel
  Code,        // monospace body text, as large as the body text around it
  Badge,       // fixed 12 px bold
  Status,      // fixed 12 px
};

// How a styled text is drawn beyond its style.
enum class TextMark {
  None,
  StruckThrough,  // a completed item
};

// Applies `style` to `label`, replacing the attributes it had. A word too long for its line is
// broken where it must be, without a hyphen that the text does not have. Main thread only.
void styleText(Gtk::Label& label, TextStyle style, TextMark mark = TextMark::None);

// Shows text the user wrote (a title, a body line) in `label`, aligned to the side its script
// starts a line on: right for Arabic or Hebrew, left for everything else, whatever language the
// interface speaks.
void setContentText(Gtk::Label& label, const std::string& text);

}  // namespace pelmora
