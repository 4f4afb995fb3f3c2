/*
 * Exercises TransferIdentity and the free crypto::DeriveSharedKey with the fixture identities A
 * and B. The tests import private blobs and export points and blobs, derive HKDF-wrapped shared
 * keys on both sides, and refuse malformed blobs and peer points. Each test gets an EcdhAlgorithm
 * opened by its own fixture; Import and PointOf wrap the two calls most cases need.
 */
#include "crypto/identity.h"

#include <gtest/gtest.h>

#include "tests/crypto/fixtures.h"
#include "tests/support/hex.h"

namespace {

using crypto::Bytes;
using crypto::EcdhAlgorithm;
using crypto::TransferIdentity;
using test_support::FromHex;
using test_support::ToHex;
namespace fx = crypto_fixtures;

class IdentityTest : public ::testing::Test {
 protected:
  std::unique_ptr<TransferIdentity> Import(const Bytes& blob) {
    return TransferIdentity::FromPrivateBlob(*algorithm, blob);
  }
  Bytes PointOf(const TransferIdentity& identity) {
    Bytes point;
    // EXPECT rather than ASSERT: a failed export is recorded, and the empty point returned then
    // also fails the caller's comparison.
    EXPECT_TRUE(identity.ExportPublicPoint(point));
    return point;
  }

  // gtest builds a fresh fixture per test, so each test opens its own algorithm.
  std::unique_ptr<EcdhAlgorithm> algorithm = EcdhAlgorithm::Open();
};

TEST_F(IdentityTest, NistVectorGivesItsSharedSecret) {
  ASSERT_TRUE(algorithm);
  auto identity = Import(fx::BlobA());
  ASSERT_TRUE(identity);
  // The exported point is the uncompressed form: 0x04, then the X and Y held in the blob.
  EXPECT_EQ(ToHex(PointOf(*identity)), "04" + std::string(fx::kAX) + fx::kAY);

  // The derived key is HKDF of the vector's Z: so Z itself was right.
  Bytes expected;
  // The expected key is HKDF of the published Z with the transfer salt and empty info, so an equal
  // derived key shows the ECDH step produced exactly Z.
  ASSERT_TRUE(crypto::HkdfSha256(fx::Salt(), FromHex(fx::kNistZ), {}, expected));
  Bytes key;
  ASSERT_TRUE(identity->DeriveSharedKey(*algorithm, FromHex(fx::kNistPeerPoint), key));
  EXPECT_EQ(key, expected);
}

TEST_F(IdentityTest, BothSidesDeriveThePinnedKey) {
  auto a = Import(fx::BlobA());
  auto b = Import(fx::BlobB());
  ASSERT_TRUE(a && b);
  Bytes ab, ba;
  // Each side uses the other's exported point; both reach the same Z, so both keys match, and the
  // pinned hex fixes the derivation itself.
  ASSERT_TRUE(a->DeriveSharedKey(*algorithm, PointOf(*b), ab));
  ASSERT_TRUE(b->DeriveSharedKey(*algorithm, PointOf(*a), ba));
  EXPECT_EQ(ToHex(ab), fx::kSharedKeyAB);
  EXPECT_EQ(ab, ba);

  Bytes own;
  // Deriving against one's own point is accepted and still gives a 32-byte key, different from the
  // key shared with B.
  ASSERT_TRUE(a->DeriveSharedKey(*algorithm, PointOf(*a), own));
  EXPECT_EQ(own.size(), 32u);
  EXPECT_NE(own, ab);
}

TEST_F(IdentityTest, GeneratedKeysExportAndImportAlike) {
  auto first = TransferIdentity::Generate(*algorithm);
  auto second = TransferIdentity::Generate(*algorithm);
  ASSERT_TRUE(first && second);
  const Bytes point = PointOf(*first);
  // 65 bytes: one prefix byte plus two 32-byte coordinates.
  ASSERT_EQ(point.size(), 65u);
  EXPECT_EQ(point[0], 0x04);
  EXPECT_NE(point, PointOf(*second));

  crypto::SecretBytes blob;
  ASSERT_TRUE(first->ExportPrivateBlob(blob));
  // 104 bytes: an 8-byte header, X and Y of 32 bytes each, then the 32-byte scalar, the same
  // layout fixtures' Blob assembles.
  ASSERT_EQ(blob.size(), 104u);
  EXPECT_EQ(ToHex(blob.span().first(8)), "45434b3220000000");
  // Bytes 8 to 71 of the blob are the public point without its 0x04 prefix.
  EXPECT_EQ(Bytes(blob.data() + 8, blob.data() + 72), Bytes(point.begin() + 1, point.end()));
  auto again = Import(Bytes(blob.data(), blob.data() + blob.size()));
  ASSERT_TRUE(again);
  EXPECT_EQ(PointOf(*again), point);

  crypto::SecretBytes fixed;
  // Export after import gives back the fixture blob byte for byte.
  ASSERT_TRUE(Import(fx::BlobA())->ExportPrivateBlob(fixed));
  EXPECT_EQ(Bytes(fixed.data(), fixed.data() + fixed.size()), fx::BlobA());
}

TEST_F(IdentityTest, RefusesMalformedPrivateBlobs) {
  const Bytes a = fx::BlobA();
  const Bytes b = fx::BlobB();
  // Overwrites part of A's blob at offset, so every case below except the size cases keeps the
  // 104-byte length.
  auto with = [&](std::size_t offset, const Bytes& part) {
    Bytes blob = a;
    std::copy(part.begin(), part.end(), blob.begin() + offset);
    return blob;
  };
  struct Case {
    const char* name;
    Bytes blob;
  };
  // Offsets follow the layout: header words at 0 and 4, point at 8 to 71, scalar at 72. "another
  // key's point" pairs B's point with A's scalar, so the point must match the scalar; the
  // off-curve case flips the low bit of Y's last byte.
  const Case cases[] = {
      {"empty", {}},
      {"one byte short", Bytes(a.begin(), a.end() - 1)},
      {"one byte long", [&] { Bytes l = a; l.push_back(0); return l; }()},
      {"public magic", with(0, FromHex("45434b31"))},
      {"key length 48", with(4, FromHex("30000000"))},
      {"scalar zero", with(72, Bytes(32, 0))},
      {"scalar equal to the order",
       with(72, FromHex("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551"))},
      {"another key's point", with(8, Bytes(b.begin() + 8, b.begin() + 72))},
      {"point off the curve", with(71, Bytes{std::uint8_t(a[71] ^ 1)})},
  };
  for (const Case& c : cases) EXPECT_FALSE(Import(c.blob)) << c.name;
}

TEST_F(IdentityTest, RefusesBadPeerPoints) {
  auto identity = Import(fx::BlobA());
  ASSERT_TRUE(identity);
  const Bytes good = FromHex(fx::kNistPeerPoint);
  // Changes only the prefix byte; coordinates stay valid, so these cases test the prefix check
  // alone.
  auto prefixed = [&](std::uint8_t prefix) {
    Bytes point = good;
    point[0] = prefix;
    return point;
  };
  struct Case {
    const char* name;
    Bytes point;
  };
  const Case cases[] = {
      {"empty", {}},
      {"64 bytes", Bytes(good.begin(), good.end() - 1)},
      {"66 bytes", [&] { Bytes p = good; p.push_back(0); return p; }()},
      {"prefix 0x02", prefixed(0x02)},
      {"prefix 0x03", prefixed(0x03)},
      {"prefix 0x00", prefixed(0x00)},
      {"prefix 0x06", prefixed(0x06)},
      {"off the curve", [&] { Bytes p = good; p[64] ^= 1; return p; }()},
      {"all zero coordinates", [] { Bytes p(65, 0); p[0] = 0x04; return p; }()},
      // x = p, the field prime: out of range even though x mod p = 0 has points.
      {"coordinate not reduced",
       FromHex("04 ffffffff00000001000000000000000000000000ffffffffffffffffffffffff"
               "   66485c780e2f83d72433bd5d84a06bb6541c2af31dae871728bf856a174f93f4")},
  };
  for (const Case& c : cases) {
    // Output starts non-empty to show that a refusal clears it.
    Bytes key = {1};
    EXPECT_FALSE(identity->DeriveSharedKey(*algorithm, c.point, key)) << c.name;
    EXPECT_TRUE(key.empty()) << c.name;
  }
}

TEST_F(IdentityTest, DerivingNeedsAnIdentity) {
  Bytes key = {1};
  // A null identity fails and clears the key; a null algorithm is refused as well.
  EXPECT_FALSE(crypto::DeriveSharedKey(algorithm.get(), nullptr, FromHex(fx::kNistPeerPoint), key));
  EXPECT_TRUE(key.empty());
  EXPECT_FALSE(crypto::DeriveSharedKey(nullptr, nullptr, FromHex(fx::kNistPeerPoint), key));
}

}  // namespace
