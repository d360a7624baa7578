// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/clipboard_document.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>

#include "app/models/attachments.h"
#include "app/models/base64.h"
#include "app/models/document.h"
#include "app/services/clipboard_image.h"
#include "toolkit/failure.h"

namespace pelmora {
namespace {

constexpr std::string_view kOpenTag = R"(<div data-pelmora="1" style="white-space:pre-wrap">)";
constexpr std::string_view kCloseTag = "</div>";
constexpr std::string_view kMarker = R"(data-pelmora="1")";
constexpr std::size_t kMaxReadBase64 = 11'184'814;

Failure tooLarge() {
  return Failure::format("Document too large");
}
Failure invalidDocument() {
  return Failure::format("Invalid document");
}

// A text never has more UTF-16 code units than UTF-8 bytes, so the byte limit implies the
// code-unit limit and one test of the byte count serves both.
bool tooLong(std::string_view text) {
  return text.size() > kMaxClipboardDocumentSize;
}

void appendEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '/':
        out += "&#47;";
        break;
      default:
        out += c;
    }
  }
}

std::string_view textOf(const Value& block, std::string_view key) {
  const Value* value = block.get(key);
  const std::string* text = value ? value->ifString() : nullptr;
  return text ? std::string_view(*text) : std::string_view();
}

// The element name without a namespace prefix; a leading ":" is part of the name.
std::string_view localName(const pugi::xml_node& node) {
  const std::string_view name = node.name();
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos || colon == 0 ? name : name.substr(colon + 1);
}

constexpr std::array<bool, 256> kBase64Alphabet = [] {
  std::array<bool, 256> table{};
  for (const char c :
       std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=")) {
    table[static_cast<unsigned char>(c)] = true;
  }
  return table;
}();

bool isBase64Character(char c) {
  return kBase64Alphabet[static_cast<unsigned char>(c)];
}

// What follows `data:image/(png|jpeg|gif|webp);base64,`, or none. The characters of the content
// are left to decodePictureContent.
std::optional<std::string_view> dataUrlContent(std::string_view src) {
  constexpr std::string_view kPrefix = "data:image/";
  constexpr std::string_view kEncoding = ";base64,";
  if (!src.starts_with(kPrefix)) return std::nullopt;
  src.remove_prefix(kPrefix.size());
  for (const std::string_view type : {"png", "jpeg", "gif", "webp"}) {
    if (src.starts_with(type) && src.substr(type.size()).starts_with(kEncoding)) {
      return src.substr(type.size() + kEncoding.size());
    }
  }
  return std::nullopt;
}

// The bytes of a data URL's content. Content outside the URL's character set is an invalid
// image, while content in that set that still is no strict base64 fails as base64 does. The
// strict decoder meets every character anyway, so the set is only looked at once it has failed:
// a picture of several megabytes is read once instead of twice.
Bytes decodePictureContent(std::string_view content) {
  if (content.empty() || content.size() > kMaxReadBase64) throw Failure::format("Invalid image");
  try {
    return base64Decode(content);
  } catch (const Failure&) {
    if (!std::all_of(content.begin(), content.end(), isBase64Character)) {
      throw Failure::format("Invalid image");
    }
    throw;
  }
}

// True when the text declares a document type or an entity anywhere.
bool hasDeclaration(std::string_view html) {
  for (std::size_t at = html.find("<!"); at != std::string_view::npos;
       at = html.find("<!", at + 2)) {
    const std::string_view rest = html.substr(at);
    if (rest.starts_with("<!DOCTYPE") || rest.starts_with("<!ENTITY")) return true;
  }
  return false;
}

std::string spanText(const pugi::xml_node& span) {
  std::string text;
  for (const pugi::xml_node& child : span.children()) {
    switch (child.type()) {
      case pugi::node_element:
        throw invalidDocument();
      case pugi::node_pcdata:
      case pugi::node_cdata:
        text += child.value();
        break;
      default:
        break;
    }
  }
  return text;
}

}  // namespace

std::string documentHtml(const ValueList& blocks, const ValueMap& blobs) {
  if (blocks.size() > kMaxClipboardDocumentBlocks) throw tooLarge();
  std::string html(kOpenTag);
  for (const Value& block : blocks) {
    const std::string_view type = textOf(block, "type");
    if (type == "text") {
      html += "<span>";
      appendEscaped(html, textOf(block, "text"));
      html += "</span>";
    } else if (type == "image") {
      const std::string_view hash = textOf(block, "hash");
      const Value* blob = blobs.find(hash);
      const std::string* base64 = blob ? blob->ifString() : nullptr;
      if (!base64) throw Failure::format("Missing image");
      const Bytes bytes = checkedAttachment(hash, *base64);
      const JournalImage image = clipboardImage(bytes);
      html += R"(<img src="data:)";
      html += image.mime;
      html += ";base64,";
      html += image.base64;
      html += R"(" alt=""/>)";
    }
    if (tooLong(html)) throw tooLarge();
  }
  html += kCloseTag;
  if (tooLong(html)) throw tooLarge();
  return html;
}

std::optional<ClipboardDocument> parseClipboardDocument(std::string_view html) {
  if (tooLong(html)) throw tooLarge();
  if (html.find(kMarker) == std::string_view::npos) return std::nullopt;
  if (hasDeclaration(html)) throw invalidDocument();

  // Comments, processing instructions and text outside the element become nodes so that they
  // are refused like any other foreign node; texts keep their whitespace and line ends exactly.
  constexpr unsigned kOptions = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_comments |
                                pugi::parse_pi | pugi::parse_ws_pcdata | pugi::parse_fragment;
  pugi::xml_document xml;
  if (!xml.load_buffer(html.data(), html.size(), kOptions, pugi::encoding_utf8)) {
    throw invalidDocument();
  }
  pugi::xml_node root;
  for (const pugi::xml_node& node : xml.children()) {
    if (node.type() == pugi::node_cdata) throw invalidDocument();
    if (node.type() == pugi::node_pcdata) {
      // Only whitespace may stand around the document element.
      const std::string_view text = node.value();
      if (text.find_first_not_of(" \t\r\n") != std::string_view::npos) throw invalidDocument();
    }
    if (node.type() != pugi::node_element) continue;
    if (root) throw invalidDocument();
    root = node;
  }
  if (!root || localName(root) != "div" ||
      std::string_view(root.attribute("data-pelmora").value()) != "1") {
    throw invalidDocument();
  }
  const auto children = root.children();
  if (static_cast<std::size_t>(std::distance(children.begin(), children.end())) >
      kMaxClipboardDocumentBlocks) {
    throw invalidDocument();
  }

  ClipboardDocument document;
  ValueList blocks;
  for (const pugi::xml_node& child : children) {
    if (child.type() != pugi::node_element) throw invalidDocument();
    const std::string_view name = localName(child);
    if (name == "span") {
      blocks.push_back(ValueMap{{"type", "text"}, {"text", spanText(child)}});
    } else if (name == "img") {
      const auto content = dataUrlContent(child.attribute("src").value());
      if (!content) throw Failure::format("Invalid image");
      JournalImage image = clipboardImage(decodePictureContent(*content), std::string(*content));
      blocks.push_back(ValueMap{{"type", "image"}, {"hash", image.hash}});
      document.images.push_back(std::move(image));
    } else {
      throw invalidDocument();
    }
  }
  document.blocks = normalizeDocument(blocks);
  return document;
}

}  // namespace pelmora
