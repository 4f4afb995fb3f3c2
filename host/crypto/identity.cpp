#include "crypto/identity.h"

#include <algorithm>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>
#include <openssl/params.h>

#include <QDir>

#include "base/host_log.h"
#include "crypto/identity_file.h"

namespace crypto {
namespace {

constexpr std::size_t kCoordinateSize = 32;
constexpr std::uint8_t kUncompressedPoint = 0x04;
char kCurveName[] = SN_X9_62_prime256v1;

struct Deleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
  void operator()(BIGNUM* bn) const { BN_clear_free(bn); }
  void operator()(OSSL_PARAM_BLD* builder) const { OSSL_PARAM_BLD_free(builder); }
  // The private scalar sits in the secure block, which this wipes.
  void operator()(OSSL_PARAM* params) const { OSSL_PARAM_free(params); }
};
template <class T>
using Owned = std::unique_ptr<T, Deleter>;

void PutLittleEndian32(std::uint8_t* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = std::uint8_t(value >> (8 * i));
}
std::uint32_t GetLittleEndian32(const std::uint8_t* in) {
  return std::uint32_t(in[0]) | std::uint32_t(in[1]) << 8 | std::uint32_t(in[2]) << 16 |
         std::uint32_t(in[3]) << 24;
}

bool ExportCoordinate(EVP_PKEY* key, const char* name, std::uint8_t* out) {
  BIGNUM* raw = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &raw) != 1) return false;
  Owned<BIGNUM> value(raw);
  return BN_bn2binpad(value.get(), out, int(kCoordinateSize)) == int(kCoordinateSize);
}

// Builds a P-256 key from an uncompressed point and, for a key pair, the
// private scalar. The import itself refuses a point off the curve.
Owned<EVP_PKEY> ImportKey(const EcdhAlgorithm& algorithm, std::span<const std::uint8_t> point,
                          const std::uint8_t* scalar) {
  Owned<OSSL_PARAM_BLD> builder(OSSL_PARAM_BLD_new());
  if (!builder ||
      OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, kCurveName, 0) != 1 ||
      OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(),
                                       point.size()) != 1)
    return nullptr;
  Owned<BIGNUM> d;
  if (scalar) {
    d.reset(BN_secure_new());
    if (!d || !BN_bin2bn(scalar, int(kCoordinateSize), d.get()) ||
        OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PRIV_KEY, d.get()) != 1)
      return nullptr;
  }
  Owned<OSSL_PARAM> params(OSSL_PARAM_BLD_to_param(builder.get()));
  EVP_PKEY* raw = nullptr;
  if (!params || EVP_PKEY_fromdata_init(algorithm.context()) != 1 ||
      EVP_PKEY_fromdata(algorithm.context(), &raw, scalar ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY,
                        params.get()) != 1)
    return nullptr;
  Owned<EVP_PKEY> key(raw);
  // Public check: on the curve, not the point at infinity, of the group's
  // order. The full check adds the scalar's range and that it yields the point.
  Owned<EVP_PKEY_CTX> check(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  if (!check || (scalar ? EVP_PKEY_check(check.get()) : EVP_PKEY_public_check(check.get())) != 1)
    return nullptr;
  return key;
}

}  // namespace

std::unique_ptr<EcdhAlgorithm> EcdhAlgorithm::Open() {
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
  if (!context) return nullptr;
  return std::unique_ptr<EcdhAlgorithm>(new EcdhAlgorithm(context));
}

EcdhAlgorithm::~EcdhAlgorithm() { EVP_PKEY_CTX_free(context_); }

std::unique_ptr<TransferIdentity> TransferIdentity::Generate(const EcdhAlgorithm& algorithm) {
  EVP_PKEY* raw = nullptr;
  if (EVP_PKEY_keygen_init(algorithm.context()) != 1 ||
      EVP_PKEY_CTX_set_group_name(algorithm.context(), kCurveName) != 1 ||
      EVP_PKEY_generate(algorithm.context(), &raw) != 1)
    return nullptr;
  return std::unique_ptr<TransferIdentity>(new TransferIdentity(raw));
}

std::unique_ptr<TransferIdentity> TransferIdentity::FromPrivateBlob(const EcdhAlgorithm& algorithm,
                                                                    std::span<const std::uint8_t> blob) {
  if (blob.size() != kPrivateBlobSize || GetLittleEndian32(blob.data()) != kPrivateBlobMagic ||
      GetLittleEndian32(blob.data() + 4) != kCoordinateSize)
    return nullptr;
  std::uint8_t point[kPublicPointSize];
  point[0] = kUncompressedPoint;
  std::copy(blob.begin() + 8, blob.begin() + 72, point + 1);
  Owned<EVP_PKEY> key = ImportKey(algorithm, point, blob.data() + 72);
  if (!key) return nullptr;
  return std::unique_ptr<TransferIdentity>(new TransferIdentity(key.release()));
}

TransferIdentity::~TransferIdentity() { EVP_PKEY_free(key_); }

bool TransferIdentity::ExportPrivateBlob(SecretBytes& blob) const {
  SecretBytes out(kPrivateBlobSize);
  PutLittleEndian32(out.data(), kPrivateBlobMagic);
  PutLittleEndian32(out.data() + 4, kCoordinateSize);
  if (!ExportCoordinate(key_, OSSL_PKEY_PARAM_EC_PUB_X, out.data() + 8) ||
      !ExportCoordinate(key_, OSSL_PKEY_PARAM_EC_PUB_Y, out.data() + 40) ||
      !ExportCoordinate(key_, OSSL_PKEY_PARAM_PRIV_KEY, out.data() + 72))
    return false;
  blob = std::move(out);
  return true;
}

bool TransferIdentity::ExportPublicPoint(Bytes& point) const {
  point.clear();
  Bytes out(kPublicPointSize);
  out[0] = kUncompressedPoint;
  if (!ExportCoordinate(key_, OSSL_PKEY_PARAM_EC_PUB_X, out.data() + 1) ||
      !ExportCoordinate(key_, OSSL_PKEY_PARAM_EC_PUB_Y, out.data() + 1 + kCoordinateSize))
    return false;
  point = std::move(out);
  return true;
}

bool TransferIdentity::DeriveSharedKey(const EcdhAlgorithm& algorithm,
                                       std::span<const std::uint8_t> publicKey, Bytes& sharedKey) const {
  sharedKey.clear();
  if (publicKey.size() != kPublicPointSize || publicKey[0] != kUncompressedPoint) return false;
  Owned<EVP_PKEY> peer = ImportKey(algorithm, publicKey, nullptr);
  if (!peer) return false;
  Owned<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key_, nullptr));
  // The peer point was checked by the import.
  std::size_t length = 0;
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 ||
      EVP_PKEY_derive_set_peer_ex(ctx.get(), peer.get(), 0) != 1 ||
      EVP_PKEY_derive(ctx.get(), nullptr, &length) != 1 || length != kCoordinateSize)
    return false;
  // Z comes out big-endian, as SEC 1 defines the shared secret.
  SecretBytes z(kCoordinateSize);
  if (EVP_PKEY_derive(ctx.get(), z.data(), &length) != 1 || length != kCoordinateSize) return false;
  const auto salt = std::span(reinterpret_cast<const std::uint8_t*>(kTransferSalt.data()), kTransferSalt.size());
  return HkdfSha256(salt, z.span(), {}, sharedKey);
}

bool CreateIdentity(std::unique_ptr<EcdhAlgorithm>& ecdhAlgorithm,
                    std::unique_ptr<TransferIdentity>& identityKey, const QString& folder,
                    Bytes& publicPoint) {
  publicPoint.clear();
  identityKey.reset();
  if (!ecdhAlgorithm) ecdhAlgorithm = EcdhAlgorithm::Open();
  if (!ecdhAlgorithm) return false;

  const IdentityFileContent file = ReadIdentityFile(folder);
  if (file.found == IdentityFileContent::Found::unreadable) {
    // Perhaps only for now (a permission, a passing read error): a new
    // identity would replace it for good and break every peer's trust in
    // this device, so there is none until the file can be read.
    const QString path = QDir(folder).filePath(kIdentityFileName);
    qCWarning(lcHost).noquote() << QStringLiteral("Kestrovane identity file \"%1\" cannot be read: %2; it is left as it is")
                                       .arg(path, QString::fromStdString(file.reason));
    return false;
  }
  if (!file.bytes.empty()) identityKey = TransferIdentity::FromPrivateBlob(*ecdhAlgorithm, file.bytes.span());
  if (identityKey && !file.ownerOnly) {
    // Saved again so that the file on disk becomes owner-only; the loaded key
    // serves even when that fails.
    SecretBytes blob;
    if (identityKey->ExportPrivateBlob(blob)) WriteIdentityFile(folder, blob.span());
  }

  if (!identityKey) {
    // A missing file or one that holds no key gets a new identity; it stays
    // held for this session even when it cannot be saved. The file it
    // replaces is kept aside.
    identityKey = TransferIdentity::Generate(*ecdhAlgorithm);
    if (!identityKey) return false;
    SecretBytes blob;
    const bool keepOldFile = file.found == IdentityFileContent::Found::file;
    if (!identityKey->ExportPrivateBlob(blob) || !WriteIdentityFile(folder, blob.span(), keepOldFile)) return false;
  }
  return identityKey->ExportPublicPoint(publicPoint);
}

bool DeriveSharedKey(const EcdhAlgorithm* ecdhAlgorithm, const TransferIdentity* identityKey,
                     std::span<const std::uint8_t> publicKey, Bytes& sharedKey) {
  sharedKey.clear();
  if (!ecdhAlgorithm || !identityKey) return false;
  return identityKey->DeriveSharedKey(*ecdhAlgorithm, publicKey, sharedKey);
}

}  // namespace crypto
