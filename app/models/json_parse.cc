// SPDX-License-Identifier: GPL-3.0-or-later
#include <simdjson.h>

#include <memory>
#include <new>

#include "app/models/json.h"
#include "toolkit/failure.h"

namespace pelmora {

namespace {

namespace dom = simdjson::dom;

[[noreturn]] void invalidJson() {
  throw Failure::format("Invalid JSON");
}

// ---------------------------------------------------------------------------------------------
// Parsing

// Each thread keeps its parser and its buffers between documents, which matters for the many
// small texts of a session. Buffers grown for a large document (several times its size) are
// released right after it, so that a long-lived thread does not hold them for the rest of its life.
constexpr std::size_t kRetainedParserCapacity = 4u << 20;

dom::parser& threadParser(std::unique_ptr<dom::parser>& slot) {
  if (!slot) {
    auto parser = std::make_unique<dom::parser>();
    // The depth limit must be set through allocate(); later automatic growth keeps it. simdjson
    // counts a scalar inside the innermost container as one more level; toValue enforces the
    // exact limit on containers.
    if (parser->allocate(simdjson::dom::MINIMAL_DOCUMENT_CAPACITY, kMaxJsonDepth + 1) !=
        simdjson::SUCCESS) {
      throw std::bad_alloc();
    }
    slot = std::move(parser);
  }
  return *slot;
}

Value toValue(dom::element element, std::size_t depth) {
  switch (element.type()) {
    case dom::element_type::NULL_VALUE:
      return Value();
    case dom::element_type::BOOL:
      return Value(element.get_bool().value_unsafe());
    case dom::element_type::INT64:
      return Value(static_cast<long long>(element.get_int64().value_unsafe()));
    // simdjson reports integers above INT64_MAX as unsigned; they have no exact Value form.
    case dom::element_type::UINT64:
      invalidJson();
    case dom::element_type::DOUBLE:
      return Value(element.get_double().value_unsafe());
    case dom::element_type::STRING:
      return Value(element.get_string().value_unsafe());
    case dom::element_type::ARRAY: {
      if (depth == kMaxJsonDepth) invalidJson();
      const dom::array array = element.get_array().value_unsafe();
      ValueList list;
      list.reserve(array.size());
      for (dom::element child : array) list.push_back(toValue(child, depth + 1));
      return Value(std::move(list));
    }
    case dom::element_type::OBJECT: {
      if (depth == kMaxJsonDepth) invalidJson();
      const dom::object object = element.get_object().value_unsafe();
      ValueMap map;
      map.reserve(object.size());
      // ValueMap::set keeps the first position of a repeated key and stores the last value.
      for (dom::key_value_pair field : object)
        map.set(std::string(field.key), toValue(field.value, depth + 1));
      return Value(std::move(map));
    }
  }
  invalidJson();
}

}  // namespace

Value parseJson(std::string_view text) {
  thread_local std::unique_ptr<dom::parser> cached;
  dom::parser& parser = threadParser(cached);
  struct Release {
    std::unique_ptr<dom::parser>& slot;
    ~Release() {
      if (slot && slot->capacity() > kRetainedParserCapacity) slot.reset();
    }
  } release{cached};
  // The copying overload adds the padding simdjson reads past the end of the input.
  dom::element root;
  if (parser.parse(text.data(), text.size(), true).get(root) != simdjson::SUCCESS) invalidJson();
  return toValue(root, 0);
}

}  // namespace pelmora
