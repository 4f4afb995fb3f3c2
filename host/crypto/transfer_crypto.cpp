#include "crypto/transfer_crypto.h"

#include <algorithm>
#include <memory>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include "crypto/secret_bytes.h"

namespace crypto {
namespace {

struct MacDeleter {
  void operator()(EVP_MAC* mac) const { EVP_MAC_free(mac); }
  void operator()(EVP_MAC_CTX* ctx) const { EVP_MAC_CTX_free(ctx); }
};
struct CipherContextDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// EVP takes int lengths; larger inputs go through in pieces.
constexpr std::size_t kMaxUpdate = 1u << 30;

// OpenSSL reads a null key pointer as "keep the previous key", so an empty
// key needs a real address.
const std::uint8_t* KeyPointer(std::span<const std::uint8_t> key) {
  static const std::uint8_t kNone = 0;
  return key.empty() ? &kNone : key.data();
}

// Fetched once and kept: looking the cipher up again on every block costs
// more than sealing a short message.
const EVP_CIPHER* Gcm() {
  static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
  return cipher;
}

// Nonces are drawn from the system's generator a few hundred at a time: a
// draw costs more than sealing a short message, and nonces go out in the
// clear anyway. Per thread; the program never forks without exec.
bool RandomNonce(std::uint8_t (&nonce)[kNonceSize]) {
  constexpr std::size_t kBatch = 256 * kNonceSize;
  thread_local std::uint8_t batch[kBatch];
  thread_local std::size_t used = kBatch;
  if (used == kBatch) {
    if (RAND_bytes(batch, int(kBatch)) != 1) return false;
    used = 0;
  }
  std::copy_n(batch + used, kNonceSize, nonce);
  used += kNonceSize;
  return true;
}

// Starts AES-256-GCM with a 12-byte nonce (GCM's default length).
CipherContext StartGcm(std::span<const std::uint8_t> key, const std::uint8_t* nonce, bool encrypt) {
  if (Gcm() == nullptr) return nullptr;
  CipherContext ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return nullptr;
  const int ok = encrypt ? EVP_EncryptInit_ex2(ctx.get(), Gcm(), key.data(), nonce, nullptr)
                         : EVP_DecryptInit_ex2(ctx.get(), Gcm(), key.data(), nonce, nullptr);
  if (ok != 1) return nullptr;
  return ctx;
}

// Runs `in` through the cipher into `out` (same length); false unless every
// byte came out.
bool CipherUpdate(EVP_CIPHER_CTX* ctx, bool encrypt, std::span<const std::uint8_t> in, std::uint8_t* out) {
  std::size_t done = 0;
  while (done < in.size()) {
    const std::size_t piece = std::min(in.size() - done, kMaxUpdate);
    int written = 0;
    const int ok = encrypt ? EVP_EncryptUpdate(ctx, out + done, &written, in.data() + done, int(piece))
                           : EVP_DecryptUpdate(ctx, out + done, &written, in.data() + done, int(piece));
    if (ok != 1 || written != int(piece)) return false;
    done += piece;
  }
  return true;
}

// Seals `data` with `nonce` into `out`, which holds exactly kSealOverhead bytes more.
bool SealInto(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
              std::span<const std::uint8_t> data, std::span<std::uint8_t> out) {
  if (key.size() != kTransferKeySize || nonce.size() != kNonceSize || out.size() != kSealOverhead + data.size())
    return false;
  CipherContext ctx = StartGcm(key, nonce.data(), true);
  if (!ctx) return false;
  std::copy(nonce.begin(), nonce.end(), out.begin());
  std::uint8_t* ciphertext = out.data() + kNonceSize;
  std::uint8_t tail[16];  // GCM emits nothing at the end; the buffer only satisfies the call
  int finalLength = 0;
  return CipherUpdate(ctx.get(), true, data, ciphertext) &&
         EVP_EncryptFinal_ex(ctx.get(), tail, &finalLength) == 1 && finalLength == 0 &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(kTagSize), ciphertext + data.size()) == 1;
}

// The owning form of an operation that writes `size` bytes into a buffer:
// `result` holds them on success and is empty otherwise.
template <class Fill>
bool IntoBytes(Bytes& result, std::size_t size, Fill fill) {
  result.clear();
  Bytes out(size);
  if (!fill(std::span<std::uint8_t>(out))) return false;
  result = std::move(out);
  return true;
}

}  // namespace

bool HmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data, Bytes& mac) {
  mac.clear();
  std::unique_ptr<EVP_MAC, MacDeleter> algorithm(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
  if (!algorithm) return false;
  std::unique_ptr<EVP_MAC_CTX, MacDeleter> ctx(EVP_MAC_CTX_new(algorithm.get()));
  if (!ctx) return false;
  char digest[] = "SHA256";
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                               OSSL_PARAM_construct_end()};
  if (EVP_MAC_init(ctx.get(), KeyPointer(key), key.size(), params) != 1) return false;
  for (std::size_t done = 0; done < data.size();) {
    const std::size_t piece = std::min(data.size() - done, kMaxUpdate);
    if (EVP_MAC_update(ctx.get(), data.data() + done, piece) != 1) return false;
    done += piece;
  }
  Bytes out(32);
  std::size_t length = 0;
  if (EVP_MAC_final(ctx.get(), out.data(), &length, out.size()) != 1 || length != out.size()) return false;
  mac = std::move(out);
  return true;
}

bool HkdfSha256(std::span<const std::uint8_t> salt, std::span<const std::uint8_t> ikm,
                std::span<const std::uint8_t> info, Bytes& okm) {
  okm.clear();
  Bytes prk;
  if (!HmacSha256(salt, ikm, prk)) return false;
  SecretBytes block(info.size() + 1);
  std::copy(info.begin(), info.end(), block.data());
  block.data()[info.size()] = 0x01;
  const bool ok = HmacSha256(prk, block.span(), okm);
  OPENSSL_cleanse(prk.data(), prk.size());
  return ok;
}

bool EncryptTransferData(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data,
                         Bytes& sealed) {
  return IntoBytes(sealed, kSealOverhead + data.size(),
                   [&](std::span<std::uint8_t> out) { return EncryptTransferData(key, data, out); });
}

bool EncryptTransferData(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data,
                         std::span<std::uint8_t> sealed) {
  std::uint8_t nonce[kNonceSize];
  return key.size() == kTransferKeySize && RandomNonce(nonce) && SealInto(key, nonce, data, sealed);
}

bool SealTransferData(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                      std::span<const std::uint8_t> data, Bytes& sealed) {
  return IntoBytes(sealed, kSealOverhead + data.size(),
                   [&](std::span<std::uint8_t> out) { return SealInto(key, nonce, data, out); });
}

bool DecryptTransferData(std::span<const std::uint8_t> key, std::span<const std::uint8_t> sealed,
                         Bytes& data) {
  data.clear();
  if (sealed.size() < kSealOverhead) return false;
  return IntoBytes(data, sealed.size() - kSealOverhead,
                   [&](std::span<std::uint8_t> out) { return DecryptTransferData(key, sealed, out); });
}

bool DecryptTransferData(std::span<const std::uint8_t> key, std::span<const std::uint8_t> sealed,
                         std::span<std::uint8_t> data) {
  if (key.size() != kTransferKeySize || sealed.size() < kSealOverhead ||
      data.size() != sealed.size() - kSealOverhead)
    return false;
  const auto ciphertext = sealed.subspan(kNonceSize, data.size());
  // The tag is only read here, but OpenSSL's control call takes a mutable pointer.
  std::uint8_t tag[kTagSize];
  std::copy(sealed.end() - kTagSize, sealed.end(), tag);
  CipherContext ctx = StartGcm(key, sealed.data(), false);
  if (!ctx) return false;
  std::uint8_t tail[16];
  int finalLength = 0;
  // Until the tag checks out the output is unauthenticated.
  return CipherUpdate(ctx.get(), false, ciphertext, data.data()) &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(kTagSize), tag) == 1 &&
         EVP_DecryptFinal_ex(ctx.get(), tail, &finalLength) == 1 && finalLength == 0;
}

}  // namespace crypto
