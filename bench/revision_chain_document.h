// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/models/base64.h"
#include "app/models/ids.h"
#include "app/models/json.h"

namespace pelmora::bench {

// A random revision id, as written by the program.
inline std::string uuidFor(std::mt19937_64& random) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%08llx-%04llx-4%03llx-a%03llx-%012llx",
                static_cast<unsigned long long>(random() & 0xffffffff),
                static_cast<unsigned long long>(random() & 0xffff),
                static_cast<unsigned long long>(random() & 0xfff),
                static_cast<unsigned long long>(random() & 0xfff),
                static_cast<unsigned long long>(random() & 0xffffffffffff));
  return buffer;
}

// The data of the `index`th revision, of entry `entryId`, last changed at `modified`.
using RevisionData =
    std::function<ValueMap(int index, const std::string& entryId, const std::string& modified)>;

// A notebook document of `revisions` entry revisions (chains of two per entry) and `blobs`
// random attachments of `blobBytes` each, referenced by the second revisions of the first
// entries; the same `seed` gives the same document.
inline std::string revisionChainDocument(int revisions, int blobs, std::size_t blobBytes,
                                         std::uint64_t seed, const RevisionData& dataFor) {
  std::mt19937_64 random(seed);
  ValueMap blobMap;
  std::vector<ValueMap> refs;
  for (int i = 0; i < blobs; ++i) {
    Bytes bytes(blobBytes);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    const std::string hash = sha256Hex(bytes);
    blobMap.set(hash, base64Encode(bytes));
    refs.push_back(ValueMap{{"hash", hash},
                            {"name", "photo-" + std::to_string(i) + ".jpg"},
                            {"mime", "image/jpeg"},
                            {"size", static_cast<std::int64_t>(blobBytes)}});
  }
  ValueList records;
  records.reserve(static_cast<std::size_t>(revisions));
  std::string previous;
  std::string entryId;
  for (int i = 0; i < revisions; ++i) {
    const bool first = i % 2 == 0;
    if (first) {
      char id[40];
      std::snprintf(id, sizeof id, "%016llx%016llx", static_cast<unsigned long long>(random()),
                    static_cast<unsigned long long>(random()));
      entryId = id;
    }
    const std::string modified = "2024-05-" + std::to_string(10 + i % 18) + "T07:08:09.123Z";
    ValueMap data = dataFor(i, entryId, modified);
    if (i / 2 < blobs && !first) {
      data.set("attachments", ValueList{refs[static_cast<std::size_t>(i / 2)]});
    }
    const std::string id = uuidFor(random);
    ValueList parents;
    if (!first) parents.push_back(previous);
    records.push_back(ValueMap{{"revision", id},
                               {"key", "item:" + entryId},
                               {"parents", std::move(parents)},
                               {"modifiedUtc", modified},
                               {"data", std::move(data)}});
    previous = id;
  }
  ValueMap document{
      {"format", "app.tarvo.pelmora"}, {"version", 2}, {"revisions", std::move(records)}};
  if (!blobMap.empty()) document.set("attachmentBlobs", std::move(blobMap));
  return canonical(Value(std::move(document)));
}

}  // namespace pelmora::bench
