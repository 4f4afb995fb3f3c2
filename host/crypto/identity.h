// This device's transfer identity: an ECDH key pair on P-256, its stored
// 104-byte private blob, its 65-byte public point, and the shared key it
// derives with a peer's point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include <QString>

#include "crypto/secret_bytes.h"
#include "crypto/transfer_crypto.h"

typedef struct evp_pkey_st EVP_PKEY;
typedef struct evp_pkey_ctx_st EVP_PKEY_CTX;

namespace crypto {

// Private blob: "ECK2", key length 32 (both little-endian 32-bit), then X, Y
// and the private scalar d, each 32 bytes big-endian.
inline constexpr std::size_t kPrivateBlobSize = 104;
inline constexpr std::uint32_t kPrivateBlobMagic = 0x324B4345;
// Public point: 0x04, X, Y.
inline constexpr std::size_t kPublicPointSize = 65;

// The P-256 key machinery, opened once and kept for key generation and
// imports.
class EcdhAlgorithm {
 public:
  static std::unique_ptr<EcdhAlgorithm> Open();
  ~EcdhAlgorithm();
  EcdhAlgorithm(const EcdhAlgorithm&) = delete;
  EcdhAlgorithm& operator=(const EcdhAlgorithm&) = delete;

  EVP_PKEY_CTX* context() const { return context_; }

 private:
  explicit EcdhAlgorithm(EVP_PKEY_CTX* context) : context_(context) {}
  EVP_PKEY_CTX* context_;
};

class TransferIdentity {
 public:
  static std::unique_ptr<TransferIdentity> Generate(const EcdhAlgorithm& algorithm);
  // Accepts only a well-formed blob whose scalar and point belong together.
  static std::unique_ptr<TransferIdentity> FromPrivateBlob(const EcdhAlgorithm& algorithm,
                                                           std::span<const std::uint8_t> blob);
  ~TransferIdentity();
  TransferIdentity(const TransferIdentity&) = delete;
  TransferIdentity& operator=(const TransferIdentity&) = delete;

  bool ExportPrivateBlob(SecretBytes& blob) const;
  bool ExportPublicPoint(Bytes& point) const;
  // Z of ECDH with a peer's 65-byte point, which must be an uncompressed
  // point on the curve, then HKDF with the transfer salt.
  bool DeriveSharedKey(const EcdhAlgorithm& algorithm, std::span<const std::uint8_t> publicKey,
                       Bytes& sharedKey) const;

 private:
  explicit TransferIdentity(EVP_PKEY* key) : key_(key) {}
  EVP_PKEY* key_;
};

// Loads the identity from the key file in `folder`, or makes a new one and
// saves it there. The held key is always dropped and read afresh. A key that
// was made but could not be saved stays in `identityKey` while the result is
// false. Opens `ecdhAlgorithm` on first use.
bool CreateIdentity(std::unique_ptr<EcdhAlgorithm>& ecdhAlgorithm,
                    std::unique_ptr<TransferIdentity>& identityKey, const QString& folder,
                    Bytes& publicPoint);

// Fails while no identity is held.
bool DeriveSharedKey(const EcdhAlgorithm* ecdhAlgorithm, const TransferIdentity* identityKey,
                     std::span<const std::uint8_t> publicKey, Bytes& sharedKey);

}  // namespace crypto
