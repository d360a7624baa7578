// SPDX-License-Identifier: GPL-3.0-or-later
// The document behind the rich body field: blocks and text in step through edits, undo, image
// tokens and the attributes of text runs, without any widget.
#include "app/models/document_controller.h"

#include <gtest/gtest.h>

#include "toolkit/failure.h"

namespace pelmora {
namespace {

Value text(std::string t) {
  return ValueMap{{"type", "text"}, {"text", std::move(t)}};
}
Value bold(std::string t) {
  return ValueMap{{"type", "text"}, {"bold", true}, {"text", std::move(t)}};
}
Value image(std::string hash) {
  return ValueMap{{"type", "image"}, {"hash", std::move(hash)}};
}

// Types `typed` at `at` as the field would: a new value with the cursor behind it.
void typeAt(DocumentController& c, std::int64_t at, const std::u16string& typed) {
  DocumentValue value = c.value();
  value.text.insert(at, typed);
  value.selection = TextRange::collapsed(at + static_cast<std::int64_t>(typed.size()));
  c.setValue(std::move(value));
}

void eraseAt(DocumentController& c, std::int64_t at, std::int64_t count) {
  DocumentValue value = c.value();
  value.text.erase(at, count);
  value.selection = TextRange::collapsed(at);
  c.setValue(std::move(value));
}

TEST(DocumentControllerTest, LoadGivesOneTokenPerImageInTextOrder) {
  DocumentController c({text("ab"), image("h1"), text("c"), image("h2")});
  ASSERT_EQ(c.text().size(), 5u);
  EXPECT_EQ(c.text().substr(0, 2), u"ab");
  ASSERT_NE(c.imageOf(c.text()[2]), nullptr);
  EXPECT_EQ(*c.imageOf(c.text()[2]), image("h1"));
  EXPECT_EQ(*c.imageOf(c.text()[4]), image("h2"));
  EXPECT_FALSE(c.value().selection.valid());
  EXPECT_EQ(c.blocks(), (ValueList{text("ab"), image("h1"), text("c"), image("h2")}));
}

TEST(DocumentControllerTest, EditsRebuildTheBlocksOfTheEditedRange) {
  struct Case {
    const char* name;
    ValueList blocks;
    std::int64_t at;
    std::u16string typed;
    ValueList expected;
  };
  const Case cases[] = {
      {"between two images one text block appears",
       {image("h1"), image("h2")},
       1,
       u"x",
       {image("h1"), text("x"), image("h2")}},
      {"at the end of a formatted block the block grows",
       {bold("fat"), text("thin")},
       3,
       u"!",
       {bold("fat!"), text("thin")}},
      {"in the middle of a block one block stays",
       {text("Hello world")},
       5,
       u", dear",
       {text("Hello, dear world")}},
      {"before an image at a formatted block's start",
       {image("h1"), bold("b")},
       1,
       u"a",
       {image("h1"), bold("ab")}},
      {"into an empty document", {}, 0, u"Hi", {text("Hi")}},
      {"astral characters stay whole",
       {text("a\xF0\x9F\x98\x80")},
       3,
       u"\U0001F601",
       {text("a\xF0\x9F\x98\x80\xF0\x9F\x98\x81")}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    DocumentController c(k.blocks);
    typeAt(c, k.at, k.typed);
    EXPECT_EQ(c.blocks(), k.expected);
  }
}

TEST(DocumentControllerTest, ReplacingOneAstralCharacterByAnotherKeepsValidText) {
  // 😀 and 😁 share their first code unit: the edit must not cut between the two halves.
  DocumentController c({text("x\xF0\x9F\x98\x80y"), image("h")});
  DocumentValue value = c.value();
  value.text[2] = 0xDE01;
  c.setValue(value);
  EXPECT_EQ(c.blocks(), (ValueList{text("x\xF0\x9F\x98\x81y"), image("h")}));
}

TEST(DocumentControllerTest, DeletingATokenRemovesTheImageAndUndoBringsItBack) {
  DocumentController c({text("a"), image("h1"), text("b")});
  int told = 0;
  const Subscription listening = c.observe([&] { ++told; });
  const char16_t token = c.text()[1];
  eraseAt(c, 1, 1);
  EXPECT_EQ(c.blocks(), (ValueList{text("ab")}));
  EXPECT_EQ(told, 1);
  ASSERT_TRUE(c.undo());
  EXPECT_EQ(c.text()[1], token) << "the same token again";
  EXPECT_EQ(c.blocks(), (ValueList{text("a"), image("h1"), text("b")}));
  ASSERT_TRUE(c.redo());
  EXPECT_EQ(c.blocks(), (ValueList{text("ab")}));
  c.undo();
  c.removeImage(1);
  EXPECT_EQ(c.blocks(), (ValueList{text("ab")}));
  EXPECT_EQ(c.value().selection, TextRange::collapsed(1));
  c.removeImage(0);
  EXPECT_EQ(c.text(), u"ab") << "no token there: nothing happens";
}

TEST(DocumentControllerTest, TypingIsUndoneAsOneStepAndANewLineStartsAnother) {
  DocumentController c({text("")});
  for (const char16_t ch : std::u16string(u"abc")) typeAt(c, c.text().size(), {ch});
  typeAt(c, 3, u"\n");
  typeAt(c, 4, u"d");
  ASSERT_TRUE(c.undo());
  EXPECT_EQ(c.text(), u"abc\n");
  ASSERT_TRUE(c.undo());
  EXPECT_EQ(c.text(), u"abc");
  ASSERT_TRUE(c.undo());
  EXPECT_EQ(c.text(), u"");
  EXPECT_FALSE(c.undo());
  EXPECT_EQ(c.blocks(), (ValueList{text("")}));
}

TEST(DocumentControllerTest, PrivateUseCharactersOfTheLoadedTextAreNeverTokens) {
  // The text holds the first two candidates; the images get the next ones.
  DocumentController c({text("\xEE\x80\x80 and \xEE\x80\x81"), image("h1")});
  const char16_t token = c.text().back();
  EXPECT_EQ(token, 0xE002);
  EXPECT_FALSE(c.isToken(0xE000));
  c.insertImage(image("h2"));
  EXPECT_EQ(c.text().back(), 0xE003);
  // A private-use character typed later is not taken either.
  typeAt(c, 0, u"\uE004");
  c.setSelection({});
  c.insertImage(image("h3"));
  EXPECT_EQ(c.text().back(), 0xE005);
  EXPECT_EQ(c.blocks(), (ValueList{text("\xEE\x80\x84\xEE\x80\x80 and \xEE\x80\x81"), image("h1"),
                                   image("h2"), image("h3")}));
}

TEST(DocumentControllerTest, InsertionsReplaceTheSelectionOrAppend) {
  DocumentController c({bold("Hello world")});
  c.insertImage(image("h1"));  // no selection: at the end
  EXPECT_EQ(c.blocks(), (ValueList{bold("Hello world"), image("h1")}));
  EXPECT_EQ(c.value().selection, TextRange::collapsed(12));

  c.setSelection({6, 11});
  c.insertDocument({text("there "), image("h2"), bold("x")});
  // The inserted texts take the attributes at the insertion point; their own are dropped.
  EXPECT_EQ(c.blocks(), (ValueList{bold("Hello there "), image("h2"), bold("x"), image("h1")}));
  EXPECT_EQ(c.value().selection, TextRange::collapsed(14));
  EXPECT_EQ(c.slice(3, 13), (ValueList{bold("lo there "), image("h2")}));
  EXPECT_EQ(c.slice(13, 13), ValueList{});
}

// Slices count UTF-16 units in texts of two-, three- and four-byte characters and of malformed
// bytes, which count as one U+FFFD each.
TEST(DocumentControllerTest, SlicesCountUtf16UnitsWhateverTheBytes) {
  struct Case {
    std::string text;
    std::int64_t start, end;
    std::string expected;
  };
  const std::string emoji = "\xF0\x9F\x8C\xB1";     // U+1F331, two units
  const std::string overlong = "a\xC1\x81";         // "A" in two bytes
  const std::string surrogate = "a\xED\xA0\x80";    // U+D800 encoded
  const std::string replacement = "a\xEF\xBF\xBD";  // "a" and U+FFFD
  const Case cases[] = {
      {"äöü€x", 1, 4, "öü€"},
      {"a" + emoji + "b", 1, 3, emoji},
      {"a" + emoji + "b", 3, 4, "b"},
      {"a" + emoji + "b", 0, 2, "a\xEF\xBF\xBD"},  // half a pair
      {"a\xC3(b", 1, 3, "\xEF\xBF\xBD("},          // a lead byte without its follower
      {"\x80\x80z", 1, 3, "\xEF\xBF\xBDz"},        // stray continuation bytes
      {overlong + "bc", 0, 3, "aAb"},
      {surrogate + "bc", 0, 3, replacement + "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DocumentController controller({text(c.text), image("h1")});
    const ValueList sliced = controller.slice(c.start, c.end);
    ASSERT_EQ(sliced.size(), 1u);
    EXPECT_EQ(sliced.front().get("text")->asString(),
              toUtf8(std::u16string_view(controller.text()).substr(c.start, c.end - c.start)));
    EXPECT_EQ(sliced.front().get("text")->asString(), c.expected);
  }
}

TEST(DocumentControllerTest, TextStyleAtPrefersTheEarlierBlockAtABoundary) {
  DocumentController c({bold("ab"), text("cd"), image("h")});
  EXPECT_EQ(c._textStyleAt(2), (ValueMap{{"type", "text"}, {"bold", true}}));
  EXPECT_EQ(c._textStyleAt(3), (ValueMap{{"type", "text"}}));
  EXPECT_EQ(c._textStyleAt(5), (ValueMap{{"type", "text"}})) << "after the image: none";
}

TEST(DocumentControllerTest, RunningOutOfTokensLeavesTheTextAsItWas) {
  DocumentController c({text("x")});
  for (int i = 0; i < 6400; ++i) {
    c.insertImage(image("h"));
    c.removeImage(1);
  }
  EXPECT_THROW(
      {
        try {
          c.insertImage(image("h"));
        } catch (const Failure& failure) {
          EXPECT_EQ(failure.message(), "Too many image edits in one document");
          throw;
        }
      },
      Failure);
  EXPECT_EQ(c.text(), u"x");
  // Reloading the same pictures needs no new tokens.
  c.load({text("x")});
  EXPECT_EQ(c.text(), u"x");
}

TEST(DocumentControllerTest, ReloadsTakeTheTokensOfEqualImagesAgain) {
  DocumentController c({image("h1"), image("h2")});
  for (int i = 0; i < 5000; ++i) c.load({image("h2"), text("t"), image("h1")});
  EXPECT_EQ(c.blocks(), (ValueList{image("h2"), text("t"), image("h1")}));
  EXPECT_EQ(c.nextToken(), 0xE002);
}

TEST(DocumentControllerTest, TheSpanShowsPicturesInPlaceOfTokensAndUnderlinesComposing) {
  DocumentController c({text("abc"), image("h1"), text("de")});
  DocumentValue value = c.value();
  value.composing = {1, 5};
  c.setValue(value);
  const std::vector<DocumentSpan> spans = c.buildTextSpan(true);
  ASSERT_EQ(spans.size(), 5u);
  EXPECT_EQ(spans[0].text, u"a");
  EXPECT_FALSE(spans[0].underlined);
  EXPECT_EQ(spans[1].text, u"bc");
  EXPECT_TRUE(spans[1].underlined);
  EXPECT_EQ(spans[2].kind, DocumentSpan::Kind::Image);
  EXPECT_EQ(spans[2].position, 3);
  EXPECT_EQ(spans[2].block, image("h1"));
  EXPECT_EQ(spans[3].text, u"d");
  EXPECT_TRUE(spans[3].underlined);
  EXPECT_EQ(spans[4].text, u"e");
  EXPECT_EQ(c.buildTextSpan(false).size(), 3u);
}

TEST(DocumentControllerTest, Utf16ConversionsRoundTrip) {
  const std::string sample = "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\xEE\x80\x80";
  EXPECT_EQ(toUtf16(sample), u"aä€\U0001F600\uE000");
  EXPECT_EQ(toUtf8(toUtf16(sample)), sample);
  EXPECT_EQ(utf16Length(sample), 6u);
}

}  // namespace
}  // namespace pelmora
