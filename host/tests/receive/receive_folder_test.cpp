/*
 * Checks the helpers that decide where received files go: the final folder under the downloads
 * directory, the staging path in the cache, the numbered name that avoids a clash, and the lookup
 * of requested names among stored files. Paths are compared with the folders a TemporaryHome
 * reports, or with a QTemporaryDir for the lookup and numbering tests. Name lengths are measured
 * in UTF-8 bytes against a 255-byte limit for one name.
 */
#include "receive/receive_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "tests/support/temporary_home.h"

namespace {

using namespace receive;
using namespace test_support;

TEST(ReceiveFolderPath, IsTheFolderNameInDownloads) {
  TemporaryHome home;
  // The folder is only named, not created, as the next check shows.
  EXPECT_EQ(ReceiveFolderPath("Kestrovane"), home.downloads() + "/Kestrovane");
  EXPECT_FALSE(QFileInfo::exists(home.downloads() + "/Kestrovane"));

  // Once the user-dirs file sets a download directory relative to $HOME, the result follows it
  // instead of the default downloads folder.
  ASSERT_TRUE(WriteTestFile(home.path() + "/config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\n"));
  EXPECT_EQ(ReceiveFolderPath("Inbox"), home.path() + "/Incoming/Inbox");
}

// Each call gives a fresh upper-case UUID token, a dash and the name, inside the program's cache
// folder. That folder is created, but the file itself is not.
TEST(TemporaryReceivePath, IsATokenAndTheSafeNameInTheCacheFolder) {
  TemporaryHome home;
  const auto noSupportFolder = [] { return QString(); };
  const QString base = home.cache() + "/Kestrovane";
  const QString first = TemporaryReceivePath("photo.jpg", noSupportFolder);
  const QString second = TemporaryReceivePath("photo.jpg", noSupportFolder);
  const QRegularExpression form("^" + QRegularExpression::escape(base) +
                                "/[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}-photo\\.jpg$");
  EXPECT_TRUE(form.match(first).hasMatch()) << first.toStdString();
  EXPECT_NE(first, second);
  EXPECT_TRUE(QFileInfo(base).isDir());
  EXPECT_FALSE(QFileInfo::exists(first));
  // Leading path parts are dropped and '?' becomes '_', so "../../x?.txt" ends in "-x_.txt".
  EXPECT_TRUE(TemporaryReceivePath("../../x?.txt", noSupportFolder).endsWith("-x_.txt"));
  // Even a name made only of ".." steps and a base name stays directly inside the cache folder.
  EXPECT_EQ(QFileInfo(TemporaryReceivePath("../../x", noSupportFolder)).path(), base);
}

// Token, dash and name would pass the file system's 255 bytes for long
// names: those get the token alone.
TEST(TemporaryReceivePath, FitsLongNamesIntoTheFileSystemsLimit) {
  TemporaryHome home;
  const auto noSupportFolder = [] { return QString(); };
  const QString base = home.cache() + "/Kestrovane";
  // 83 three-byte characters make 249 bytes, and ".txt" adds 4.
  const QString cjk = QString(83, QChar(0x5199)) + ".txt";  // 253 bytes
  for (const QString& name : {QString(200, u'a'), QString(218, u'a'), cjk, QString(300, u'a')}) {
    const QString path = TemporaryReceivePath(name, noSupportFolder);
    const QString file = QFileInfo(path).fileName();
    EXPECT_EQ(QFileInfo(path).path(), base);
    EXPECT_LE(file.toUtf8().size(), 255) << name.size();
    // The token, its dash and the name take 37 + bytes. So 200 a's (237) and 218 a's (exactly 255)
    // keep their name, while the 253-byte name (290) and 300 a's fall back to the bare
    // 36-character token.
    EXPECT_EQ(file.size() == 36, 37 + name.toUtf8().size() > 255) << name.size();
    EXPECT_NE(path, TemporaryReceivePath(name, noSupportFolder));
    QFile created(path);
    // Opening the path for writing shows the file system accepts the shortened name.
    EXPECT_TRUE(created.open(QIODevice::WriteOnly)) << name.size();
  }
}

TEST(UniqueToken, IsAnUpperCaseUuid) {
  const QString token = UniqueToken();
  EXPECT_EQ(token.size(), 36);
  EXPECT_EQ(token, token.toUpper());
  EXPECT_NE(token, UniqueToken());
}

// touch writes a one-byte file into the fixture's temporary folder, and unique asks for a free
// path there.
class UniqueTargetPathTest : public ::testing::Test {
 protected:
  void touch(const QString& name) { ASSERT_TRUE(WriteTestFile(folder.path() + '/' + name, "x")); }
  QString unique(const QString& name) { return UniqueTargetPath(folder.path(), name); }
  QTemporaryDir folder;
};

TEST_F(UniqueTargetPathTest, NumbersTakenNamesBeforeTheExtension) {
  EXPECT_EQ(unique("a.txt"), folder.path() + "/a.txt");
  touch("a.txt");
  EXPECT_EQ(unique("a.txt"), folder.path() + "/a (1).txt");
  touch("a (1).txt");
  EXPECT_EQ(unique("a.txt"), folder.path() + "/a (2).txt");
  touch("notes.tar.gz");
  // Only the last suffix counts as the extension, and a name with no dot or only a leading dot
  // gets the number at its end.
  EXPECT_EQ(unique("notes.tar.gz"), folder.path() + "/notes.tar (1).gz");
  touch("README");
  EXPECT_EQ(unique("README"), folder.path() + "/README (1)");
  touch(".profile");
  EXPECT_EQ(unique(".profile"), folder.path() + "/.profile (1)");
  QDir(folder.path()).mkdir("docs");
  // A directory takes its name just as a file does.
  EXPECT_EQ(unique("docs"), folder.path() + "/docs (1)");
}

// A number added to a name as long as the file system allows takes its room
// from the stem.
TEST_F(UniqueTargetPathTest, NumbersLongNamesWithinTheFileSystemsLimit) {
  // The name is 251 + 4 = 255 bytes. Adding " (1)" would make it 259, so the stem drops to 247 a's
  // and the result is again 255 bytes.
  const QString name = QString(251, u'a') + ".txt";
  touch(name);
  EXPECT_EQ(unique(name), folder.path() + '/' + QString(247, u'a') + " (1).txt");
  touch(QString(247, u'a') + " (1).txt");
  EXPECT_EQ(unique(name), folder.path() + '/' + QString(247, u'a') + " (2).txt");
}

// A link whose target does not exist still occupies its name.
TEST_F(UniqueTargetPathTest, ADanglingLinkTakesItsName) {
  ASSERT_EQ(::symlink("/nonexistent/target", QFile::encodeName(folder.path() + "/a.txt").constData()), 0);
  EXPECT_EQ(unique("a.txt"), folder.path() + "/a (1).txt");
}

// The plain name and the numbers 1 to 9999 make ten thousand candidates. Once every one exists, an
// empty string is returned.
TEST_F(UniqueTargetPathTest, FailsWhenAllTenThousandAreTaken) {
  touch("a.txt");
  for (int n = 1; n <= 9998; ++n) touch(QStringLiteral("a (%1).txt").arg(n));
  EXPECT_EQ(unique("a.txt"), folder.path() + "/a (9999).txt");
  touch("a (9999).txt");
  EXPECT_TRUE(unique("a.txt").isEmpty());
}

// Only top-level regular files are found, and a link to one is followed, so link.bin reports
// b.bin's 3000 bytes. A missing name, a folder, a nested file and a dangling link are left out.
// Results keep the order of the request.
TEST(LocateReceivedFiles, FindsTopLevelRegularFilesInRequestOrder) {
  QTemporaryDir folder;
  ASSERT_TRUE(WriteTestFile(folder.path() + "/a.txt", "hello"));
  ASSERT_TRUE(WriteTestFile(folder.path() + "/b.bin", QByteArray(3000, 'b')));
  ASSERT_TRUE(WriteTestFile(folder.path() + "/sub/deep.txt", "deep"));
  ASSERT_EQ(::symlink("b.bin", QFile::encodeName(folder.path() + "/link.bin").constData()), 0);
  ASSERT_EQ(::symlink("gone", QFile::encodeName(folder.path() + "/dangling").constData()), 0);

  const QList<LocatedFile> found = LocateReceivedFiles(
      folder.path(), {"link.bin", "a.txt", "missing.txt", "sub", "deep.txt", "dangling", "../x/a.txt"});
  ASSERT_EQ(found.size(), 3);
  EXPECT_EQ(found[0].name, "link.bin");
  EXPECT_EQ(found[0].size, 3000);
  EXPECT_EQ(found[1].location, folder.path() + "/a.txt");
  EXPECT_EQ(found[1].name, "a.txt");
  EXPECT_EQ(found[1].size, 5);
  // The same stored file is returned twice when two requested names reduce to it.
  EXPECT_EQ(found[2].name, "a.txt");  // the safe form of "../x/a.txt"

  // A name too long to be stored is found under the name it was published as.
  const QString published = QString(251, u'a') + ".txt";
  ASSERT_TRUE(WriteTestFile(folder.path() + '/' + published, "long"));
  // A requested name of 304 bytes is shortened the same way as when it was stored, to the 255-byte
  // name written above.
  const QList<LocatedFile> longName = LocateReceivedFiles(folder.path(), {QString(300, u'a') + ".txt"});
  ASSERT_EQ(longName.size(), 1);
  EXPECT_EQ(longName[0].name, published);
}

}  // namespace
