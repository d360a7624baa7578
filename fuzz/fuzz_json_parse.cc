// SPDX-License-Identifier: GPL-3.0-or-later
// Any input: parseJson agrees with simdjson's DOM parser, converted value by value, on whether
// the text is valid JSON and on every value it holds (integers and doubles kept apart, the last
// of repeated keys winning, integers beyond int64 and nesting beyond the limit refused). Read
// within a budget that it keeps, it gives the same values: the measuring pass and the building
// at measured sizes change nothing but the memory taken.
#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "app/models/json.h"
#include "toolkit/failure.h"

namespace {

namespace dom = simdjson::dom;

std::optional<pelmora::Value> reference(dom::element element, std::size_t depth) {
  switch (element.type()) {
    case dom::element_type::NULL_VALUE:
      return pelmora::Value();
    case dom::element_type::BOOL:
      return pelmora::Value(element.get_bool().value_unsafe());
    case dom::element_type::INT64:
      return pelmora::Value(static_cast<long long>(element.get_int64().value_unsafe()));
    case dom::element_type::UINT64:
      return std::nullopt;
    case dom::element_type::DOUBLE:
      return pelmora::Value(element.get_double().value_unsafe());
    case dom::element_type::STRING:
      return pelmora::Value(element.get_string().value_unsafe());
    case dom::element_type::ARRAY: {
      if (depth == pelmora::kMaxJsonDepth) return std::nullopt;
      pelmora::ValueList list;
      const dom::array array = element.get_array().value_unsafe();
      for (dom::element child : array) {
        auto value = reference(child, depth + 1);
        if (!value) return std::nullopt;
        list.push_back(std::move(*value));
      }
      return pelmora::Value(std::move(list));
    }
    case dom::element_type::OBJECT: {
      if (depth == pelmora::kMaxJsonDepth) return std::nullopt;
      pelmora::ValueMap map;
      const dom::object object = element.get_object().value_unsafe();
      for (dom::key_value_pair field : object) {
        auto value = reference(field.value, depth + 1);
        if (!value) return std::nullopt;
        map.set(std::string(field.key), std::move(*value));
      }
      return pelmora::Value(std::move(map));
    }
  }
  return std::nullopt;
}

std::optional<pelmora::Value> parseWithSimdjson(std::string_view text) {
  static dom::parser* parser = [] {
    auto* p = new dom::parser();
    if (p->allocate(dom::MINIMAL_DOCUMENT_CAPACITY, pelmora::kMaxJsonDepth + 1)) std::abort();
    return p;
  }();
  dom::element root;
  if (parser->parse(text.data(), text.size(), true).get(root) != simdjson::SUCCESS)
    return std::nullopt;
  return reference(root, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<pelmora::Value> ours;
  try {
    ours = pelmora::parseJson(text);
  } catch (const pelmora::Failure& failure) {
    if (failure.kind() != pelmora::FailureKind::Format) std::abort();
  }
  const std::optional<pelmora::Value> theirs = parseWithSimdjson(text);
  if (ours.has_value() != theirs.has_value()) std::abort();
  // Values compare by type and content; a double NaN never occurs, so == is exact here.
  if (ours && !(*ours == *theirs)) std::abort();
  if (ours && pelmora::canonical(*ours) != pelmora::canonical(*theirs)) std::abort();
  std::optional<pelmora::Value> budgeted;
  try {
    budgeted = pelmora::parseJson(text, pelmora::JsonBudget{1u << 20, "over"});
  } catch (const pelmora::Failure& failure) {
    if (failure.kind() != pelmora::FailureKind::Format || failure.message() == "over") std::abort();
  }
  if (budgeted.has_value() != ours.has_value()) std::abort();
  if (budgeted && !(*budgeted == *ours)) std::abort();
  return 0;
}
