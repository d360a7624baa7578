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

// The value when it is present and not null ("set").
const Value* set(const Value* value) {
  return value && !value->isNull() ? value : nullptr;
}

const std::string* text(const Value* value) {
  return value ? value->ifString() : nullptr;
}

bool isBool(const Value* value) {
  return value && value->isBool();
}

const std::string* textAt(const ValueMap& map, std::string_view key) {
  return text(map.find(key));
}

bool isBoolAt(const ValueMap& map, std::string_view key) {
  return isBool(map.find(key));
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
std::unordered_set<std::string> attachmentHashes(const Value* attachments, bool imagesOnly) {
  std::unordered_set<std::string> hashes;
  const ValueList* list = attachments ? attachments->ifList() : nullptr;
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

void validateRows(const Value& rows, const Value* attachments) {
  const ValueList* list = rows.ifList();
  if (!list) fail("Invalid journal entries");
  const auto imageHashes = attachmentHashes(attachments, true);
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

void validateBlocks(const Value& blocks, const Value* attachments) {
  const ValueList* list = blocks.ifList();
  if (!list || list->size() > kMaxBlocks) fail("Invalid document");
  const auto hashes = attachmentHashes(attachments, false);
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

// The members of an entry's data that the checks read, found in one pass over the map rather
// than by one scan per rule: an entry has a dozen members and the checks ask for thirty.
struct ItemFields {
  explicit ItemFields(const ValueMap& data) {
    for (const auto& [key, value] : data) {
      if (const Value** field = _field(key)) *field = &value;
    }
  }

  const Value* attachments = nullptr;
  const Value* body = nullptr;
  const Value* bodyBlocks = nullptr;
  const Value* codeLanguage = nullptr;
  const Value* createdUtc = nullptr;
  const Value* destination = nullptr;
  const Value* done = nullptr;
  const Value* dueDate = nullptr;
  const Value* favorite = nullptr;
  const Value* flag = nullptr;
  const Value* id = nullptr;
  const Value* modifiedUtc = nullptr;
  const Value* packingBase = nullptr;
  const Value* packingKind = nullptr;
  const Value* protectedDiary = nullptr;
  const Value* recipeIngredients = nullptr;
  const Value* recipeYield = nullptr;
  const Value* section = nullptr;
  const Value* shoppingItems = nullptr;
  const Value* shoppingStore = nullptr;
  const Value* subject = nullptr;
  const Value* tags = nullptr;
  const Value* title = nullptr;
  const Value* travelEnd = nullptr;
  const Value* travelEvents = nullptr;
  const Value* travelStart = nullptr;

 private:
  const Value** _field(std::string_view key) {
    // The length and a letter or two leave one candidate, which is then compared whole.
    const auto pick = [&](std::string_view name, const Value*& field) -> const Value** {
      return key == name ? &field : nullptr;
    };
    switch (key.size()) {
      case 2:
        return pick("id", id);
      case 4:
        switch (key[0]) {
          case 'b':
            return pick("body", body);
          case 'd':
            return pick("done", done);
          case 'f':
            return pick("flag", flag);
          case 't':
            return pick("tags", tags);
        }
        return nullptr;
      case 5:
        return pick("title", title);
      case 7:
        switch (key[0]) {
          case 'd':
            return pick("dueDate", dueDate);
          case 's':
            return key[1] == 'e' ? pick("section", section) : pick("subject", subject);
        }
        return nullptr;
      case 8:
        return pick("favorite", favorite);
      case 9:
        return pick("travelEnd", travelEnd);
      case 10:
        return key[0] == 'b' ? pick("bodyBlocks", bodyBlocks) : pick("createdUtc", createdUtc);
      case 11:
        switch (key[0]) {
          case 'a':
            return pick("attachments", attachments);
          case 'd':
            return pick("destination", destination);
          case 'm':
            return pick("modifiedUtc", modifiedUtc);
          case 'p':
            return key[7] == 'B' ? pick("packingBase", packingBase)
                                 : pick("packingKind", packingKind);
          case 'r':
            return pick("recipeYield", recipeYield);
          case 't':
            return pick("travelStart", travelStart);
        }
        return nullptr;
      case 12:
        return key[0] == 'c' ? pick("codeLanguage", codeLanguage)
                             : pick("travelEvents", travelEvents);
      case 13:
        return key[8] == 'I' ? pick("shoppingItems", shoppingItems)
                             : pick("shoppingStore", shoppingStore);
      case 14:
        return pick("protectedDiary", protectedDiary);
      case 17:
        return pick("recipeIngredients", recipeIngredients);
    }
    return nullptr;
  }
};

bool isDateTime(const Value* value) {
  const std::string* time = text(value);
  return time && isIsoDateOrDateTime(*time);
}

bool isEmptyOrAbsent(const Value* value) {
  if (!set(value)) return true;
  const ValueList* list = value->ifList();
  return list && list->empty();
}

// A protected diary keeps everything readable inside its envelope.
void validateSealedDiary(const ItemFields& data, const Value& envelope) {
  const ValueMap* map = envelope.ifMap();
  if (!map) fail("Unsupported diary encryption");
  const std::string* entryId = textAt(*map, "entryId");
  const std::string* id = text(data.id);
  const std::string* section = text(data.section);
  const std::string* title = text(data.title);
  const std::string* body = text(data.body);
  const bool sealed = entryId && id && *entryId == *id && section && *section == "diary" && title &&
                      title->empty() && body && body->empty() && isEmptyOrAbsent(data.tags) &&
                      isEmptyOrAbsent(data.attachments) && isEmptyOrAbsent(data.bodyBlocks) &&
                      isEmptyOrAbsent(data.travelEvents);
  if (!sealed) fail("Protected diary must not contain plaintext");
  validateDiaryEnvelope(*map);
}

void checkJournal(const ItemFields& data) {
  for (const auto& [name, value] :
       {std::pair{"packingBase", data.packingBase}, std::pair{"destination", data.destination},
        std::pair{"travelStart", data.travelStart}, std::pair{"travelEnd", data.travelEnd}}) {
    if (set(value) && !value->isString()) fail("Invalid " + std::string(name));
  }
  if (const Value* kind = set(data.packingKind)) {
    const std::string* kindText = kind->ifString();
    if (!kindText || (*kindText != "base" && *kindText != "trip")) fail("Invalid packing kind");
  }
  const Value* start = set(data.travelStart);
  const Value* end = set(data.travelEnd);
  for (const Value* day : {start, end}) {
    if (day && !isEmptyOrDate(*day)) fail("Invalid travel date");
  }
  if (start && end && !start->asString().empty() && !end->asString().empty() &&
      start->asString() > end->asString()) {
    fail("Travel ends before it starts");
  }
  if (const Value* rows = set(data.travelEvents)) validateRows(*rows, set(data.attachments));
  if (const Value* blocks = set(data.bodyBlocks)) validateBlocks(*blocks, set(data.attachments));
  if (const Value* envelope = set(data.protectedDiary)) {
    validateSealedDiary(data, *envelope);
  } else if (const std::string* section = text(data.section); section && *section == "diary") {
    fail("Diary requires encryption");
  }
}

void checkContent(const ItemFields& data) {
  for (const auto& [name, value] :
       {std::pair{"shoppingStore", data.shoppingStore}, std::pair{"subject", data.subject},
        std::pair{"recipeYield", data.recipeYield}}) {
    if (set(value) && !value->isString()) fail("Invalid " + std::string(name));
  }
  if (const Value* favorite = set(data.favorite); favorite && !favorite->isBool()) {
    fail("Invalid favorite");
  }
  if (const Value* ingredients = set(data.recipeIngredients);
      ingredients && !isTextList(*ingredients)) {
    fail("Invalid recipe ingredients");
  }
  if (const Value* refs = set(data.attachments)) {
    const ValueList* list = refs->ifList();
    if (!list) fail("Invalid attachments");
    std::unordered_set<std::string> seen;
    for (const Value& ref : *list) validateAttachmentRef(ref, seen);
  }
}

}  // namespace

void validateItem(const ValueMap& data) {
  const ItemFields fields(data);
  checkJournal(fields);
  validateShoppingItems(fields.shoppingItems ? *fields.shoppingItems : Value());
  checkContent(fields);

  const Value* dueDate = set(fields.dueDate);
  const Value* codeLanguage = set(fields.codeLanguage);
  const Value* flag = set(fields.flag);
  if ((dueDate && !parseCalendarDate(*dueDate)) || (codeLanguage && !codeLanguage->isString()) ||
      (flag && !(flag->isString() && isFlagName(flag->asString())))) {
    fail("Invalid entry details");
  }

  const std::string* id = text(fields.id);
  if (!id || id->empty() || !text(fields.title) || !text(fields.body) || !text(fields.section) ||
      !isBool(fields.done) || !fields.tags || !isTextList(*fields.tags) ||
      !isDateTime(fields.createdUtc) || !isDateTime(fields.modifiedUtc)) {
    fail("Invalid note");
  }
}

void validateJournal(const ValueMap& data) {
  checkJournal(ItemFields(data));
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
  checkContent(ItemFields(data));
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
