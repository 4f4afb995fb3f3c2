// Fixed identities for the crypto tests. A is the responder of the first
// P-256 vector of NIST's ECC CDH primitive test, B the responder of its second.
#pragma once

#include <string>

#include "crypto/transfer_crypto.h"
#include "tests/support/hex.h"

namespace crypto_fixtures {

inline constexpr char kAX[] = "ead218590119e8876b29146ff89ca61770c4edbbf97d38ce385ed281d8a6b230";
inline constexpr char kAY[] = "28af61281fd35e2fa7002523acc85a429cb06ee6648325389f59edfce1405141";
inline constexpr char kAD[] = "7d7dc5f71eb29ddaf80d6214632eeae03d9058af1fb6d22ed80badb62bc1a534";
inline constexpr char kBX[] = "d0720dc691aa80096ba32fed1cb97c2b620690d06de0317b8618d5ce65eb728f";
inline constexpr char kBY[] = "9681b517b1cda17d0d83d335d9c4a8a9a9b0b1b3c7106d8f3c72bc5093dc275f";
inline constexpr char kBD[] = "c9806898a0334916c860748880a541f093b579a9b1f32934d86c363c39800357";

// The vector's peer point for A and the shared secret Z it gives.
inline constexpr char kNistPeerPoint[] =
    "04 700c48f77f56584c5cc632ca65640db91b6bacce3a4df6b42ce7cc838833d287"
    "   db71e509e3fd9b060ddb20ba5c51dcc5948d46fbf640dfe0441782cab85fa4ac";
inline constexpr char kNistZ[] = "46fc62106420ff012e54a434fbdd2d25ccc5852060561e68040dd7778997bd7b";

// HKDF-SHA256 with the salt "kestrovane-v1" of A and B's Z: any change to the
// salt or the derivation breaks every peer, so it is pinned.
inline constexpr char kSharedKeyAB[] = "b9f6cacf9b3322f1c1ffaf6e9f46edf14f25aec539af2c749e86c6163d77e6c0";

inline crypto::Bytes Blob(const char* x, const char* y, const char* d) {
  return test_support::FromHex("45434b32 20000000 " + std::string(x) + y + d);
}
inline crypto::Bytes BlobA() { return Blob(kAX, kAY, kAD); }
inline crypto::Bytes BlobB() { return Blob(kBX, kBY, kBD); }
inline crypto::Bytes PointA() { return test_support::FromHex("04" + std::string(kAX) + kAY); }

inline crypto::Bytes Salt() {
  return crypto::Bytes(crypto::kTransferSalt.begin(), crypto::kTransferSalt.end());
}

}  // namespace crypto_fixtures
