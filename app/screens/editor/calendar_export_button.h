// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm/label.h>

#include <functional>
#include <string>

#include "app/config/window_language.h"
#include "app/screens/editor/attachment_picker.h"
#include "app/screens/editor/export_button.h"
#include "toolkit/clock.h"
#include "toolkit/task.h"
#include "toolkit/value.h"

namespace pelmora {

// The outlined "Export to calendar" button (identifier "export-task-calendar") of a task with a
// due date. Pressing it takes the draft that `data` yields; a blank title says "Please enter a
// title."; otherwise it builds the iCalendar file for the entry `identity`, stamped with the
// clock's time, and offers it to `save` under CalendarExport::fileName of the title. While it
// runs, a spinner replaces the symbol and the button is disabled. Any failure, also a draft the
// file cannot be made of, says "Export failed."; cancelling and success say nothing. `clock`
// must outlive the button. Main thread only.
class CalendarExportButton : public ExportButton {
 public:
  using Provider = std::function<ValueMap()>;

  CalendarExportButton(const WindowLanguage& language, FileSaver save, Provider data,
                       std::string identity, Clock& clock = Clock::system());

 private:
  Task<void> _export() override;

  Provider _data;
  std::string _identity;
  Clock& _clock;
  Gtk::Label _label;
};

}  // namespace pelmora
