// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/calendar_export.h"

#include <glib.h>

#include <array>
#include <charconv>
#include <vector>

#include "app/models/calendar_date.h"
#include "app/models/ids.h"
#include "app/models/text_utils.h"
#include "toolkit/failure.h"

namespace pelmora {
namespace {

constexpr std::size_t maxOctetsPerLine = 75;
constexpr std::size_t maxNameCodePoints = 80;

const std::string* textMember(const ValueMap& data, std::string_view key) {
  const Value* value = data.find(key);
  return value ? value->ifString() : nullptr;
}

bool isDeletedControl(unsigned char c) {
  return c <= 0x08 || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F) || c == 0x7F;
}

// TEXT value escaping: line breaks become "\n"; control characters that calendar readers reject
// are dropped.
std::string escapeText(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      escaped += "\\n";
    } else if (c == '\n') {
      escaped += "\\n";
    } else if (isDeletedControl(static_cast<unsigned char>(c))) {
      continue;
    } else if (c == '\\' || c == ';' || c == ',') {
      escaped += '\\';
      escaped += c;
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// Folds a content line so that no physical line exceeds 75 octets, never inside a character.
void appendFolded(std::string& out, std::string_view line) {
  std::size_t count = 0;
  const char* p = line.data();
  const char* end = p + line.size();
  while (p < end) {
    const char* next = g_utf8_find_next_char(p, end);
    if (!next) next = end;
    const auto length = static_cast<std::size_t>(next - p);
    if (count + length > maxOctetsPerLine) {
      out += "\r\n ";
      count = 1;
    }
    out.append(p, length);
    count += length;
    p = next;
  }
  out += "\r\n";
}

void appendPadded(std::string& out, long value, int width) {
  std::array<char, 16> digits{};
  const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  const auto length = static_cast<int>(end - digits.data());
  out.append(static_cast<std::size_t>(std::max(0, width - length)), '0');
  out.append(digits.data(), end);
}

// "20240105T093000Z"
std::string utcStamp(std::chrono::system_clock::time_point now) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(now);
  const auto day = std::chrono::floor<std::chrono::days>(seconds);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{seconds - day};
  std::string stamp;
  appendPadded(stamp, static_cast<int>(date.year()), 4);
  appendPadded(stamp, static_cast<long>(static_cast<unsigned>(date.month())), 2);
  appendPadded(stamp, static_cast<long>(static_cast<unsigned>(date.day())), 2);
  stamp += 'T';
  appendPadded(stamp, time.hours().count(), 2);
  appendPadded(stamp, time.minutes().count(), 2);
  appendPadded(stamp, static_cast<long>(time.seconds().count()), 2);
  stamp += 'Z';
  return stamp;
}

bool isNameReplaced(unsigned char c) {
  if (c <= 0x1F || c == 0x7F) return true;
  switch (c) {
    case '\\':
    case '/':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
      return true;
    default:
      return false;
  }
}

}  // namespace

Bytes CalendarExport::create(const ValueMap& data, std::string_view identity,
                             std::chrono::system_clock::time_point now) {
  const std::string* section = textMember(data, "section");
  const std::string* titleText = textMember(data, "title");
  const std::string_view title = titleText ? trimSpace(*titleText) : std::string_view{};
  const Value* due = data.find("dueDate");
  const bool isTask = section && (*section == "task" || *section == "homework");
  if (!isTask || !due || !parseCalendarDate(*due) || title.empty() || identity.empty())
    throw Failure::format("A task, title, identity and due date are required");

  std::string dueDay = due->asString();
  std::erase(dueDay, '-');
  const std::string* body = textMember(data, "body");

  std::vector<std::string> lines = {
      "BEGIN:VCALENDAR",
      "VERSION:2.0",
      "PRODID:-//tarvo//pelmora//EN",
      "CALSCALE:GREGORIAN",
      "BEGIN:VEVENT",
      "UID:" + sha256Hex(identity) + "@" + std::string(uidDomain),
      "DTSTAMP:" + utcStamp(now),
      "DTSTART;VALUE=DATE:" + dueDay,
      "DURATION:P1D",
      "SUMMARY:" + escapeText(title),
  };
  if (body && !body->empty()) lines.push_back("DESCRIPTION:" + escapeText(*body));
  for (const char* tail : {"CLASS:PRIVATE", "TRANSP:TRANSPARENT", "END:VEVENT", "END:VCALENDAR"})
    lines.emplace_back(tail);

  std::string file;
  for (const auto& line : lines) appendFolded(file, line);
  return Bytes(file.begin(), file.end());
}

std::string CalendarExport::fileName(std::string_view title) {
  std::string cleaned(title);
  for (char& c : cleaned) {
    if (isNameReplaced(static_cast<unsigned char>(c))) c = '_';
  }
  std::string_view name = trimSpace(cleaned);
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
  if (name.empty()) return "pelmora-task.ics";
  const char* p = name.data();
  const char* end = p + name.size();
  for (std::size_t n = 0; n < maxNameCodePoints && p < end; ++n) {
    const char* next = g_utf8_find_next_char(p, end);
    p = next ? next : end;
  }
  return "pelmora-" + std::string(name.data(), p) + ".ics";
}

}  // namespace pelmora
