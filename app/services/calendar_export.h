// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "toolkit/value.h"

namespace pelmora {

// An iCalendar file with one all-day event on the due day of a task or homework entry.
class CalendarExport {
 public:
  // The domain part of every event UID; fixed so that re-exports of an entry replace each other.
  static constexpr std::string_view uidDomain = "pelmora.tarvo.app";

  // The file's bytes for the entry `data` (its draft or saved data map) with id `identity`,
  // stamped with `now` in UTC. The UID is the SHA-256 of `identity`, so it is the same for every
  // export of the entry. Throws a format Failure "A task, title, identity and due date are
  // required" unless the section is "task" or "homework", "dueDate" is a calendar date, the
  // trimmed title is not empty and `identity` is not empty. Pure, any thread.
  static Bytes create(const ValueMap& data, std::string_view identity,
                      std::chrono::system_clock::time_point now);

  // The proposed file name "pelmora-<title>.ics", with characters that file systems or shells
  // treat specially replaced by "_", trailing dots and spaces dropped, at most 80 code points of
  // the title, and "task" for a title that leaves nothing. `title` is valid UTF-8. Pure.
  static std::string fileName(std::string_view title);
};

}  // namespace pelmora
