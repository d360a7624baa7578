// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/value.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

TEST(ValueMapTest, KeepsInsertionOrderAndReplacesInPlace) {
  ValueMap m;
  m.set("zeta", 1);
  m.set("alpha", 2);
  m.set("mid", 3);
  m.set("zeta", "again");
  std::vector<std::string> keys;
  for (const auto& [k, v] : m) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "alpha", "mid"}));
  EXPECT_EQ(m.at("zeta"), Value("again"));

  EXPECT_TRUE(m.erase("alpha"));
  EXPECT_FALSE(m.erase("alpha"));
  ASSERT_NE(m.find("mid"), nullptr);
  EXPECT_EQ(*m.find("mid"), Value(3));
  m["new"] = true;
  EXPECT_EQ(m.size(), 3u);
  EXPECT_EQ(m.begin()->first, "zeta");
}

TEST(ValueMapTest, LargeMapsFindEveryKeyAfterGrowthAndErasure) {
  ValueMap m;
  for (int i = 0; i < 200; ++i) m.set("k" + std::to_string(i), i);
  for (int i = 0; i < 200; i += 3) EXPECT_TRUE(m.erase("k" + std::to_string(i)));
  ValueMap copy = m;
  for (int i = 0; i < 200; ++i) {
    SCOPED_TRACE(i);
    const Value* v = copy.find("k" + std::to_string(i));
    if (i % 3 == 0) {
      EXPECT_EQ(v, nullptr);
    } else {
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(*v, Value(i));
    }
  }
  EXPECT_EQ(copy.begin()->first, "k1");
  EXPECT_EQ(copy.find("missing"), nullptr);
  copy.set("k1", "replaced");
  EXPECT_EQ(copy.begin()->second, Value("replaced"));
  EXPECT_EQ(copy.size(), 133u);

  // Copies keep indexes of their own: keys added to one are not found through the other.
  for (int i = 200; i < 260; ++i) copy.set("k" + std::to_string(i), i);
  ValueMap assigned;
  assigned = copy;
  assigned.set("only-assigned", true);
  EXPECT_EQ(m.find("k250"), nullptr);
  EXPECT_EQ(m.size(), 133u);
  EXPECT_EQ(*assigned.find("k250"), Value(250));
  EXPECT_EQ(copy.find("only-assigned"), nullptr);
}

TEST(ValueTest, CopiesAreDeep) {
  Value original(ValueMap{{"list", ValueList{1, "two", Bytes{3, 4}}}, {"n", nullptr}});
  Value copy = original;
  copy.asMap()["list"].asList().push_back(5.5);
  copy.asMap()["list"].asList()[2].asBytes()[0] = 9;
  EXPECT_EQ(original.get("list")->asList().size(), 3u);
  EXPECT_EQ(original.get("list")->asList()[2].asBytes()[0], 3);
  EXPECT_FALSE(original == copy);
}

TEST(ValueTest, Equality) {
  struct Case {
    Value a, b;
    bool equal;
  };
  const Case cases[] = {
      {nullptr, nullptr, true},
      {1, 1, true},
      {1, 1.0, false},  // an int never equals a double
      {true, 1, false},
      {"a", "a", true},
      {"a", Bytes{'a'}, false},
      {ValueList{1, 2}, ValueList{2, 1}, false},
      {ValueMap{{"a", 1}, {"b", 2}}, ValueMap{{"b", 2}, {"a", 1}}, true},
      {ValueMap{{"a", 1}}, ValueMap{{"a", 1}, {"b", 2}}, false},
      {ValueMap{{"a", ValueList{}}}, ValueMap{{"a", ValueMap{}}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(typeName(c.a.type()) + std::string(" vs ") + typeName(c.b.type()));
    EXPECT_EQ(c.a == c.b, c.equal);
    EXPECT_EQ(c.b == c.a, c.equal);
  }
}

TEST(ValueTest, TypedAccess) {
  Value v(ValueMap{{"s", "text"}, {"i", 7}});
  EXPECT_EQ(v.type(), Value::Type::Map);
  EXPECT_EQ(v.get("i")->asInt(), 7);
  EXPECT_EQ(v.get("missing"), nullptr);
  EXPECT_EQ(Value(1).get("x"), nullptr);
  EXPECT_THROW(v.get("s")->asInt(), std::bad_variant_access);
  EXPECT_EQ(v.get("s")->ifInt(), nullptr);
  EXPECT_EQ(*v.get("s")->ifString(), "text");
}

}  // namespace
}  // namespace pelmora
