// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/conflicts/conflict_version.h"

#include <cmath>

#include "app/models/json.h"
#include "app/models/shopping.h"

namespace pelmora {
namespace {

std::string textOf(const ValueMap& data, std::string_view key) {
  const Value* value = data.find(key);
  const std::string* text = value ? value->ifString() : nullptr;
  return text ? *text : std::string();
}

std::optional<std::string> presentText(const ValueMap& data, std::string_view key) {
  const Value* value = data.find(key);
  const std::string* text = value ? value->ifString() : nullptr;
  if (!text) return std::nullopt;
  return *text;
}

bool flagOf(const ValueMap& data, std::string_view key) {
  const Value* value = data.find(key);
  const bool* flag = value ? value->ifBool() : nullptr;
  return flag && *flag;
}

std::vector<std::string> textsOf(const ValueMap& data, std::string_view key) {
  std::vector<std::string> texts;
  const Value* value = data.find(key);
  const ValueList* list = value ? value->ifList() : nullptr;
  if (!list) return texts;
  for (const Value& element : *list) {
    if (const std::string* text = element.ifString()) texts.push_back(*text);
  }
  return texts;
}

std::vector<ConflictVersion::Attachment> attachmentsOf(const ValueMap& data) {
  std::vector<ConflictVersion::Attachment> attachments;
  const Value* value = data.find("attachments");
  const ValueList* list = value ? value->ifList() : nullptr;
  if (!list) return attachments;
  for (const Value& element : *list) {
    const ValueMap* reference = element.ifMap();
    if (!reference) continue;
    ConflictVersion::Attachment attachment;
    attachment.hash = textOf(*reference, "hash");
    attachment.name = textOf(*reference, "name");
    attachment.mime = textOf(*reference, "mime");
    const Value* size = reference->find("size");
    const std::int64_t* bytes = size ? size->ifInt() : nullptr;
    attachment.size = bytes ? *bytes : 0;
    attachments.push_back(std::move(attachment));
  }
  return attachments;
}

void indent(std::string& out, int depth) {
  out += '\n';
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

void writeIndented(std::string& out, const Value& value, int depth) {
  switch (value.type()) {
    case Value::Type::Map: {
      const ValueMap& map = value.asMap();
      if (map.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      bool first = true;
      for (const auto& [key, member] : map) {
        if (!first) out += ',';
        first = false;
        indent(out, depth + 1);
        appendQuoted(out, key);
        out += ": ";
        writeIndented(out, member, depth + 1);
      }
      indent(out, depth);
      out += '}';
      return;
    }
    case Value::Type::List: {
      const ValueList& list = value.asList();
      if (list.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      bool first = true;
      for (const Value& element : list) {
        if (!first) out += ',';
        first = false;
        indent(out, depth + 1);
        writeIndented(out, element, depth + 1);
      }
      indent(out, depth);
      out += ']';
      return;
    }
    case Value::Type::Bytes:
      out += "null";
      return;
    case Value::Type::Double:
      if (!std::isfinite(value.asDouble())) {
        out += "null";
        return;
      }
      appendCanonical(out, value);
      return;
    default:
      appendCanonical(out, value);
      return;
  }
}

}  // namespace

ConflictVersion conflictVersion(const Revision& revision) {
  ConflictVersion version;
  version.modified = revision.modified();
  version.settings = revision.key() == "config";
  version.deleted = revision.deleted();
  const ValueMap* data = revision.data().ifMap();
  if (!data) {
    version.deleted = true;
    return version;
  }
  if (version.settings) {
    version.settingsJson = indentedJson(revision.data());
    return version;
  }
  version.title = textOf(*data, "title");
  version.section = textOf(*data, "section");
  version.preview = version.section == "shopping" ? shoppingPreview(*data) : textOf(*data, "body");
  version.tags = textsOf(*data, "tags");
  version.done = flagOf(*data, "done");
  version.store = textOf(*data, "shoppingStore");
  version.subject = textOf(*data, "subject");
  version.favorite = flagOf(*data, "favorite");
  version.yield = textOf(*data, "recipeYield");
  version.ingredients = textsOf(*data, "recipeIngredients");
  version.attachments = attachmentsOf(*data);
  version.dueDate = presentText(*data, "dueDate");
  version.codeLanguage = presentText(*data, "codeLanguage");
  version.flag = presentText(*data, "flag");
  return version;
}

std::string indentedJson(const Value& value) {
  std::string out;
  writeIndented(out, value, 0);
  return out;
}

}  // namespace pelmora
