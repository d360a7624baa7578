// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/pdf_content.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "app/models/attachments.h"
#include "app/models/entry_helpers.h"
#include "app/models/shopping.h"
#include "toolkit/failure.h"

namespace pelmora {
namespace {

constexpr std::size_t kPieceCodePoints = 500;

std::string textAt(const ValueMap& map, std::string_view key) {
  const Value* value = map.find(key);
  const std::string* text = value ? value->ifString() : nullptr;
  return text ? *text : std::string();
}

std::string textAt(const Value& map, std::string_view key) {
  const ValueMap* m = map.ifMap();
  return m ? textAt(*m, key) : std::string();
}

// Byte offsets at which the code points of `line` start.
std::vector<std::size_t> codePointStarts(std::string_view line) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  return starts;
}

class ContentWriter {
 public:
  ContentWriter(const ValueMap& blobs, std::vector<PdfBlock>& out) : _blobs(blobs), _out(out) {}

  void text(std::string_view source, bool heading = false) {
    std::size_t begin = 0;
    while (true) {
      const std::size_t end = source.find('\n', begin);
      _line(source.substr(begin, end == std::string_view::npos ? end : end - begin), heading);
      if (end == std::string_view::npos) break;
      begin = end + 1;
    }
  }

  void picture(const std::string& hash) {
    const Value* blob = _blobs.find(hash);
    const std::string* base64 = blob ? blob->ifString() : nullptr;
    if (!base64) throw Failure::format("Missing image");
    _out.push_back({PdfBlock::Kind::Picture, {}, checkedAttachment(hash, *base64)});
  }

 private:
  void _line(std::string_view line, bool heading) {
    if (line.empty()) {
      _out.push_back({PdfBlock::Kind::Space, {}, {}});
      return;
    }
    const auto kind = heading ? PdfBlock::Kind::Heading : PdfBlock::Kind::Paragraph;
    const std::vector<std::size_t> starts = codePointStarts(line);
    std::size_t first = 0;  // index into starts
    while (starts.size() - first > kPieceCodePoints) {
      std::size_t count = kPieceCodePoints;
      for (std::size_t k = kPieceCodePoints - 1; k > kPieceCodePoints / 2; --k) {
        if (line[starts[first + k]] == ' ') {
          count = k + 1;
          break;
        }
      }
      const std::size_t from = starts[first];
      const std::size_t to = starts[first + count];
      _out.push_back({kind, std::string(line.substr(from, to - from)), {}});
      first += count;
    }
    _out.push_back({kind, std::string(line.substr(starts[first])), {}});
  }

  const ValueMap& _blobs;
  std::vector<PdfBlock>& _out;
};

// Rows by date, undated rows last, rows of the same date in list order.
ValueList rowsByDate(ValueList rows) {
  const auto key = [](const Value& row) {
    std::string date = textAt(row, "date");
    return date.empty() ? std::string("9999") : date;
  };
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const Value& a, const Value& b) { return key(a) < key(b); });
  return rows;
}

std::vector<std::string> rowImages(const Value& row) {
  std::vector<std::string> hashes;
  const Value* images = row.get("images");
  if (const ValueList* list = images ? images->ifList() : nullptr) {
    for (const Value& hash : *list) {
      if (hash.isString()) hashes.push_back(hash.asString());
    }
  }
  return hashes;
}

}  // namespace

std::vector<PdfBlock> pdfContent(const ValueMap& data, const ValueMap& blobs,
                                 const PdfLabels& labels) {
  std::vector<PdfBlock> out;
  ContentWriter write(blobs, out);
  std::set<std::string> shown;

  write.text(textAt(data, "title"), true);
  write.text(labels.category);
  if (const std::string destination = textAt(data, "destination"); !destination.empty()) {
    write.text(destination);
  }
  const std::string start = textAt(data, "travelStart");
  const std::string end = textAt(data, "travelEnd");
  if (!start.empty() || !end.empty()) write.text(start + " – " + end);
  if (const Value* due = data.find("dueDate"); due && due->isString()) {
    write.text(labels.due + ": " + due->asString());
  }
  const std::string section = textAt(data, "section");
  if (section == "task" || section == "homework") {
    const Value* done = data.find("done");
    write.text(done && done->isBool() && done->asBool() ? labels.completed : labels.open);
  }
  if (const std::string yield = textAt(data, "recipeYield"); !yield.empty()) {
    write.text(labels.servings + ": " + yield);
  }
  if (const Value* ingredients = data.find("recipeIngredients")) {
    if (const ValueList* list = ingredients->ifList()) {
      for (const Value& ingredient : *list) {
        if (ingredient.isString()) write.text("• " + ingredient.asString());
      }
    }
  }

  const ValueList blocks = journalRows(data, "bodyBlocks");
  if (!blocks.empty()) {
    for (const Value& block : blocks) {
      if (textAt(block, "type") == "text") {
        write.text(textAt(block, "text"));
      } else {
        const std::string hash = textAt(block, "hash");
        write.picture(hash);
        shown.insert(hash);
      }
    }
  } else {
    write.text(textAt(data, "body"));
  }

  for (const Value& item : shoppingItems(data)) {
    const Value* checked = item.get("checked");
    const bool isChecked = checked && checked->isBool() && checked->asBool();
    write.text((isChecked ? "[x] " : "[ ] ") + textAt(item, "text"));
  }

  std::set<std::string> rowPictures;
  for (const Value& row : rowsByDate(journalRows(data, "travelEvents"))) {
    write.text(textAt(row, "date") + " · " + textAt(row, "text"), true);
    write.text(textAt(row, "body"));
    for (const std::string& hash : rowImages(row)) {
      write.picture(hash);
      shown.insert(hash);
      rowPictures.insert(hash);
    }
  }

  for (const Value& ref : attachmentRefs(data)) {
    const std::string hash = textAt(ref, "hash");
    if (rowPictures.contains(hash)) continue;
    if (textAt(ref, "mime").starts_with("image/") && !shown.contains(hash)) {
      write.picture(hash);
      shown.insert(hash);
    }
    write.text(textAt(ref, "name"));
  }
  return out;
}

}  // namespace pelmora
