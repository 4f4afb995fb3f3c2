#include "crypto/identity_file.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <thread>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "crypto/identity.h"
#include "tests/crypto/fixtures.h"
#include "tests/support/host_log.h"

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

  QString UnreadablePath() const { return Path(crypto::kUnreadableIdentityFileName); }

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

// Whatever cannot serve as a key file gets a new identity that replaces it,
// and the old file is kept beside it as "<name>.unreadable" (the latest one).
TEST_F(IdentityFileTest, ReplacesUnusableKeyFilesKeepingACopy) {
  Write(UnreadablePath(), {1, 2, 3});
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
    EXPECT_EQ(Read(UnreadablePath()), c.content) << c.name;
  }
  // A key that serves is never copied aside.
  ASSERT_TRUE(QFile::remove(UnreadablePath()));
  Create();
  EXPECT_FALSE(QFileInfo::exists(UnreadablePath()));
}

// Runs `work` on a thread of its own whose effective capabilities lack those
// that override file permissions: there root, too, is refused a file of mode 0.
// Capabilities belong to a thread, so the test's own are left as they are.
void RunWithoutPermissionOverrides(const std::function<void()>& work) {
  std::thread thread([&] {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) == 0) {
      for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        data[capability / 32].effective &= ~(1u << (capability % 32));
      }
      ::syscall(SYS_capset, &header, data);
    }
    work();
  });
  thread.join();
}

// A key file that is there but cannot be read may be readable again later (a
// permission, a passing error): a new identity would change the device's codes
// for good. It is left as it is, no identity is held, and the log says why.
TEST_F(IdentityFileTest, LeavesAKeyFileThatCannotBeReadAsItIs) {
  QTemporaryDir outside;
  const QString target = QDir(outside.path()).filePath("elsewhere.key");
  Write(target, fx::BlobA(), 0600);
  struct Case {
    const char* name;
    std::function<void()> plant;
    const char* reason;
    bool withoutOverrides;
  };
  const Case cases[] = {
      {"a symbolic link", [&] { ASSERT_TRUE(QFile::link(target, Path())); }, "it is a symbolic link", false},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(Path()).constData(), 0600), 0); },
       "it is not a regular file", false},
      {"a folder", [&] { ASSERT_TRUE(folder.mkdir(crypto::kIdentityFileName)); }, "it is not a regular file", false},
      {"a file this user may not read",
       [&] {
         Write(Path(), fx::BlobA(), 0);
         // Another user's file, where this one may hand it over.
         if (::geteuid() == 0) ASSERT_EQ(::chown(QFile::encodeName(Path()).constData(), 4242, 4242), 0);
       },
       "Permission denied", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.plant();
    struct stat before {};
    ASSERT_EQ(::lstat(QFile::encodeName(Path()).constData(), &before), 0);

    test_support::HostLog log;
    Bytes point = {1};
    bool created = true;
    bool refused = true;
    const auto create = [&] {
      if (c.withoutOverrides) {
        const int fd = ::open(QFile::encodeName(Path()).constData(), O_RDONLY | O_CLOEXEC);
        refused = fd < 0 && errno == EACCES;
        if (fd >= 0) ::close(fd);
      }
      created = Create(point);
    };
    if (c.withoutOverrides) {
      RunWithoutPermissionOverrides(create);
    } else {
      create();
    }
    if (!refused) GTEST_SKIP() << "this thread still reads a file of mode 0";
    EXPECT_FALSE(created);
    EXPECT_TRUE(point.empty());
    Bytes key;
    EXPECT_FALSE(Derive(key));  // no identity: a new one would not be the device's

    struct stat after {};
    ASSERT_EQ(::lstat(QFile::encodeName(Path()).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_FALSE(QFileInfo::exists(NewPath()));
    EXPECT_FALSE(QFileInfo::exists(UnreadablePath()));
    EXPECT_EQ(Read(target), fx::BlobA());
    const QStringList named = log.lines().filter(Path()).filter(QString::fromLatin1(c.reason));
    EXPECT_EQ(named.size(), 1) << log.lines().join('\n').toStdString();

    // Once it can be read again the device keeps its identity.
    if (c.withoutOverrides) {
      ASSERT_EQ(::chmod(QFile::encodeName(Path()).constData(), 0600), 0);
      EXPECT_EQ(Create(), fx::PointA());
    }
    ASSERT_TRUE(QDir(Path()).exists() ? QDir(Path()).removeRecursively() : QFile::remove(Path()));
  }
}

// A leftover ".new" that is a link is dropped, not written through.
TEST_F(IdentityFileTest, NeverWritesThroughALeftoverLink) {
  QTemporaryDir outside;
  const QString target = QDir(outside.path()).filePath("planted.key");
  Write(target, fx::BlobA(), 0644);
  ASSERT_TRUE(QFile::link(target, NewPath()));
  ExpectSavedKeyFor(Create());
  EXPECT_EQ(Read(target), fx::BlobA());
  EXPECT_EQ(Mode(target) & 07777, 0644u);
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
  // A file size limit below the key's makes the write fail, for root too.
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  ::signal(SIGXFSZ, SIG_IGN);
  const auto limitWrites = [&](bool on) {
    struct rlimit tiny = old;
    tiny.rlim_cur = 8;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, on ? &tiny : &old), 0);
  };
  Write(Path(), {1, 2, 3});  // no key, so a new one is made

  limitWrites(true);
  Bytes point = {1};
  const bool first = Create(point);
  Bytes key;
  const bool derived = Derive(key);
  limitWrites(false);
  EXPECT_FALSE(first);
  EXPECT_TRUE(point.empty());
  EXPECT_FALSE(QFileInfo::exists(NewPath()));
  EXPECT_FALSE(QFileInfo::exists(UnreadablePath()));
  EXPECT_EQ(Read(Path()), (Bytes{1, 2, 3}));
  EXPECT_TRUE(derived);
  EXPECT_EQ(key.size(), 32u);

  // Each request drops the held key and tries again.
  const Bytes firstKey = key;
  limitWrites(true);
  const bool second = Create(point);
  const bool derivedAgain = Derive(key);
  limitWrites(false);
  EXPECT_FALSE(second);
  EXPECT_TRUE(derivedAgain);
  EXPECT_NE(key, firstKey);

  ExpectSavedKeyFor(Create());
  EXPECT_EQ(Read(UnreadablePath()), (Bytes{1, 2, 3}));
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
