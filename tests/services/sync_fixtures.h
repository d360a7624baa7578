// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/models/base64.h"
#include "app/models/ids.h"
#include "app/models/notebook.h"
#include "app/services/directory_shared_folder.h"
#include "tests/models/model_fixtures.h"

namespace pelmora::testing {

// A directory folder that counts the files it reads and creates.
class CountingFolder final : public SharedFolder {
 public:
  explicit CountingFolder(std::filesystem::path path) : _inner(std::move(path)) {}
  Task<std::vector<std::string>> list() override { return _inner.list(); }
  Task<std::string> read(std::string name) override {
    if (name.starts_with("pm-data-")) ++packetReads;
    return _inner.read(std::move(name));
  }
  Task<std::vector<std::string>> readMany(std::vector<std::string> names) override {
    Task<std::vector<std::string>> reading = _inner.readMany(std::move(names));
    std::vector<std::string> contents = co_await std::move(reading);
    packetReads += static_cast<int>(contents.size());
    co_return contents;
  }
  Task<std::optional<std::uint64_t>> entrySize(std::string name) override {
    return _inner.entrySize(std::move(name));
  }
  Task<void> create(std::string name, std::string bytes) override {
    if (name.starts_with("pm-data-")) ++packetsCreated;
    return _inner.create(std::move(name), std::move(bytes));
  }
  ConnectionRecord credential() const override { return _inner.credential(); }

  int packetReads = 0;
  int packetsCreated = 0;

 private:
  DirectorySharedFolder _inner;
};

// Adds a note called `title` (a new entry) to `notebook` and returns its key.
inline std::string addNote(Notebook& notebook, const std::string& title) {
  const std::string id = newEntryId();
  const std::string key = "item:" + id;
  notebook.put(key, Value(validEntry(id, title)));
  return key;
}

// Adds a note with one attachment of `content`; returns the blob hash.
inline std::string addNoteWithAttachment(Notebook& notebook, const std::string& content) {
  const std::string id = newEntryId();
  const Bytes bytes(content.begin(), content.end());
  const std::string hash = sha256Hex(bytes);
  notebook.setAttachmentBlob(hash, base64Encode(bytes));
  ValueMap data = validEntry(id, "with attachment");
  data.set("attachments",
           ValueList{Value(ValueMap{{"hash", hash},
                                    {"name", "a.txt"},
                                    {"mime", "text/plain"},
                                    {"size", static_cast<long long>(bytes.size())}})});
  notebook.put("item:" + id, Value(std::move(data)));
  return hash;
}

// Names in `folder` that start with `prefix`, sorted.
inline std::vector<std::string> namesWith(const std::filesystem::path& folder,
                                          const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix)) out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace pelmora::testing
