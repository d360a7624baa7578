// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/workspace_file.h"

#include "app/models/json.h"
#include "toolkit/failure.h"

namespace pelmora {
namespace {

ValueMap readPreferences(const Value* value) {
  if (!value || value->isNull()) return {};
  ValueMap preferences = object(*value);
  if (const Value* sections = preferences.find("visibleSections")) {
    const ValueList* list = sections->ifList();
    if (!list) throw Failure::format("Invalid device preferences");
    for (const Value& section : *list) {
      if (!section.isString()) throw Failure::format("Invalid device preferences");
    }
  }
  return preferences;
}

std::optional<ConnectionRecord> readConnection(const Value* value) {
  if (!value || value->isNull()) return std::nullopt;
  ConnectionRecord record;
  // The record is text to text; other values name nothing a folder could be opened with.
  for (const auto& [key, entry] : object(*value)) {
    if (const std::string* text = entry.ifString()) record.emplace(key, *text);
  }
  return record;
}

std::optional<std::string> readWorkspaceId(const Value* value) {
  if (!value || value->isNull()) return std::nullopt;
  if (const std::string* text = value->ifString()) return *text;
  throw Failure::format("Incomplete connection");
}

}  // namespace

WorkspaceFile WorkspaceFile::parse(std::string_view text) {
  if (text.size() > kMaxDocumentBytes) throw Failure::format("Document exceeds 32 MiB");
  // The file is this device's own writing, so its budget only stops a file that no notebook
  // could have made: twice that of a document from outside.
  const JsonBudget budget{2 * kDocumentJsonBudget.bytesPerByte, kDocumentJsonBudget.message};
  Value parsed = parseJson(text, budget);
  if (!parsed.isMap()) throw Failure::format("Expected a JSON object");
  ValueMap& root = parsed.asMap();
  Value* found = root.find("notebook");
  if (!found) throw Failure::format("Expected a JSON object");
  // Decoded from the parsed value, as from its canonical text but without a second copy of the
  // document. The limit applies to that canonical text, which can outgrow the file (numbers
  // written out in full, escaped characters), though never by a factor of 16.
  Value notebook = std::move(*found);
  if (text.size() > kMaxDocumentBytes / 16 && canonical(notebook).size() > kMaxDocumentBytes) {
    throw Failure::format("Document exceeds 32 MiB");
  }
  WorkspaceFile file;
  file.notebook = std::make_shared<const Notebook>(Notebook::decodeValue(std::move(notebook)));
  file.devicePreferences = readPreferences(root.find("devicePreferences"));
  file.connection = readConnection(root.find("credential"));
  file.workspaceId = readWorkspaceId(root.find("workspaceId"));
  if (file.connection.has_value() != file.workspaceId.has_value()) {
    throw Failure::format("Incomplete connection");
  }
  return file;
}

std::string WorkspaceFile::encode() const {
  notebook->validateAttachments(false);
  // The canonical text of the whole map, written around the notebook's own canonical text rather
  // than through toJson: that would copy every revision and write it out again. The keys below
  // are already in canonical order.
  std::string head = "{\"credential\":";
  if (connection) {
    ValueMap record;
    for (const auto& [key, text] : *connection) record.set(key, text);
    head += canonical(Value(std::move(record)));
  } else {
    head += "null";
  }
  if (!devicePreferences.empty()) {
    head += ",\"devicePreferences\":";
    head += canonical(Value(devicePreferences));
  }
  head += ",\"notebook\":";
  const std::string tail =
      ",\"workspaceId\":" + (workspaceId ? canonical(Value(*workspaceId)) : std::string("null")) +
      "}";
  const std::string body = notebook->encode();
  if (head.size() + body.size() + tail.size() > kMaxDocumentBytes) {
    throw Failure::format("Local data exceeds 32 MiB");
  }
  std::string text;
  text.reserve(head.size() + body.size() + tail.size());
  text += head;
  text += body;
  text += tail;
  return text;
}

}  // namespace pelmora
