// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/models/canonical_equal.h"

#include "app/models/json.h"

namespace pelmora {
namespace {

// Thrown where canonical would refuse the nesting, to let it fail on the whole value.
struct TooDeep {};

bool equalAt(const Value& a, const Value& b, std::size_t depth) {
  const Value::Type type = a.type();
  const bool container = type == Value::Type::List || type == Value::Type::Map;
  if (container && depth >= kMaxJsonDepth) throw TooDeep();
  const bool structural =
      type == b.type() && type != Value::Type::Double && type != Value::Type::Bytes;
  if (!structural) return canonical(a) == canonical(b);
  switch (type) {
    case Value::Type::Null:
      return true;
    case Value::Type::Bool:
      return a.asBool() == b.asBool();
    case Value::Type::Int:
      return a.asInt() == b.asInt();
    case Value::Type::String:
      // Quoting is reversible, so equal texts mean equal bytes.
      return a.asString() == b.asString();
    case Value::Type::List: {
      const ValueList& x = a.asList();
      const ValueList& y = b.asList();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (!equalAt(x[i], y[i], depth + 1)) return false;
      }
      return true;
    }
    case Value::Type::Map: {
      // Keys are unique and sorted alike, so equal key sets with equal values mean equal texts.
      const ValueMap& x = a.asMap();
      const ValueMap& y = b.asMap();
      if (x.size() != y.size()) return false;
      auto yEntry = y.begin();
      for (const auto& [key, value] : x) {
        // Maps read alike keep their keys in the same order; look up only where they differ.
        const Value* other = yEntry->first == key ? &yEntry->second : y.find(key);
        ++yEntry;
        if (!other || !equalAt(value, *other, depth + 1)) return false;
      }
      return true;
    }
    case Value::Type::Double:
    case Value::Type::Bytes:
      break;
  }
  return canonical(a) == canonical(b);
}

}  // namespace

bool canonicallyEqual(const Value& a, const Value& b) {
  try {
    return equalAt(a, b, 0);
  } catch (const TooDeep&) {
    return canonical(a) == canonical(b);
  }
}

}  // namespace pelmora
