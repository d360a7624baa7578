// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/diary_crypto.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/models/base64.h"
#include "app/models/ids.h"
#include "app/models/json.h"
#include "toolkit/failure.h"
#include "toolkit/task.h"

namespace pelmora {
namespace {

const std::string entryId = "0123456789abcdef0123456789abcdef";
const std::string password = "correct horse battery";

ValueMap diaryData(std::string body = "Dear diary") {
  return ValueMap{{"section", "diary"},
                  {"title", ""},
                  {"body", std::move(body)},
                  {"tags", ValueList{}},
                  {"done", false}};
}

ValueMap withAttachment(ValueMap data, const std::string& hash, std::int64_t size) {
  data.set("attachments",
           ValueList{
               ValueMap{{"hash", hash}, {"name", "a.png"}, {"mime", "image/png"}, {"size", size}}});
  return data;
}

std::string messageOf(const std::function<void()>& action, FailureKind* kind = nullptr) {
  try {
    action();
  } catch (const Failure& failure) {
    if (kind) *kind = failure.kind();
    return failure.message();
  }
  return "(no failure)";
}

// A temporary folder removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pelmora-diary-XXXXXX");
    _path = mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(_path); }
  std::string write(const std::string& name, std::string_view bytes) const {
    const auto path = _path / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

 private:
  std::filesystem::path _path;
};

// Runs the independent script with the system python; its standard output, or none on failure.
std::optional<std::string> runInterop(const std::vector<std::string>& args) {
  std::vector<const char*> argv = {"python3", PELMORA_DIARY_INTEROP_SCRIPT};
  for (const auto& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gint status = 0;
  GError* error = nullptr;
  const bool spawned =
      g_spawn_sync(nullptr, const_cast<gchar**>(argv.data()), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                   nullptr, &out, nullptr, &status, &error);
  if (error) g_error_free(error);
  std::optional<std::string> result;
  if (spawned && g_spawn_check_wait_status(status, nullptr)) result = std::string(out);
  g_free(out);
  return result;
}

// One derivation for the whole suite: it costs 600,000 HMAC rounds.
class DiaryCryptoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    session = new DiarySession(blockOn(DiaryCrypto::create(password, entryId)));
  }
  static void TearDownTestSuite() {
    delete session;
    session = nullptr;
  }
  static ValueMap sealed(ValueMap data = diaryData(), ValueMap blobs = {}) {
    return blockOn(DiaryCrypto::seal(session->copy(), std::move(data), std::move(blobs)));
  }
  static std::string openFailure(const Value& envelope, FailureKind* kind = nullptr) {
    return messageOf([&] { blockOn(DiaryCrypto::openWithSession(session->copy(), envelope)); },
                     kind);
  }
  static DiarySession* session;
};

DiarySession* DiaryCryptoTest::session = nullptr;

TEST(DiarySessionTest, CopiesAreIndependentAndDestroyWipes) {
  DiarySession::Key key{};
  key.fill(7);
  DiarySession original(key, "c2FsdA==", entryId);
  DiarySession twin = original.copy();
  original.destroy();
  EXPECT_FALSE(original.valid());
  ASSERT_TRUE(twin.valid());
  EXPECT_TRUE(std::all_of(twin.key().begin(), twin.key().end(), [](auto b) { return b == 7; }));
  EXPECT_EQ(twin.salt(), "c2FsdA==");
  EXPECT_EQ(messageOf([&] { (void)original.copy(); }), "Diary session already closed");

  DiarySession moved = std::move(twin);
  EXPECT_FALSE(twin.valid());  // NOLINT(bugprone-use-after-move): moving hands the key over
  EXPECT_TRUE(moved.valid());
  EXPECT_EQ(messageOf([] { DiarySession(std::vector<std::uint8_t>(31), "", ""); }),
            "Invalid key input");
}

TEST(DiarySessionTest, WipeSecretClearsTheInlineBufferOfAMovedFromString) {
  std::string secret = "short secret";  // fits the inline buffer
  std::string taken = std::move(secret);
  wipeSecret(secret);
  EXPECT_EQ(std::string_view(secret.data(), 12).find("secret"), std::string_view::npos);
  wipeSecret(taken);
  EXPECT_TRUE(taken.empty());
}

TEST(DiaryCryptoCreateTest, PasswordLengthIsCountedInCodePoints) {
  const std::string emoji = "\xF0\x9F\x94\x92";  // U+1F512, two UTF-16 code units
  auto repeat = [](const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
  };
  struct Case {
    std::string name;
    std::string password;
    std::string failure;  // empty: accepted
  };
  const Case cases[] = {
      {"11 ASCII", repeat("a", 11), "Password length"},
      {"11 outside the basic plane", repeat(emoji, 11), "Password length"},
      {"12 outside the basic plane", repeat(emoji, 12), ""},
      {"1025 code points", repeat("\xC3\xA4", 1025), "Password length"},
      {"1024 code points", repeat("\xC3\xA4", 1024), ""},
      {"not UTF-8", repeat("a", 12) + "\xFF", "Invalid key input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.failure.empty()) {
      // The main loop keeps turning while the key is derived on the worker.
      int turns = 0;
      const guint idle = g_idle_add(
          +[](gpointer count) -> gboolean {
            ++*static_cast<int*>(count);
            return G_SOURCE_CONTINUE;
          },
          &turns);
      DiarySession s = blockOn(DiaryCrypto::create(c.password, entryId));
      g_source_remove(idle);
      EXPECT_GT(turns, 10);
      EXPECT_TRUE(s.valid());
      EXPECT_EQ(s.entryId(), entryId);
      EXPECT_EQ(base64Decode(s.salt()).size(), 16u);
      EXPECT_EQ(s.salt().size(), 24u);
    } else {
      EXPECT_EQ(messageOf([&] { blockOn(DiaryCrypto::create(c.password, entryId)); }), c.failure);
    }
  }
}

TEST_F(DiaryCryptoTest, RoundTripWithPasswordAndWithSession) {
  const Bytes picture = {1, 2, 3, 4, 5};
  const std::string hash = sha256Hex(picture);
  ValueMap data = withAttachment(diaryData("Zürich, 🌄"), hash, 5);
  data.set("custom", 1.5);
  const ValueMap blobs{{hash, base64Encode(picture)}};
  const ValueMap envelope = sealed(data, blobs);

  const char* order[] = {"version", "algorithm", "kdf", "iterations", "entryId",
                         "salt",    "nonce",     "mac", "ciphertext"};
  ASSERT_EQ(envelope.size(), std::size(order));
  std::size_t i = 0;
  for (const auto& [key, value] : envelope) EXPECT_EQ(key, order[i++]);
  EXPECT_EQ(envelope.at("entryId"), Value(entryId));
  EXPECT_EQ(envelope.at("salt"), Value(session->salt()));
  EXPECT_EQ(envelope.at("nonce").asString().size(), 16u);
  EXPECT_EQ(envelope.at("mac").asString().size(), 24u);

  OpenDiary byPassword = blockOn(DiaryCrypto::open(password, envelope));
  EXPECT_EQ(byPassword.data, data);
  EXPECT_EQ(byPassword.blobs, blobs);
  EXPECT_TRUE(std::equal(byPassword.session.key().begin(), byPassword.session.key().end(),
                         session->key().begin()));

  OpenDiary bySession = blockOn(DiaryCrypto::openWithSession(session->copy(), envelope));
  EXPECT_EQ(bySession.data, data);
  EXPECT_EQ(bySession.session.salt(), session->salt());
}

TEST_F(DiaryCryptoTest, SealingTwiceDrawsNewNoncesUnderTheSameSalt) {
  const ValueMap first = sealed();
  const ValueMap second = sealed();
  EXPECT_EQ(first.at("salt"), second.at("salt"));
  EXPECT_NE(first.at("nonce"), second.at("nonce"));
  EXPECT_NE(first.at("ciphertext"), second.at("ciphertext"));
}

TEST_F(DiaryCryptoTest, WrongPasswordAndChangedEntryIdFailAuthentication) {
  ValueMap envelope = sealed();
  FailureKind kind{};
  EXPECT_EQ(messageOf([&] { blockOn(DiaryCrypto::open("wrong password!", envelope)); }, &kind),
            "Diary authentication failed");
  EXPECT_EQ(kind, FailureKind::Crypto);

  envelope.set("entryId", "ffffffffffffffffffffffffffffffff");
  EXPECT_EQ(openFailure(envelope), "Diary key mismatch");
  EXPECT_EQ(messageOf([&] { blockOn(DiaryCrypto::open(password, envelope)); }, &kind),
            "Diary authentication failed");
  EXPECT_EQ(kind, FailureKind::Crypto);
}

TEST_F(DiaryCryptoTest, EnvelopeChecksInTheirOrder) {
  const ValueMap good = sealed();
  auto changed = [&](std::string key, Value value) {
    ValueMap e = good;
    e.set(std::move(key), std::move(value));
    return Value(std::move(e));
  };
  auto missing = [&](std::string_view key) {
    ValueMap e = good;
    e.erase(key);
    return Value(std::move(e));
  };
  std::string ciphertext = good.at("ciphertext").asString();
  ciphertext[0] = ciphertext[0] == 'A' ? 'B' : 'A';
  const std::string nonce16 = base64Encode(Bytes(16, 1));
  struct Case {
    std::string name;
    Value envelope;
    std::string withSession;
    std::string withPassword;  // empty: the same
  };
  const Case cases[] = {
      {"not a map", Value(ValueList{}), "Unsupported diary encryption", ""},
      {"version 2", changed("version", 2), "Unsupported diary encryption", ""},
      {"version as text", changed("version", "1"), "Unsupported diary encryption", ""},
      {"100000 iterations", changed("iterations", 100000), "Unsupported diary encryption", ""},
      {"iterations as double", changed("iterations", 600000.0), "Unsupported diary encryption", ""},
      {"other algorithm", changed("algorithm", "AES-128-GCM"), "Unsupported diary encryption", ""},
      {"other derivation", changed("kdf", "scrypt"), "Unsupported diary encryption", ""},
      {"no salt", missing("salt"), "Unsupported diary encryption", ""},
      {"nonce not text", changed("nonce", 5), "Unsupported diary encryption", ""},
      {"no mac", missing("mac"), "Unsupported diary encryption", ""},
      {"entry id not text", changed("entryId", 7), "Diary key mismatch",
       "Unsupported diary encryption"},
      {"other salt", changed("salt", base64Encode(Bytes(16, 9))), "Diary key mismatch", ""},
      {"salt of 15 bytes", changed("salt", base64Encode(Bytes(15, 9))), "Diary key mismatch",
       "Invalid key input"},
      {"nonce of 16 bytes", changed("nonce", nonce16), "Invalid diary envelope", ""},
      {"tag of 12 bytes", changed("mac", base64Encode(Bytes(12, 1))), "Invalid diary envelope", ""},
      {"nonce not base64", changed("nonce", "!!!!!!!!!!!!!!!!"), "Invalid diary envelope", ""},
      {"ciphertext over 16 MiB", changed("ciphertext", std::string(22369628, 'A')),
       "Invalid diary envelope", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(openFailure(c.envelope), c.withSession);
    // These fail before the key derivation, so they return at once.
    const std::string expected = c.withPassword.empty() ? c.withSession : c.withPassword;
    if (expected != "Diary key mismatch") {
      EXPECT_EQ(messageOf([&] { DiaryCrypto::checkBeforeDerivation(password, c.envelope); }),
                expected);
      EXPECT_EQ(messageOf([&] { blockOn(DiaryCrypto::open(password, c.envelope)); }), expected);
    }
  }
  FailureKind kind{};
  EXPECT_EQ(openFailure(changed("ciphertext", ciphertext), &kind), "Diary authentication failed");
  EXPECT_EQ(kind, FailureKind::Crypto);
}

TEST_F(DiaryCryptoTest, PasswordLimitOfUtf16UnitsWhenOpening) {
  const std::string emoji = "\xF0\x9F\x94\x92";
  std::string atLimit;
  for (int i = 0; i < 2048; ++i) atLimit += emoji;  // 4096 UTF-16 code units
  const ValueMap envelope = sealed();
  EXPECT_EQ(messageOf([&] { blockOn(DiaryCrypto::open(atLimit + emoji, envelope)); }),
            "Invalid key input");
  EXPECT_EQ(messageOf([&] { blockOn(DiaryCrypto::open(atLimit, envelope)); }),
            "Diary authentication failed");
}

TEST_F(DiaryCryptoTest, DecryptedContentChecks) {
  const Bytes picture(100, 42);
  const std::string hash = sha256Hex(picture);
  const std::string otherHash = sha256Hex(Bytes(100, 43));
  const std::string blob = base64Encode(picture);
  ValueMap noTags = diaryData();
  noTags.erase("tags");
  struct Case {
    std::string name;
    ValueMap data;
    ValueMap blobs;
    std::string failure;
  };
  const Case cases[] = {
      {"valid with attachment", withAttachment(diaryData(), hash, 100), {{hash, blob}}, ""},
      {"extra blobs are kept", diaryData(), {{otherHash, "AAAA"}}, ""},
      {"missing required key", noTags, {}, "Invalid note"},
      {"bad due date",
       [] {
         ValueMap d = diaryData();
         d.set("dueDate", "2023-02-29");
         return d;
       }(),
       {},
       "Invalid entry details"},
      {"blob not text", diaryData(), {{hash, 5}}, "Expected a JSON object"},
      {"attachment without blob",
       withAttachment(diaryData(), hash, 100),
       {},
       "Incomplete private attachment"},
      {"blob of other bytes",
       withAttachment(diaryData(), hash, 100),
       {{hash, base64Encode(Bytes(100, 43))}},
       "Attachment checksum mismatch"},
      {"size differs",
       withAttachment(diaryData(), hash, 99),
       {{hash, blob}},
       "Incomplete private attachment"},
      {"blob text too long",
       withAttachment(diaryData(), hash, 100),
       {{hash, std::string(11184816, 'A')}},
       "Attachment exceeds 8 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ValueMap envelope = sealed(c.data, c.blobs);
    if (c.failure.empty()) {
      OpenDiary open = blockOn(DiaryCrypto::openWithSession(session->copy(), envelope));
      EXPECT_EQ(open.data, c.data);
      EXPECT_EQ(open.blobs, c.blobs);
    } else {
      EXPECT_EQ(openFailure(envelope), c.failure);
    }
  }
}

TEST_F(DiaryCryptoTest, PlaintextLimitIs16MiB) {
  const std::size_t overhead = DiaryCrypto::maxPlaintextBytes;
  const std::string empty = canonical(Value(diaryData("")));
  // {"data":<data>,"blobs":{}}
  const std::size_t frame = std::string(R"({"data":,"blobs":{}})").size() + empty.size();
  const std::string body(overhead - frame, 'x');
  const ValueMap envelope = sealed(diaryData(body));
  EXPECT_EQ(base64Decode(envelope.at("ciphertext").asString()).size(),
            DiaryCrypto::maxPlaintextBytes);
  OpenDiary open = blockOn(DiaryCrypto::openWithSession(session->copy(), envelope));
  EXPECT_EQ(open.data.at("body").asString().size(), body.size());
  EXPECT_EQ(messageOf([&] { sealed(diaryData(body + "x")); }), "Diary too large");
  // A value that cannot be written is reported before the size, as when the text was whole.
  ValueMap unwritable = diaryData(body + "x");
  unwritable.set("zz", Bytes{1});
  EXPECT_EQ(messageOf([&] { sealed(unwritable); }), "Bytes cannot be written as JSON");
}

// The plaintext, decrypted here without the code under test.
std::string decryptedText(const DiarySession& session, const ValueMap& envelope) {
  const Bytes nonce = base64Decode(envelope.at("nonce").asString());
  Bytes tag = base64Decode(envelope.at("mac").asString());
  const Bytes ciphertext = base64Decode(envelope.at("ciphertext").asString());
  const std::string aad = std::string(DiaryCrypto::associatedDataLabel) + session.entryId();
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  std::string plain(ciphertext.size(), '\0');
  int n = 0;
  int tail = 0;
  const auto* aadBytes = reinterpret_cast<const unsigned char*>(aad.data());
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  const bool ok =
      EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, session.key().data(),
                         nonce.data()) == 1 &&
      EVP_DecryptUpdate(ctx.get(), nullptr, &n, aadBytes, static_cast<int>(aad.size())) == 1 &&
      EVP_DecryptUpdate(ctx.get(), out, &n, ciphertext.data(),
                        static_cast<int>(ciphertext.size())) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, tag.data()) == 1 &&
      EVP_DecryptFinal_ex(ctx.get(), out + n, &tail) == 1;
  return ok ? plain : "(not authentic)";
}

// Long enough for many of the pieces that sealing and opening stream through, with escapes
// throughout, so that the pieces cut escapes and runs everywhere.
ValueMap longDiary() {
  std::string body;
  for (int i = 0; body.size() < 300'000; ++i) body += i % 5 ? "a line of text\n" : "\"q\"\x01\t";
  return diaryData(body);
}

TEST_F(DiaryCryptoTest, SealsTheWholePlaintextThroughPieces) {
  const Bytes picture(5000, 7);
  const std::string hash = sha256Hex(picture);
  const ValueMap data = withAttachment(longDiary(), hash, 5000);
  const ValueMap blobs{{hash, base64Encode(picture)}};
  const ValueMap envelope = sealed(data, blobs);
  EXPECT_EQ(decryptedText(*session, envelope), R"({"data":)" + canonical(Value(data)) +
                                                   R"(,"blobs":)" + canonical(Value(blobs)) + "}");
  OpenDiary open = blockOn(DiaryCrypto::openWithSession(session->copy(), envelope));
  EXPECT_EQ(open.data, data);
  EXPECT_EQ(open.blobs, blobs);
}

// Damage far into a long ciphertext, after pieces were decrypted already, fails as damage at
// its start does.
TEST_F(DiaryCryptoTest, LongCiphertextDamagedPastItsFirstPieces) {
  const ValueMap good = sealed(longDiary());
  const std::string& text = good.at("ciphertext").asString();
  const std::size_t far = text.size() - 1000;
  const auto changed = [&](std::string ciphertext) {
    ValueMap e = good;
    e.set("ciphertext", std::move(ciphertext));
    return Value(std::move(e));
  };
  std::string outsideAlphabet = text;
  outsideAlphabet[far] = '!';
  std::string padding = text;
  padding[far] = '=';
  std::string otherLetter = text;
  otherLetter[far] = text[far] == 'A' ? 'B' : 'A';
  const struct {
    std::string name;
    Value envelope;
    std::string failure;
  } cases[] = {
      {"outside the alphabet", changed(outsideAlphabet), "Invalid diary envelope"},
      {"padding inside", changed(padding), "Invalid diary envelope"},
      {"other letter", changed(otherLetter), "Diary authentication failed"},
      {"one group short", changed(text.substr(0, text.size() - 4)), "Diary authentication failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(openFailure(c.envelope), c.failure);
  }
}

TEST_F(DiaryCryptoTest, FormatMatchesAnIndependentImplementation) {
  TempDir dir;
  const std::string passwordFile = dir.write("password", password);
  const Bytes picture = {9, 8, 7};
  const std::string hash = sha256Hex(picture);
  const ValueMap data = withAttachment(diaryData("Grüße"), hash, 3);
  const ValueMap blobs{{hash, base64Encode(picture)}};

  const auto opened = runInterop(
      {"open", passwordFile, dir.write("envelope.json", canonical(Value(sealed(data, blobs))))});
  ASSERT_TRUE(opened.has_value()) << "python3-cryptography could not open our envelope";
  const Value plaintext = parseJson(*opened);
  EXPECT_EQ(plaintext.asMap().begin()->first, "data");
  EXPECT_EQ(*plaintext.get("data"), Value(data));
  EXPECT_EQ(*plaintext.get("blobs"), Value(blobs));

  const std::string theirs = canonical(Value(ValueMap{{"data", data}, {"blobs", blobs}}));
  const auto envelope =
      runInterop({"seal", passwordFile, entryId, dir.write("plain.json", theirs)});
  ASSERT_TRUE(envelope.has_value());
  OpenDiary open = blockOn(DiaryCrypto::open(password, parseJson(*envelope)));
  EXPECT_EQ(open.data, data);
  EXPECT_EQ(open.blobs, blobs);

  // Content that is not of the expected shape, sealed by the independent side.
  for (const std::string shape : {R"([1,2])", R"({"data":[],"blobs":{}})", R"({"data":{}})"}) {
    SCOPED_TRACE(shape);
    const auto odd = runInterop({"seal", passwordFile, entryId, dir.write("odd.json", shape)});
    ASSERT_TRUE(odd.has_value());
    EXPECT_EQ(messageOf([&] { blockOn(DiaryCrypto::open(password, parseJson(*odd))); }),
              "Expected a JSON object");
  }
}

}  // namespace
}  // namespace pelmora
