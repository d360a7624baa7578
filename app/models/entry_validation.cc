// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/models/entry_validation.h"

#include <string>
#include <unordered_set>

#include "app/models/attachments.h"
#include "app/models/calendar_date.h"
#include "app/models/entry_flags.h"
#include "app/models/text_utils.h"
#include "app/models/utc_time.h"
#include "toolkit/failure.h"

namespace pelmora {
namespace {

constexpr std::size_t kMaxBlocks = 1000;
constexpr std::size_t kMaxRowImages = 1000;

[[noreturn]] void fail(std::string message) {
  throw Failure::format(std::move(message));
}

// The value under `key`, or nullptr when it is absent or null ("not set").
const Value* setValue(const ValueMap& map, std::string_view key) {
  const Value* value = map.find(key);
  return value && !value->isNull() ? value : nullptr;
}

const std::string* textAt(const ValueMap& map, std::string_view key) {
  const Value* value = map.find(key);
  return value ? value->ifString() : nullptr;
}

bool isBoolAt(const ValueMap& map, std::string_view key) {
  const Value* value = map.find(key);
  return value && value->isBool();
}

bool isTextList(const Value& value) {
  const ValueList* list = value.ifList();
  if (!list) return false;
  for (const Value& element : *list) {
    if (!element.isString()) return false;
  }
  return true;
}

bool isEmptyOrDate(const Value& value) {
  const std::string* text = value.ifString();
  return text && (text->empty() || parseCalendarDate(value).has_value());
}

// Hashes of the entry's attachments, all or only images. Read leniently: the attachment list
// itself is checked later, by validateContent.
std::unordered_set<std::string> attachmentHashes(const ValueMap& data, bool imagesOnly) {
  std::unordered_set<std::string> hashes;
  const Value* refs = setValue(data, "attachments");
  const ValueList* list = refs ? refs->ifList() : nullptr;
  if (!list) return hashes;
  for (const Value& ref : *list) {
    const ValueMap* map = ref.ifMap();
    if (!map) continue;
    const std::string* hash = textAt(*map, "hash");
    if (!hash) continue;
    if (imagesOnly) {
      const std::string* mime = textAt(*map, "mime");
      if (!mime || mime->rfind("image/", 0) != 0) continue;
    }
    hashes.insert(*hash);
  }
  return hashes;
}

void validateRowImages(const Value& images, const std::unordered_set<std::string>& imageHashes) {
  const ValueList* list = images.ifList();
  if (!list || list->size() > kMaxRowImages) fail("Invalid journal images");
  std::unordered_set<std::string> seen;
  for (const Value& image : *list) {
    const std::string* hash = image.ifString();
    if (!hash || !imageHashes.contains(*hash) || !seen.insert(*hash).second) {
      fail("Invalid journal images");
    }
  }
}

void validateRows(const Value& rows, const ValueMap& data) {
  const ValueList* list = rows.ifList();
  if (!list) fail("Invalid journal entries");
  const auto imageHashes = attachmentHashes(data, true);
  std::unordered_set<std::string> ids;
  for (const Value& row : *list) {
    const ValueMap* map = row.ifMap();
    if (!map) fail("Invalid journal entry");
    if (const Value* images = map->find("images")) validateRowImages(*images, imageHashes);
    const std::string* id = textAt(*map, "id");
    const Value* date = map->find("date");
    if (!id || id->empty() || !ids.insert(*id).second || !textAt(*map, "text") ||
        !isBoolAt(*map, "checked") || !date || !isEmptyOrDate(*date) || !textAt(*map, "body")) {
      fail("Invalid journal entry");
    }
  }
}

void validateBlocks(const Value& blocks, const ValueMap& data) {
  const ValueList* list = blocks.ifList();
  if (!list || list->size() > kMaxBlocks) fail("Invalid document");
  const auto hashes = attachmentHashes(data, false);
  for (const Value& block : *list) {
    const ValueMap* map = block.ifMap();
    const std::string* type = map ? textAt(*map, "type") : nullptr;
    if (type && *type == "text" && textAt(*map, "text")) continue;
    if (type && *type == "image") {
      const std::string* hash = textAt(*map, "hash");
      if (hash && hashes.contains(*hash)) continue;
    }
    fail("Invalid document block");
  }
}

bool isEmptyOrAbsent(const ValueMap& data, std::string_view key) {
  const Value* value = setValue(data, key);
  if (!value) return true;
  const ValueList* list = value->ifList();
  return list && list->empty();
}

// A protected diary keeps everything readable inside its envelope.
void validateSealedDiary(const ValueMap& data, const Value& envelope) {
  const ValueMap* map = envelope.ifMap();
  if (!map) fail("Unsupported diary encryption");
  const std::string* entryId = textAt(*map, "entryId");
  const std::string* id = textAt(data, "id");
  const std::string* section = textAt(data, "section");
  const std::string* title = textAt(data, "title");
  const std::string* body = textAt(data, "body");
  const bool sealed = entryId && id && *entryId == *id && section && *section == "diary" && title &&
                      title->empty() && body && body->empty() && isEmptyOrAbsent(data, "tags") &&
                      isEmptyOrAbsent(data, "attachments") && isEmptyOrAbsent(data, "bodyBlocks") &&
                      isEmptyOrAbsent(data, "travelEvents");
  if (!sealed) fail("Protected diary must not contain plaintext");
  validateDiaryEnvelope(*map);
}

void validateAttachmentRef(const Value& ref, std::unordered_set<std::string>& seen) {
  const ValueMap* map = ref.ifMap();
  if (!map) fail("Invalid attachment reference");
  const std::string* hash = textAt(*map, "hash");
  const std::string* name = textAt(*map, "name");
  const Value* size = map->find("size");
  const std::int64_t* bytes = size ? size->ifInt() : nullptr;
  if (!hash || !isSha256Hex(*hash) || !seen.insert(*hash).second || !name ||
      trimSpace(*name).empty() || !textAt(*map, "mime") || !bytes || *bytes < 0 ||
      *bytes > static_cast<std::int64_t>(kMaxAttachmentBytes)) {
    fail("Invalid attachment reference");
  }
}

bool isDateTimeText(const ValueMap& data, std::string_view key) {
  const std::string* text = textAt(data, key);
  return text && isIsoDateOrDateTime(*text);
}

}  // namespace

void validateItem(const ValueMap& data) {
  validateJournal(data);
  const Value* items = data.find("shoppingItems");
  validateShoppingItems(items ? *items : Value());
  validateContent(data);

  const Value* dueDate = setValue(data, "dueDate");
  const Value* codeLanguage = setValue(data, "codeLanguage");
  const Value* flag = setValue(data, "flag");
  if ((dueDate && !parseCalendarDate(*dueDate)) || (codeLanguage && !codeLanguage->isString()) ||
      (flag && !(flag->isString() && isFlagName(flag->asString())))) {
    fail("Invalid entry details");
  }

  const std::string* id = textAt(data, "id");
  const Value* tags = data.find("tags");
  if (!id || id->empty() || !textAt(data, "title") || !textAt(data, "body") ||
      !textAt(data, "section") || !isBoolAt(data, "done") || !tags || !isTextList(*tags) ||
      !isDateTimeText(data, "createdUtc") || !isDateTimeText(data, "modifiedUtc")) {
    fail("Invalid note");
  }
}

void validateJournal(const ValueMap& data) {
  for (std::string_view key : {"packingBase", "destination", "travelStart", "travelEnd"}) {
    const Value* value = setValue(data, key);
    if (value && !value->isString()) fail("Invalid " + std::string(key));
  }
  if (const Value* kind = setValue(data, "packingKind")) {
    const std::string* text = kind->ifString();
    if (!text || (*text != "base" && *text != "trip")) fail("Invalid packing kind");
  }
  const Value* start = setValue(data, "travelStart");
  const Value* end = setValue(data, "travelEnd");
  for (const Value* day : {start, end}) {
    if (day && !isEmptyOrDate(*day)) fail("Invalid travel date");
  }
  if (start && end && !start->asString().empty() && !end->asString().empty() &&
      start->asString() > end->asString()) {
    fail("Travel ends before it starts");
  }
  if (const Value* rows = setValue(data, "travelEvents")) validateRows(*rows, data);
  if (const Value* blocks = setValue(data, "bodyBlocks")) validateBlocks(*blocks, data);
  if (const Value* envelope = setValue(data, "protectedDiary")) {
    validateSealedDiary(data, *envelope);
  } else if (const std::string* section = textAt(data, "section"); section && *section == "diary") {
    fail("Diary requires encryption");
  }
}

void validateShoppingItems(const Value& items) {
  if (items.isNull()) return;
  const ValueList* list = items.ifList();
  if (!list) fail("Invalid shopping list");
  std::unordered_set<std::string> ids;
  for (const Value& item : *list) {
    const ValueMap* map = item.ifMap();
    const std::string* id = map ? textAt(*map, "id") : nullptr;
    const std::string* text = map ? textAt(*map, "text") : nullptr;
    if (!id || id->empty() || !ids.insert(*id).second || !text || trimSpace(*text).empty() ||
        !isBoolAt(*map, "checked")) {
      fail("Invalid shopping item");
    }
  }
}

void validateContent(const ValueMap& data) {
  for (std::string_view key : {"shoppingStore", "subject", "recipeYield"}) {
    const Value* value = setValue(data, key);
    if (value && !value->isString()) fail("Invalid " + std::string(key));
  }
  if (const Value* favorite = setValue(data, "favorite"); favorite && !favorite->isBool()) {
    fail("Invalid favorite");
  }
  if (const Value* ingredients = setValue(data, "recipeIngredients");
      ingredients && !isTextList(*ingredients)) {
    fail("Invalid recipe ingredients");
  }
  if (const Value* refs = setValue(data, "attachments")) {
    const ValueList* list = refs->ifList();
    if (!list) fail("Invalid attachments");
    std::unordered_set<std::string> seen;
    for (const Value& ref : *list) validateAttachmentRef(ref, seen);
  }
}

void validateDiaryEnvelope(const ValueMap& envelope) {
  const Value* version = envelope.find("version");
  const Value* iterations = envelope.find("iterations");
  const std::string* algorithm = textAt(envelope, "algorithm");
  const std::string* kdf = textAt(envelope, "kdf");
  const bool supported = version && version->ifInt() && *version->ifInt() == 1 && iterations &&
                         iterations->ifInt() && *iterations->ifInt() == 600000 && algorithm &&
                         *algorithm == "AES-256-GCM" && kdf && *kdf == "PBKDF2-HMAC-SHA256" &&
                         textAt(envelope, "salt") && textAt(envelope, "nonce") &&
                         textAt(envelope, "ciphertext") && textAt(envelope, "mac");
  if (!supported) fail("Unsupported diary encryption");
}

}  // namespace pelmora
