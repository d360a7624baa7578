// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/widgets/tag_completion.h"

#include <algorithm>
#include <map>
#include <set>

#include "app/models/text_utils.h"

namespace pelmora {
namespace {

struct Span {
  std::size_t begin;
  std::size_t end;
};

// The stretch between the comma before the cursor and the comma at or after it.
Span currentTag(const TagFieldValue& value) {
  const std::string& text = value.text;
  const std::size_t cursor = std::min(value.selectionStart, text.size());
  const std::size_t comma = cursor == 0 ? std::string::npos : text.rfind(',', cursor - 1);
  const std::size_t begin = comma == std::string::npos ? 0 : comma + 1;
  const std::size_t next = text.find(',', cursor);
  return {begin, next == std::string::npos ? text.size() : next};
}

std::string folded(std::string_view text) {
  return lowerCase(trimSpace(text));
}

}  // namespace

std::vector<std::string> TagCompletion::options(const TagFieldValue& value,
                                                const std::vector<std::string>& suggestions) {
  const Span current = currentTag(value);
  if (value.selectionEnd > current.end) return {};
  const std::string_view text = value.text;
  const std::string query = folded(text.substr(current.begin, current.end - current.begin));

  std::set<std::string, std::less<>> others;
  std::size_t begin = 0;
  while (begin <= text.size()) {
    const std::size_t comma = text.find(',', begin);
    const std::size_t end = comma == std::string_view::npos ? text.size() : comma;
    if (begin != current.begin) others.insert(folded(text.substr(begin, end - begin)));
    if (comma == std::string_view::npos) break;
    begin = comma + 1;
  }

  std::map<std::string, std::string> retained;
  for (const std::string& suggestion : suggestions) {
    const std::string_view trimmed = trimSpace(suggestion);
    if (trimmed.empty()) continue;
    std::string key = lowerCase(trimmed);
    if (others.contains(key) || key.find(query) == std::string::npos) continue;
    retained.try_emplace(std::move(key), trimmed);
  }
  std::vector<std::string> out;
  out.reserve(retained.size());
  for (auto& [key, tag] : retained) out.push_back(std::move(tag));
  return out;
}

TagFieldValue TagCompletion::complete(const TagFieldValue& value, std::string_view tag) {
  const Span current = currentTag(value);
  if (value.selectionEnd > current.end) {
    return {value.text, value.selectionEnd, value.selectionEnd};
  }
  std::string text = value.text.substr(0, current.begin);
  if (!text.empty()) text += ' ';
  text += tag;
  const std::string_view rest = std::string_view(value.text).substr(current.end);
  std::size_t cursor = text.size();
  if (rest.empty()) {
    text += ", ";
    cursor = text.size();
  } else {
    text += rest;
  }
  return {std::move(text), cursor, cursor};
}

}  // namespace pelmora
