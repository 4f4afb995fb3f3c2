#include "crypto/identity_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "crypto/identity.h"
#include "tests/crypto/fixtures.h"

namespace {

using crypto::Bytes;
namespace fx = crypto_fixtures;

// CreateIdentity against a support folder of its own, as the host holds it.
class IdentityFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(temp.isValid()); }

  QString Path(const QString& name = crypto::kIdentityFileName) const { return folder.filePath(name); }
  QString NewPath() const { return Path(QString(crypto::kIdentityFileName) + ".new"); }

  void Write(const QString& path, const Bytes& bytes, mode_t mode = 0600) const {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())), qint64(bytes.size()));
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
  }
  Bytes Read(const QString& path) const {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    return Bytes(bytes.begin(), bytes.end());
  }
  static mode_t Mode(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return st.st_mode;
  }

  bool Create(Bytes& point) { return crypto::CreateIdentity(algorithm, identity, folder.path(), point); }
  Bytes Create() {
    Bytes point;
    EXPECT_TRUE(Create(point));
    return point;
  }
  bool Derive(Bytes& key) {
    return crypto::DeriveSharedKey(algorithm.get(), identity.get(), fx::PointA(), key);
  }
  // The file on disk is a valid owner-only key whose point is `point`.
  void ExpectSavedKeyFor(const Bytes& point) {
    const Bytes content = Read(Path());
    ASSERT_EQ(content.size(), 104u);
    auto saved = crypto::TransferIdentity::FromPrivateBlob(*algorithm, content);
    ASSERT_TRUE(saved);
    Bytes savedPoint;
    ASSERT_TRUE(saved->ExportPublicPoint(savedPoint));
    EXPECT_EQ(savedPoint, point);
    EXPECT_TRUE(S_ISREG(Mode(Path())));
    EXPECT_EQ(Mode(Path()) & 07777, 0600u);
    EXPECT_FALSE(QFileInfo::exists(NewPath()));
  }

  QTemporaryDir temp;
  QDir folder{temp.path()};
  std::unique_ptr<crypto::EcdhAlgorithm> algorithm;
  std::unique_ptr<crypto::TransferIdentity> identity;
};

TEST_F(IdentityFileTest, FirstStartSavesAKeyThatLaterStartsLoad) {
  ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
  const Bytes point = Create();
  ASSERT_EQ(point.size(), 65u);
  EXPECT_EQ(point[0], 0x04);
  ExpectSavedKeyFor(point);
  EXPECT_EQ(Mode(folder.path()) & 07777, 0700u);

  EXPECT_EQ(Create(), point);
  // A fresh host state reads the same file.
  algorithm.reset();
  identity.reset();
  EXPECT_EQ(Create(), point);
}

TEST_F(IdentityFileTest, LoadsAStoredKeyAndLeavesItAlone) {
  Write(Path(), fx::BlobA());
  struct stat before {};
  ASSERT_EQ(::stat(QFile::encodeName(Path()).constData(), &before), 0);
  EXPECT_EQ(Create(), fx::PointA());
  struct stat after {};
  ASSERT_EQ(::stat(QFile::encodeName(Path()).constData(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
}

// A key file others could read is the older form: the key is kept, the file
// saved again owner-only.
TEST_F(IdentityFileTest, RewritesAKeyFileOpenToOthers) {
  for (mode_t mode : {0644, 0640, 0604, 0666}) {
    Write(Path(), fx::BlobA(), mode);
    EXPECT_EQ(Create(), fx::PointA()) << std::oct << mode;
    ExpectSavedKeyFor(fx::PointA());
    EXPECT_EQ(Read(Path()), fx::BlobA());
  }
  if (::geteuid() == 0) {
    Write(Path(), fx::BlobA());
    ASSERT_EQ(::chown(QFile::encodeName(Path()).constData(), 4242, 4242), 0);
    EXPECT_EQ(Create(), fx::PointA());
    ExpectSavedKeyFor(fx::PointA());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(Path()).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
  }
}

// Whatever cannot serve as a key file gets a new identity that replaces it.
TEST_F(IdentityFileTest, ReplacesUnusableKeyFiles) {
  const Bytes a = fx::BlobA();
  struct Case {
    const char* name;
    Bytes content;
  };
  const Case cases[] = {
      {"empty", {}},
      {"truncated", Bytes(a.begin(), a.begin() + 60)},
      {"one byte", {0x45}},
      {"1,024 bytes of noise", Bytes(1024, 0x5a)},
      {"1,025 bytes starting with a valid key", [&] { Bytes l = a; l.resize(1025); return l; }()},
      {"a key followed by a newline", [&] { Bytes l = a; l.push_back('\n'); return l; }()},
  };
  for (const Case& c : cases) {
    Write(Path(), c.content);
    Bytes point;
    ASSERT_TRUE(Create(point)) << c.name;
    EXPECT_NE(point, fx::PointA()) << c.name;
    ExpectSavedKeyFor(point);
  }
}

// A symbolic link is not followed, neither to read a key nor to write one:
// the link itself is replaced and its target untouched.
TEST_F(IdentityFileTest, NeverFollowsALink) {
  QTemporaryDir outside;
  const QString target = QDir(outside.path()).filePath("planted.key");
  Write(target, fx::BlobA(), 0644);
  ASSERT_TRUE(QFile::link(target, Path()));
  const Bytes point = Create();
  EXPECT_NE(point, fx::PointA());
  ExpectSavedKeyFor(point);
  EXPECT_EQ(Read(target), fx::BlobA());
  EXPECT_EQ(Mode(target) & 07777, 0644u);

  // A leftover ".new" that is a link is dropped, not written through.
  ASSERT_TRUE(QFile::remove(Path()));
  ASSERT_TRUE(QFile::link(target, NewPath()));
  ExpectSavedKeyFor(Create());
  EXPECT_EQ(Read(target), fx::BlobA());
}

TEST_F(IdentityFileTest, DoesNotOpenAFifo) {
  ASSERT_EQ(::mkfifo(QFile::encodeName(Path()).constData(), 0600), 0);
  ExpectSavedKeyFor(Create());
}

TEST_F(IdentityFileTest, NeverReadsALeftoverNewFile) {
  Write(NewPath(), fx::BlobB());
  Write(Path(), fx::BlobA());
  EXPECT_EQ(Create(), fx::PointA());

  // Without a key file the leftover is not taken either: a new key overwrites it.
  ASSERT_TRUE(QFile::remove(Path()));
  Write(NewPath(), fx::BlobB(), 0644);
  const Bytes point = Create();
  Bytes pointB;
  ASSERT_TRUE(crypto::TransferIdentity::FromPrivateBlob(*algorithm, fx::BlobB())->ExportPublicPoint(pointB));
  EXPECT_NE(point, pointB);
  ExpectSavedKeyFor(point);
}

// When the key cannot be saved the request fails, but the new key serves
// until the next request; no ".new" is left behind and nothing is replaced.
TEST_F(IdentityFileTest, UnsavedKeyServesUntilTheNextRequest) {
  // A folder in the way of the key file makes the final rename fail.
  ASSERT_TRUE(folder.mkpath(QString(crypto::kIdentityFileName) + "/inside"));
  Bytes point = {1};
  EXPECT_FALSE(Create(point));
  EXPECT_TRUE(point.empty());
  EXPECT_FALSE(QFileInfo::exists(NewPath()));
  EXPECT_TRUE(QFileInfo(Path()).isDir());
  Bytes key;
  EXPECT_TRUE(Derive(key));
  EXPECT_EQ(key.size(), 32u);

  // Each request drops the held key and tries again.
  Bytes firstKey = key;
  EXPECT_FALSE(Create(point));
  EXPECT_TRUE(Derive(key));
  EXPECT_NE(key, firstKey);

  ASSERT_TRUE(QDir(Path()).removeRecursively());
  ExpectSavedKeyFor(Create());
}

TEST_F(IdentityFileTest, FailsWithoutAUsableFolder) {
  const QString notAFolder = folder.filePath("plain-file");
  Write(notAFolder, {1, 2, 3});
  for (const QString& path : {notAFolder, folder.filePath("missing"), QString()}) {
    identity.reset();
    Bytes point = {1};
    EXPECT_FALSE(crypto::CreateIdentity(algorithm, identity, path, point)) << path.toStdString();
    EXPECT_TRUE(point.empty());
    Bytes key;
    EXPECT_TRUE(Derive(key));
  }
  EXPECT_EQ(Read(notAFolder), (Bytes{1, 2, 3}));
}

// A support folder that belongs to another user is neither read nor written.
TEST_F(IdentityFileTest, IgnoresAnotherUsersFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the folder to another user";
  Write(Path(), fx::BlobA());
  ASSERT_EQ(::chown(QFile::encodeName(folder.path()).constData(), 4242, 4242), 0);
  Bytes point;
  EXPECT_FALSE(Create(point));
  EXPECT_EQ(Read(Path()), fx::BlobA());
  EXPECT_FALSE(QFileInfo::exists(NewPath()));
  Bytes key;
  EXPECT_TRUE(Derive(key));
}

}  // namespace
