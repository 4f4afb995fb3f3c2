#include <sys/stat.h>

#include <optional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include "channel/platform_handler.h"
#include "crypto/identity_file.h"
#include "embedding/method_channel.h"
#include "embedding/platform_channel.h"
#include "tests/support/fake_engine.h"
#include "tests/support/fake_services.h"
#include "tests/support/hex.h"
#include "tests/support/scoped_env.h"

namespace {

using embedding::ByteList;
using embedding::MethodResponse;
using embedding::Value;
using embedding::ValueMap;

// The four crypto requests as the application sends them, with the support
// folder in a folder of the test's own.
class CryptoRequestsTest : public ::testing::Test {
 protected:
  CryptoRequestsTest() { handler.emplace(engine, &window, fakes.bundle()); }

  MethodResponse Call(const char* method, Value arguments = Value()) {
    return QCoro::waitFor(app.call(method, std::move(arguments)));
  }
  // The reply's bytes; fails the test for any other reply.
  ByteList Bytes(const MethodResponse& response) {
    EXPECT_TRUE(response.isSuccess()) << response.errorMessage;
    const ByteList* bytes = response.value.get<ByteList>();
    return bytes ? *bytes : ByteList();
  }
  static void ExpectCryptoError(const MethodResponse& response, const char* message) {
    ASSERT_TRUE(response.isError());
    EXPECT_EQ(response.errorCode, "crypto_error");
    EXPECT_EQ(response.errorMessage, message);
    EXPECT_TRUE(response.errorDetails.isNull());
  }
  QString KeyFile() const { return QDir(data.path()).filePath(QString("Kestrovane/") + crypto::kIdentityFileName); }

  QTemporaryDir data;
  test_support::ScopedEnv home{"XDG_DATA_HOME", QFile::encodeName(data.path())};
  test_support::FakeEngine engine;
  test_support::FakeServices fakes;
  QWidget window;
  std::optional<PlatformHandler> handler;
  embedding::MethodChannel app{engine.pair.app(), platform_channel::kName};
};

constexpr char kIdentityError[] = "A Windows transfer identity could not be created.";
constexpr char kDeriveError[] = "The shared transfer key could not be derived.";
constexpr char kEncryptError[] = "Transfer data could not be encrypted.";
constexpr char kDecryptError[] = "Transfer data could not be decrypted.";

TEST_F(CryptoRequestsTest, IdentityKeyAndSelfTestRoundTrip) {
  ExpectCryptoError(Call("cryptoDeriveSharedKey", ValueMap{{"publicKey", ByteList(65, 4)}}), kDeriveError);

  const ByteList point = Bytes(Call("cryptoCreateIdentity"));
  ASSERT_EQ(point.size(), 65u);
  EXPECT_EQ(point[0], 0x04);
  EXPECT_EQ(Bytes(Call("cryptoCreateIdentity")), point);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(KeyFile()).constData(), &st), 0);
  EXPECT_EQ(st.st_size, 104);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  // What the application does at start-up: derive with its own point, then
  // seal and open one text.
  const ByteList key = Bytes(Call("cryptoDeriveSharedKey", ValueMap{{"publicKey", point}}));
  ASSERT_EQ(key.size(), 32u);
  const ByteList clear = {'s', 'e', 'l', 'f'};
  const ByteList sealed = Bytes(Call("cryptoEncrypt", ValueMap{{"data", clear}, {"key", key}}));
  EXPECT_EQ(sealed.size(), clear.size() + 28);
  EXPECT_EQ(Bytes(Call("cryptoDecrypt", ValueMap{{"data", sealed}, {"key", key}})), clear);

  // A new host state loads the same identity from the file.
  handler.reset();
  handler.emplace(engine, &window, fakes.bundle());
  ExpectCryptoError(Call("cryptoDeriveSharedKey", ValueMap{{"publicKey", point}}), kDeriveError);
  EXPECT_EQ(Bytes(Call("cryptoCreateIdentity")), point);
  EXPECT_EQ(Bytes(Call("cryptoDeriveSharedKey", ValueMap{{"publicKey", point}})), key);
}

// Missing or ill-typed byte lists read as empty: refused as a key, point or
// payload, sealed as an empty clear text.
TEST_F(CryptoRequestsTest, ArgumentsDefaultToEmptyBytes) {
  const ByteList point = Bytes(Call("cryptoCreateIdentity"));
  ExpectCryptoError(Call("cryptoDeriveSharedKey"), kDeriveError);
  ExpectCryptoError(Call("cryptoDeriveSharedKey", ValueMap{{"publicKey", "not bytes"}}), kDeriveError);
  std::vector<std::uint8_t> compressed(point.begin(), point.begin() + 33);
  compressed[0] = 0x02 | (point[64] & 1);
  ExpectCryptoError(Call("cryptoDeriveSharedKey", ValueMap{{"publicKey", ByteList(compressed)}}), kDeriveError);

  const ByteList key(32, 7);
  ExpectCryptoError(Call("cryptoEncrypt", ValueMap{{"data", ByteList{1}}}), kEncryptError);
  ExpectCryptoError(Call("cryptoEncrypt", ValueMap{{"data", ByteList{1}}, {"key", ByteList(31, 7)}}), kEncryptError);
  const ByteList sealedEmpty = Bytes(Call("cryptoEncrypt", ValueMap{{"key", key}}));
  EXPECT_EQ(sealedEmpty.size(), 28u);
  EXPECT_EQ(Bytes(Call("cryptoDecrypt", ValueMap{{"data", sealedEmpty}, {"key", key}})), ByteList());

  ExpectCryptoError(Call("cryptoDecrypt", ValueMap{{"key", key}}), kDecryptError);
  ExpectCryptoError(Call("cryptoDecrypt", ValueMap{{"data", sealedEmpty}}), kDecryptError);
  std::vector<std::uint8_t> tampered(sealedEmpty.begin(), sealedEmpty.end());
  tampered[20] ^= 1;
  ExpectCryptoError(Call("cryptoDecrypt", ValueMap{{"data", ByteList(tampered)}, {"key", key}}), kDecryptError);
  // A request without an argument map reads every argument as missing.
  ExpectCryptoError(Call("cryptoDecrypt", Value(ByteList{1, 2})), kDecryptError);
}

// An identity that cannot be saved answers the error, yet serves key
// derivation until the next request for an identity.
TEST_F(CryptoRequestsTest, UnsavedIdentityStillDerives) {
  // A folder where the new file would be written.
  ASSERT_TRUE(QDir().mkpath(KeyFile() + ".new/in-the-way"));
  ExpectCryptoError(Call("cryptoCreateIdentity"), kIdentityError);
  EXPECT_FALSE(QFileInfo::exists(KeyFile()));
  EXPECT_TRUE(QFileInfo(KeyFile() + ".new/in-the-way").isDir());
  // The curve's base point stands in for a peer.
  const ByteList generator = test_support::FromHex(
      "04 6b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296"
      "   4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5");
  EXPECT_EQ(Bytes(Call("cryptoDeriveSharedKey", ValueMap{{"publicKey", generator}})).size(), 32u);
}

}  // namespace
