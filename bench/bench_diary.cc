// SPDX-License-Identifier: GPL-3.0-or-later
// Costs of the diary envelope against their floors, measured in the same run: the key derivation
// against the `openssl kdf` command with the same parameters, and sealing and opening a 16 MiB
// diary against bare AES-256-GCM plus base64 of the same size.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <openssl/evp.h>

#include <array>
#include <memory>
#include <string>

#include "app/models/base64.h"
#include "app/models/json.h"
#include "app/services/diary_crypto.h"

namespace pelmora {
namespace {

const std::string password = "benchmark password 1234";
const std::string salt = "AAECAwQFBgcICQoLDA0ODw==";  // bytes 0..15
const std::string saltHex = "000102030405060708090a0b0c0d0e0f";
const std::string entryId = "0123456789abcdef0123456789abcdef";

DiarySession benchSession() {
  DiarySession::Key key{};
  key.fill(0x5A);
  return DiarySession(key, salt, entryId);
}

ValueMap diaryOfSize(std::size_t plaintextBytes) {
  ValueMap data{
      {"section", "diary"}, {"title", ""}, {"body", ""}, {"tags", ValueList{}}, {"done", false}};
  const std::size_t frame =
      std::string(R"({"data":,"blobs":{}})").size() + canonical(Value(data)).size();
  data.set("body", std::string(plaintextBytes - frame, 'x'));
  return data;
}

void BM_DeriveKey(benchmark::State& state) {
  for (auto _ : state) {
    DiarySession session = DiaryCrypto::deriveSession(password, salt, entryId);
    benchmark::DoNotOptimize(session.key().data());
  }
}
BENCHMARK(BM_DeriveKey)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The reference: the openssl command line tool with the same parameters, process start included.
void BM_OpensslKdfCommand(benchmark::State& state) {
  const std::string pass = "pass:" + password;
  const std::string hexSalt = "hexsalt:" + saltHex;
  const char* argv[] = {"openssl",       "kdf",         "-keylen",    "32",      "-kdfopt",
                        "digest:SHA256", "-kdfopt",     pass.c_str(), "-kdfopt", hexSalt.c_str(),
                        "-kdfopt",       "iter:600000", "PBKDF2",     nullptr};
  for (auto _ : state) {
    gint status = 0;
    gchar* out = nullptr;
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
                      nullptr, nullptr, &out, nullptr, &status, nullptr) ||
        !g_spawn_check_wait_status(status, nullptr)) {
      state.SkipWithError("openssl kdf is not available");
      g_free(out);
      break;
    }
    g_free(out);
  }
}
BENCHMARK(BM_OpensslKdfCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Seal16MiB(benchmark::State& state) {
  const DiarySession session = benchSession();
  const ValueMap data = diaryOfSize(DiaryCrypto::maxPlaintextBytes);
  for (auto _ : state) {
    // The caller hands its draft over; copying it is not part of sealing.
    state.PauseTiming();
    ValueMap draft = data;
    state.ResumeTiming();
    ValueMap envelope = DiaryCrypto::sealBlocking(session, std::move(draft), {});
    benchmark::DoNotOptimize(envelope);
  }
  state.SetBytesProcessed(state.iterations() * DiaryCrypto::maxPlaintextBytes);
}
BENCHMARK(BM_Seal16MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Open16MiB(benchmark::State& state) {
  const DiarySession session = benchSession();
  const Value envelope =
      DiaryCrypto::sealBlocking(session, diaryOfSize(DiaryCrypto::maxPlaintextBytes), {});
  for (auto _ : state) {
    OpenDiary diary = DiaryCrypto::openBlocking(session.copy(), envelope);
    benchmark::DoNotOptimize(diary);
  }
  state.SetBytesProcessed(state.iterations() * DiaryCrypto::maxPlaintextBytes);
}
BENCHMARK(BM_Open16MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The parsing step of opening alone, on the plaintext that BM_Open16MiB decrypts: the share of
// opening that is the JSON parser's.
void BM_ParsePlaintext16MiB(benchmark::State& state) {
  const std::string plaintext = R"({"data":)" +
                                canonical(Value(diaryOfSize(DiaryCrypto::maxPlaintextBytes))) +
                                R"(,"blobs":{}})";
  for (auto _ : state) {
    Value content = parseJson(plaintext);
    benchmark::DoNotOptimize(content);
  }
  state.SetBytesProcessed(state.iterations() * DiaryCrypto::maxPlaintextBytes);
}
BENCHMARK(BM_ParsePlaintext16MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

struct CipherFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

Bytes rawGcm(bool encrypt, const Bytes& input, std::array<std::uint8_t, 16>& tag) {
  const std::array<std::uint8_t, 32> key{0x5A};
  const std::array<std::uint8_t, 12> nonce{};
  std::unique_ptr<EVP_CIPHER_CTX, CipherFree> ctx(EVP_CIPHER_CTX_new());
  Bytes output(input.size());
  int n = 0;
  int tail = 0;
  if (encrypt) {
    EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data());
    EVP_EncryptUpdate(ctx.get(), output.data(), &n, input.data(), static_cast<int>(input.size()));
    EVP_EncryptFinal_ex(ctx.get(), output.data() + n, &tail);
    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, tag.data());
  } else {
    EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data());
    EVP_DecryptUpdate(ctx.get(), output.data(), &n, input.data(), static_cast<int>(input.size()));
    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, tag.data());
    EVP_DecryptFinal_ex(ctx.get(), output.data() + n, &tail);
  }
  return output;
}

void BM_RawGcmSealPlusBase64(benchmark::State& state) {
  const Bytes plaintext(DiaryCrypto::maxPlaintextBytes, 'x');
  std::array<std::uint8_t, 16> tag{};
  for (auto _ : state) {
    std::string text = base64Encode(rawGcm(true, plaintext, tag));
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(state.iterations() * DiaryCrypto::maxPlaintextBytes);
}
BENCHMARK(BM_RawGcmSealPlusBase64)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawGcmOpenPlusBase64(benchmark::State& state) {
  std::array<std::uint8_t, 16> tag{};
  const std::string text =
      base64Encode(rawGcm(true, Bytes(DiaryCrypto::maxPlaintextBytes, 'x'), tag));
  for (auto _ : state) {
    Bytes plaintext = rawGcm(false, base64Decode(text), tag);
    benchmark::DoNotOptimize(plaintext);
  }
  state.SetBytesProcessed(state.iterations() * DiaryCrypto::maxPlaintextBytes);
}
BENCHMARK(BM_RawGcmOpenPlusBase64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace pelmora

BENCHMARK_MAIN();
