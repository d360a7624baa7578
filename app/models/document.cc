// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/models/document.h"

namespace pelmora {
namespace {

const std::string* blockText(const Value& block) {
  const Value* type = block.get("type");
  const std::string* typeText = type ? type->ifString() : nullptr;
  if (!typeText || *typeText != "text") return nullptr;
  const Value* text = block.get("text");
  return text ? text->ifString() : nullptr;
}

// Equal apart from their "text" values: the same formatting, so the texts can be joined.
bool sameFormatting(const ValueMap& a, const ValueMap& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [key, value] : a) {
    if (key == "text") continue;
    const Value* other = b.find(key);
    if (!other || !(*other == value)) return false;
  }
  return b.contains("text");
}

}  // namespace

ValueList normalizeDocument(const ValueList& blocks) {
  ValueList out;
  for (const Value& block : blocks) {
    const std::string* text = blockText(block);
    if (text) {
      if (!out.empty() && blockText(out.back()) &&
          sameFormatting(out.back().asMap(), block.asMap())) {
        out.back().asMap()["text"].asString() += *text;
        continue;
      }
      if (text->empty() && block.asMap().size() < 3) continue;
    }
    out.push_back(block);
  }
  if (out.empty()) out.push_back(ValueMap{{"type", "text"}, {"text", ""}});
  return out;
}

std::string documentText(const ValueList& blocks) {
  std::string out;
  for (const Value& block : blocks) {
    if (const std::string* text = blockText(block)) out += *text;
  }
  return out;
}

}  // namespace pelmora
