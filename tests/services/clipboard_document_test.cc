// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/clipboard_document.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "app/models/base64.h"
#include "app/models/ids.h"
#include "tests/services/test_pictures.h"
#include "toolkit/failure.h"

namespace pelmora {
namespace {

std::optional<std::string> failureOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::Format) << failure.message();
    return failure.message();
  }
  return std::nullopt;
}

Value textBlock(std::string text) {
  return ValueMap{{"type", "text"}, {"text", std::move(text)}};
}
Value imageBlock(std::string hash) {
  return ValueMap{{"type", "image"}, {"hash", std::move(hash)}};
}

const std::string kOpen = R"(<div data-pelmora="1" style="white-space:pre-wrap">)";

class ClipboardDocumentTest : public ::testing::Test {
 protected:
  const Bytes png = testing::encodedPicture("png", 4, 3);
  const std::string hash = sha256Hex(png);
  const std::string base64 = base64Encode(png);
  const ValueMap blobs{{hash, base64}};
};

TEST_F(ClipboardDocumentTest, WritesTheExactHtmlAndReadsItBack) {
  const ValueList blocks = {
      ValueMap{{"type", "text"}, {"text", "Tom & \"Jerry\" <b>'s/</b>\nline two"}, {"bold", true}},
      imageBlock(hash), textBlock("after")};
  const std::string html = documentHtml(blocks, blobs);
  EXPECT_EQ(html, kOpen +
                      "<span>Tom &amp; &quot;Jerry&quot; &lt;b&gt;&#39;s&#47;&lt;&#47;b&gt;\n"
                      "line two</span>"
                      R"(<img src="data:image/png;base64,)" +
                      base64 + R"(" alt=""/>)" + "<span>after</span></div>");

  const auto document = parseClipboardDocument(html);
  ASSERT_TRUE(document);
  EXPECT_EQ(document->blocks, (ValueList{textBlock("Tom & \"Jerry\" <b>'s/</b>\nline two"),
                                         imageBlock(hash), textBlock("after")}));
  ASSERT_EQ(document->images.size(), 1u);
  EXPECT_EQ(document->images[0].hash, hash);
  EXPECT_EQ(document->images[0].name, "clipboard.png");
  EXPECT_EQ(document->images[0].base64, base64);
}

TEST_F(ClipboardDocumentTest, WritingChecksEveryImage) {
  const Bytes bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const struct {
    const char* name;
    ValueList blocks;
    ValueMap blobs;
    const char* failure;
  } cases[] = {
      {"missing blob", {imageBlock(hash)}, {}, "Missing image"},
      {"blob of other bytes",
       {imageBlock(hash)},
       {{hash, base64Encode(Bytes{1, 2, 3})}},
       "Attachment checksum mismatch"},
      {"blob too long",
       {imageBlock(hash)},
       {{hash, std::string(11'184'813, 'A')}},
       "Attachment exceeds 8 MiB"},
      {"not a picture",
       {imageBlock(sha256Hex(bmp))},
       {{sha256Hex(bmp), base64Encode(bmp)}},
       "Unsupported clipboard image format"},
      {"1,001 blocks", ValueList(1001, textBlock("x")), {}, "Document too large"},
      {"text over the limit", {textBlock(std::string(16'777'216, '<'))}, {}, "Document too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failureOf([&] { documentHtml(c.blocks, c.blobs); }), c.failure);
  }
  EXPECT_EQ(failureOf([&] { documentHtml(ValueList(1000, textBlock("x")), {}); }), std::nullopt);
}

TEST_F(ClipboardDocumentTest, ForeignHtmlIsNoDocument) {
  for (const char* html : {"", "<b>bold</b>", "<div data-pelmora=\"2\"><span>x</span></div>",
                           "<div data-pelmora='1'><span>x</span></div>"}) {
    SCOPED_TRACE(html);
    EXPECT_FALSE(parseClipboardDocument(html));
  }
}

TEST_F(ClipboardDocumentTest, ReadingRefusesAnythingItDoesNotWrite) {
  const std::string img = R"(<img src="data:image/png;base64,)" + base64 + R"(" alt=""/>)";
  const struct {
    const char* name;
    std::string html;
    const char* failure;
  } cases[] = {
      {"whitespace between spans", kOpen + "<span>a</span> <span>b</span></div>",
       "Invalid document"},
      {"line break after the start tag", kOpen + "\n<span>a</span></div>", "Invalid document"},
      {"doctype", "<!DOCTYPE div>" + kOpen + "<span>a</span></div>", "Invalid document"},
      {"entity declaration",
       "<!DOCTYPE d [<!ENTITY e \"boom\">]>" + kOpen + "<span>&e;</span></div>",
       "Invalid document"},
      {"entity declaration alone", kOpen + "<span><!ENTITY e \"x\"></span></div>",
       "Invalid document"},
      {"comment", kOpen + "<!-- note --><span>a</span></div>", "Invalid document"},
      {"processing instruction", kOpen + "<?php x ?><span>a</span></div>", "Invalid document"},
      {"nested element in span", kOpen + "<span><b>a</b></span></div>", "Invalid document"},
      {"other element", kOpen + "<p>a</p></div>", "Invalid document"},
      {"malformed", kOpen + "<span>a</div>", "Invalid document"},
      {"unclosed root", kOpen + "<span>a</span>", "Invalid document"},
      {"text after the document", kOpen + "<span>a</span></div>tail", "Invalid document"},
      {"text before the document", "head" + kOpen + "<span>a</span></div>", "Invalid document"},
      {"second root", kOpen + "</div><div data-pelmora=\"1\"></div>", "Invalid document"},
      {"root not a div", R"(<section data-pelmora="1"><span>a</span></section>)",
       "Invalid document"},
      {"1,001 children",
       kOpen +
           [] {
             std::string spans;
             for (int i = 0; i < 1001; ++i) spans += "<span>x</span>";
             return spans;
           }() +
           "</div>",
       "Invalid document"},
      {"remote picture", kOpen + R"(<img src="https://example.invalid/a.png"/></div>)",
       "Invalid image"},
      {"picture without source", kOpen + "<img/></div>", "Invalid image"},
      {"other mime type", kOpen + R"(<img src="data:image/svg+xml;base64,PHN2Zz4="/></div>)",
       "Invalid image"},
      {"whitespace in base64", kOpen + R"(<img src="data:image/png;base64,iVBO Rw=="/></div>)",
       "Invalid image"},
      {"base64 over the limit",
       kOpen + R"(<img src="data:image/png;base64,)" + std::string(11'184'815, 'A') +
           R"("/></div>)",
       "Invalid image"},
      {"bad base64 padding", kOpen + R"(<img src="data:image/png;base64,A=AA"/></div>)",
       "Invalid base64 data"},
      {"picture that is no picture",
       kOpen + R"(<img src="data:image/png;base64,)" + base64Encode(Bytes{1, 2, 3, 4}) +
           R"("/></div>)",
       "Unsupported clipboard image format"},
      {"over 32 MiB", kOpen + std::string(33'554'432, ' ') + "</div>", "Document too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failureOf([&] { parseClipboardDocument(c.html); }), c.failure);
  }
}

TEST_F(ClipboardDocumentTest, ReadingAcceptsWhatOtherWritersMayVary) {
  // The data URL's mime type only has to be one of the four: the bytes decide the format.
  const std::string jpegLabelled =
      kOpen + R"(<img src="data:image/jpeg;base64,)" + base64 + R"("/></div>)";
  auto document = parseClipboardDocument(jpegLabelled);
  ASSERT_TRUE(document);
  EXPECT_EQ(document->images.at(0).mime, "image/png");

  // Prefixed names, CDATA and character references; adjacent texts become one block.
  document = parseClipboardDocument(
      R"(<h:div xmlns:h="urn:x" data-pelmora="1"><h:span>a&#47;<![CDATA[<b>]]></h:span>)"
      "<span>\r\n</span><span></span></h:div>");
  ASSERT_TRUE(document);
  EXPECT_EQ(document->blocks, (ValueList{textBlock("a/<b>\r\n")}));
  EXPECT_TRUE(document->images.empty());

  // Whitespace around the document element is no content.
  document = parseClipboardDocument("\n" + kOpen + "<span>x</span></div>\r\n");
  ASSERT_TRUE(document);
  EXPECT_EQ(document->blocks, (ValueList{textBlock("x")}));

  // An empty document reads as one empty text block.
  document = parseClipboardDocument(kOpen + "</div>");
  ASSERT_TRUE(document);
  EXPECT_EQ(document->blocks, (ValueList{textBlock("")}));
}

}  // namespace
}  // namespace pelmora
