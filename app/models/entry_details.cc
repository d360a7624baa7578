// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/models/entry_details.h"

#include "app/models/attachments.h"

namespace pelmora {
namespace {

Value orNull(const std::optional<std::string>& text) {
  return text ? Value(*text) : Value();
}

std::optional<std::string> optionalText(const ValueMap& data, std::string_view key) {
  const Value* value = data.find(key);
  const std::string* text = value ? value->ifString() : nullptr;
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

}  // namespace

ValueMap EntryDetails::toJson() const {
  return ValueMap{
      {"dueDate", orNull(dueDate)}, {"codeLanguage", orNull(codeLanguage)}, {"flag", orNull(flag)}};
}

EntryDetails EntryDetails::fromData(const ValueMap& data) {
  return EntryDetails{optionalText(data, "dueDate"), optionalText(data, "codeLanguage"),
                      optionalText(data, "flag")};
}

ValueMap ContentDetails::toJson() const {
  Value ingredients;
  if (recipeIngredients) {
    ValueList lines;
    for (const auto& line : *recipeIngredients) lines.emplace_back(line);
    ingredients = Value(std::move(lines));
  }
  return ValueMap{{"shoppingStore", orNull(shoppingStore)},
                  {"subject", orNull(subject)},
                  {"recipeYield", orNull(recipeYield)},
                  {"recipeIngredients", std::move(ingredients)},
                  {"favorite", favorite ? Value(*favorite) : Value()},
                  {"attachments", Value(attachments)}};
}

ContentDetails ContentDetails::fromData(const ValueMap& data) {
  ContentDetails details;
  details.shoppingStore = optionalText(data, "shoppingStore");
  details.subject = optionalText(data, "subject");
  details.recipeYield = optionalText(data, "recipeYield");
  if (const Value* value = data.find("recipeIngredients"); value && value->isList()) {
    std::vector<std::string> lines;
    for (const Value& line : value->asList()) {
      if (const std::string* text = line.ifString()) lines.push_back(*text);
    }
    details.recipeIngredients = std::move(lines);
  }
  if (const Value* value = data.find("favorite"); value && value->isBool()) {
    details.favorite = value->asBool();
  }
  details.attachments = attachmentRefs(data);
  return details;
}

}  // namespace pelmora
