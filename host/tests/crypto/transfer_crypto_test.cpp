/*
 * Checks the transfer primitives against fixed vectors and against properties: HMAC-SHA256,
 * HKDF-SHA256 and GCM sealing with 32-byte keys. A sealed payload is a 12-byte nonce, then the
 * ciphertext, then a 16-byte tag. SealTransferData takes the nonce from the caller,
 * EncryptTransferData draws its own, and DecryptTransferData reads it from the payload. The owning
 * output forms clear their output on failure; the span forms need a buffer of exactly the right
 * size.
 */
#include "crypto/transfer_crypto.h"

#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/support/hex.h"

namespace {

using crypto::Bytes;
using test_support::FromHex;
using test_support::ToHex;

// Copies the characters as bytes, with no terminator.
Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(HmacSha256, MatchesPublishedVectors) {
  struct Case {
    const char* name;
    Bytes key;
    Bytes data;
    const char* mac;
  };
  // The long key exceeds the hash block, so it is hashed first; empty key and data still give a
  // full 32-byte MAC.
  const Case cases[] = {
      {"rfc4231 case 2", Text("Jefe"), Text("what do ya want for nothing?"),
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"rfc4231 case 6, key longer than a block", Bytes(131, 0xaa),
       Text("Test Using Larger Than Block-Size Key - Hash Key First"),
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"empty key and data", {}, {}, "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
  };
  for (const Case& c : cases) {
    Bytes mac;
    ASSERT_TRUE(crypto::HmacSha256(c.key, c.data, mac)) << c.name;
    EXPECT_EQ(ToHex(mac), c.mac) << c.name;
  }
}

// RFC 5869 test cases 1 and 3, first 32 bytes of OKM: the extract and expand
// steps as two HMACs.
TEST(HkdfSha256, MatchesRfc5869) {
  const Bytes ikm(22, 0x0b);
  Bytes prk;
  // The extract step alone: HMAC keyed with the salt over the input keying material gives the PRK.
  ASSERT_TRUE(crypto::HmacSha256(FromHex("000102030405060708090a0b0c"), ikm, prk));
  EXPECT_EQ(ToHex(prk), "077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5");

  Bytes okm;
  // HkdfSha256 yields 32 bytes, the first 32 of the vector's longer output.
  ASSERT_TRUE(crypto::HkdfSha256(FromHex("000102030405060708090a0b0c"), ikm,
                                 FromHex("f0f1f2f3f4f5f6f7f8f9"), okm));
  EXPECT_EQ(ToHex(okm), "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf");

  // Empty salt and empty info; HKDF then uses a zero salt of hash length.
  ASSERT_TRUE(crypto::HkdfSha256({}, ikm, {}, okm));
  EXPECT_EQ(ToHex(okm), "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d");
}

// GCM specification test cases 13 to 15 (256-bit keys, 96-bit IVs, no
// additional data); the sealed form is IV, ciphertext, tag.
TEST(SealedPayload, MatchesGcmVectors) {
  struct Case {
    const char* name;
    const char* key;
    const char* nonce;
    const char* plain;
    const char* sealed;
  };
  // Case 13 has no plaintext, so its sealed form is only nonce and tag: 12 + 16 = 28 bytes.
  const Case cases[] = {
      {"case 13", "0000000000000000000000000000000000000000000000000000000000000000",
       "000000000000000000000000", "", "000000000000000000000000 530f8afbc74536b9a963b4f1c4cb738b"},
      {"case 14", "0000000000000000000000000000000000000000000000000000000000000000",
       "000000000000000000000000", "00000000000000000000000000000000",
       "000000000000000000000000 cea7403d4d606b6e074ec5d3baf39d18 d0d1c8a799996bf0265b98b5d48ab919"},
      {"case 15", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308",
       "cafebabefacedbaddecaf888",
       "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
       "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255",
       "cafebabefacedbaddecaf888"
       " 522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
       " 8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad"
       " b094dac5d93471bdec1a502270e3cc6c"},
  };
  for (const Case& c : cases) {
    Bytes sealed;
    // With a given nonce, sealing is deterministic and the output starts with that nonce.
    ASSERT_TRUE(crypto::SealTransferData(FromHex(c.key), FromHex(c.nonce), FromHex(c.plain), sealed)) << c.name;
    EXPECT_EQ(sealed, FromHex(c.sealed)) << c.name;
    Bytes opened;
    // No nonce argument: decryption takes it from the first 12 sealed bytes.
    ASSERT_TRUE(crypto::DecryptTransferData(FromHex(c.key), FromHex(c.sealed), opened)) << c.name;
    EXPECT_EQ(opened, FromHex(c.plain)) << c.name;
  }
}

TEST(SealedPayload, RoundTripsWithFreshNonces) {
  const Bytes key(32, 0x42);
  // Sizes 0, 1 and 2 MiB; the fill i * 7 wraps modulo 256.
  for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(2 * 1024 * 1024)}) {
    Bytes clear(size);
    for (std::size_t i = 0; i < size; ++i) clear[i] = std::uint8_t(i * 7);
    Bytes first, second;
    ASSERT_TRUE(crypto::EncryptTransferData(key, clear, first)) << size;
    ASSERT_TRUE(crypto::EncryptTransferData(key, clear, second)) << size;
    // 28 bytes of overhead, e.g. 1 clear byte seals to 29.
    EXPECT_EQ(first.size(), size + 28);
    // Two encryptions of the same data must draw different nonces.
    EXPECT_NE(Bytes(first.begin(), first.begin() + 12), Bytes(second.begin(), second.begin() + 12));
    // Pre-filled to show that decryption replaces the output rather than appending to it.
    Bytes opened = {1, 2, 3};
    ASSERT_TRUE(crypto::DecryptTransferData(key, first, opened)) << size;
    EXPECT_EQ(opened, clear);
    ASSERT_TRUE(crypto::DecryptTransferData(key, second, opened)) << size;
    EXPECT_EQ(opened, clear);
  }
}

// Nonces are drawn in batches: across several refills none comes twice.
TEST(SealedPayload, NoNonceRepeatsAcrossManySeals) {
  const Bytes key(32, 0x17);
  std::set<Bytes> nonces;
  constexpr int kSeals = 2000;
  for (int i = 0; i < kSeals; ++i) {
    Bytes sealed;
    ASSERT_TRUE(crypto::EncryptTransferData(key, Text("x"), sealed)) << i;
    nonces.insert(Bytes(sealed.begin(), sealed.begin() + 12));
  }
  // The set size equals the count only if no 12-byte nonce came twice in 2000 seals.
  EXPECT_EQ(nonces.size(), std::size_t(kSeals));
}

TEST(SealedPayload, RefusesAnyAlteredByteAndOtherKeys) {
  const Bytes key(32, 0x42);
  Bytes sealed;
  // 16 clear bytes seal to 44, so the loop flips each of those 44 bytes in turn.
  ASSERT_TRUE(crypto::EncryptTransferData(key, Text("sixteen bytes!!!"), sealed));
  // Every position: nonce, ciphertext and tag.
  for (std::size_t i = 0; i < sealed.size(); ++i) {
    Bytes altered = sealed;
    altered[i] ^= 0x01;
    Bytes opened = {9};
    EXPECT_FALSE(crypto::DecryptTransferData(key, altered, opened)) << "byte " << i;
    // A refused payload leaves the output empty.
    EXPECT_TRUE(opened.empty()) << "byte " << i;
  }
  Bytes otherKey = key;
  // Flipping one bit of the key's last byte is enough for the tag check to fail.
  otherKey[31] ^= 0x80;
  Bytes opened;
  EXPECT_FALSE(crypto::DecryptTransferData(otherKey, sealed, opened));

  // Dropping the last byte cuts the tag short.
  Bytes shortened(sealed.begin(), sealed.end() - 1);
  EXPECT_FALSE(crypto::DecryptTransferData(key, shortened, opened));
}

TEST(SealedPayload, RefusesBadSizes) {
  Bytes sealedEmpty;
  // A valid 28-byte payload, so the decryption checks below fail on key size alone.
  ASSERT_TRUE(crypto::EncryptTransferData(Bytes(32, 1), {}, sealedEmpty));
  // Only 32-byte keys are accepted; 16, though a valid AES size, is refused too.
  for (std::size_t keySize : {0, 16, 31, 33}) {
    const Bytes key(keySize, 1);
    Bytes out = {1};
    EXPECT_FALSE(crypto::EncryptTransferData(key, Text("x"), out)) << keySize;
    EXPECT_TRUE(out.empty());
    out = {1};
    EXPECT_FALSE(crypto::DecryptTransferData(key, sealedEmpty, out)) << keySize;
    EXPECT_TRUE(out.empty());
  }
  // All below 28 bytes, the least a payload of nonce plus tag can be.
  for (std::size_t size : {0, 1, 27}) {
    Bytes out = {1};
    EXPECT_FALSE(crypto::DecryptTransferData(Bytes(32, 1), Bytes(size, 0), out)) << size;
    EXPECT_TRUE(out.empty());
  }
}

// Into a buffer of the caller's: the same payloads as the owning forms, and
// a buffer of any other size is refused.
TEST(SealedPayload, SealsAndOpensIntoTheCallersBuffer) {
  const Bytes key(32, 0x42);
  const Bytes clear = Text("a block of the transfer");
  // Exactly clear size plus 28; the span forms do not resize.
  Bytes sealed(clear.size() + 28);
  ASSERT_TRUE(crypto::EncryptTransferData(key, clear, std::span<std::uint8_t>(sealed)));
  Bytes opened(clear.size());
  ASSERT_TRUE(crypto::DecryptTransferData(key, sealed, std::span<std::uint8_t>(opened)));
  EXPECT_EQ(opened, clear);
  Bytes owned;
  ASSERT_TRUE(crypto::DecryptTransferData(key, sealed, owned));
  EXPECT_EQ(owned, clear);
  // A buffer one byte short or one byte long is refused in either direction.
  for (const std::ptrdiff_t off : {-1, 1}) {
    Bytes wrongSeal(sealed.size() + off);
    EXPECT_FALSE(crypto::EncryptTransferData(key, clear, std::span<std::uint8_t>(wrongSeal))) << off;
    Bytes wrongOpen(clear.size() + off);
    EXPECT_FALSE(crypto::DecryptTransferData(key, sealed, std::span<std::uint8_t>(wrongOpen))) << off;
  }
}

}  // namespace
