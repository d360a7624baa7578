// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/models/attachment_digest.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "app/models/attachments.h"
#include "app/models/base64.h"
#include "app/models/ids.h"
#include "tests/models/model_fixtures.h"

namespace pelmora::testing {
namespace {

std::string toUpperHex(std::string hex) {
  for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return hex;
}

// The pieced check must agree with the whole-buffer check on every outcome.
TEST(AttachmentDigest, AgreesWithTheWholeBufferCheck) {
  Bytes bytes(100'000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  const std::string text = base64Encode(bytes);
  const std::string hash = sha256Hex(bytes);
  // 8 MiB and one byte, written without padding in the longest text the limit allows.
  const std::string overLong(kMaxAttachmentBase64, 'A');
  const Bytes overBytes(base64DecodedLength(overLong), 0);
  struct Case {
    const char* name;
    std::string hash;
    std::string text;
    std::string failure;
  };
  const Case cases[] = {
      {"valid", hash, text, ""},
      {"empty", sha256Hex(Bytes{}), "", ""},
      {"other hash", sha256Hex(Bytes{1}), text, "Attachment checksum mismatch"},
      {"upper-case hash", toUpperHex(hash), text, "Attachment checksum mismatch"},
      {"bad base64 early", hash, "!" + text.substr(1), "Invalid base64 data"},
      {"bad base64 late", hash, text.substr(0, 40000) + "?" + text.substr(40001),
       "Invalid base64 data"},
      {"text over the limit", hash, std::string(kMaxAttachmentBase64 + 4, 'A'),
       "Attachment exceeds 8 MiB"},
      {"bytes over the limit", sha256Hex(overBytes), overLong, "Attachment checksum mismatch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t length = 0;
    EXPECT_EQ(formatFailure([&] { length = verifiedAttachmentLength(c.hash, c.text); }), c.failure);
    EXPECT_EQ(formatFailure([&] { checkedAttachment(c.hash, c.text); }), c.failure);
    if (c.failure.empty()) {
      EXPECT_EQ(length, base64DecodedLength(c.text));
    }
  }
}

}  // namespace
}  // namespace pelmora::testing
