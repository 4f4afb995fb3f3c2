/*
 * Drives PublishReceivedFile, PublishReceivedDirectory and MoveWithoutReplacing against a
 * temporary receive folder, running each coroutine to its end with QCoro::waitFor.
 * NoReplaceMoveCalls bundles the calls a move uses (a rename that will not replace, a link and a
 * contents copy), and tests swap single members to force an errno or plant a file mid-move. As the
 * tests drive it, EINVAL from the rename falls back to a link, and EXDEV from both falls back to
 * copying. A failed move must leave an existing target and the source as they were.
 */
#include "receive/publishing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include "os/unique_fd.h"
#include "tests/support/temporary_home.h"

namespace {

using namespace receive;
using namespace test_support;

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

// Acts like a failing system call, errno set and then -1, so the code under test reads the cause
// as it would from the system.
int RefuseWith(int error) {
  errno = error;
  return -1;
}

// Calls that report another volume, so a move on one disk takes the copy path.
NoReplaceMoveCalls OtherVolumeCalls() {
  NoReplaceMoveCalls calls = SystemNoReplaceMoveCalls();
  calls.renameNoReplace = [](int, const char*, int, const char*) { return RefuseWith(EXDEV); };
  calls.link = [](int, const char*, int, const char*) { return RefuseWith(EXDEV); };
  return calls;
}

// Puts "theirs" at the target name, then lets `move` go on.
int PlantTargetThen(int toFolder, const char* to) {
  os::UniqueFd planted(::openat(toFolder, to, O_WRONLY | O_CREAT | O_EXCL, 0644));
  if (!planted.valid() || ::write(planted.get(), "theirs", 6) != 6) return RefuseWith(EIO);
  return 0;
}

class PublishingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    // The receive folder is not created here; the first publish has to make it and any folders
    // below it.
    receiveFolder = root.path() + "/Downloads/Kestrovane";
  }

  // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void.
  QString source(const QString& name, const QByteArray& bytes = "payload") {
    const QString path = root.path() + "/temp/" + name;
    EXPECT_TRUE(WriteTestFile(path, bytes));
    return path;
  }

  // Only the path is kept, empty on failure; tests that need the errno call PublishReceivedFile
  // themselves.
  QString publish(const QString& from, const QString& name, const QString& relativePath,
                  NoReplaceMoveCalls calls = SystemNoReplaceMoveCalls()) {
    return QCoro::waitFor(PublishReceivedFile(receiveFolder, from, name, relativePath, calls)).path;
  }

  // The move targets a name relative to an opened folder descriptor, and counts as done only when
  // the task yields 0.
  bool move(const QString& from, const QString& folder, const QString& name, NoReplaceMoveCalls calls) {
    os::UniqueFd fd(::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY));
    return QCoro::waitFor(MoveWithoutReplacing(from, fd.get(), name, calls)) == 0;
  }

  QTemporaryDir root;
  QString receiveFolder;
};

TEST_F(PublishingTest, NumbersRepeatedNamesAndMovesTheFile) {
  EXPECT_EQ(publish(source("1", "one"), "a.txt", "a.txt"), receiveFolder + "/a.txt");
  EXPECT_EQ(publish(source("2", "two"), "a.txt", "a.txt"), receiveFolder + "/a (1).txt");
  const QString third = source("3", "three");
  EXPECT_EQ(publish(third, "a.txt", "a.txt"), receiveFolder + "/a (2).txt");
  EXPECT_EQ(ReadTestFile(receiveFolder + "/a (1).txt"), "two");
  EXPECT_FALSE(QFileInfo::exists(third));
  EXPECT_EQ(publish(source("4"), "notes.tar.gz", "notes.tar.gz"), receiveFolder + "/notes.tar.gz");
  EXPECT_EQ(publish(source("5"), "notes.tar.gz", "notes.tar.gz"), receiveFolder + "/notes.tar (1).gz");
}

TEST_F(PublishingTest, StoresUnderTheRelativeFoldersWithTheGivenName) {
  // The name argument picks the file name and the relative path only its folders: "docs/sub/a.txt"
  // with "b.txt" lands at docs/sub/b.txt.
  const QString path = publish(source("t", "body"), "b.txt", "docs/sub/a.txt");
  EXPECT_EQ(path, receiveFolder + "/docs/sub/b.txt");
  EXPECT_EQ(ReadTestFile(path), "body");
  EXPECT_FALSE(QFileInfo::exists(receiveFolder + "/docs/sub/a.txt"));
}

// Names up to the file system's 255 bytes are stored as they are, longer
// ones (name and folders) cut to fit; the second of a long name is numbered.
TEST_F(PublishingTest, StoresLongNamesWithinTheFileSystemsLimit) {
  // 83 three-byte characters plus ".txt" are 253 bytes and fit; the second needs " (1)", four
  // bytes more, so one character goes (82*3+4+4 = 254); 296 "n" plus ".txt" are cut to 251 plus
  // four; the 300-character folder becomes 255.
  const QString cjk = QString(83, QChar(0x5199)) + ".txt";  // 253 bytes
  const QString longest = QString(296, u'n') + ".txt";
  const QString folder = QString(300, u'd');
  struct Case {
    QString name;
    QString relativePath;
    QString stored;  // below the receive folder
  };
  const Case cases[] = {
      {QString(200, u'a'), QString(200, u'a'), QString(200, u'a')},
      {QString(250, u'b'), QString(250, u'b'), QString(250, u'b')},
      {cjk, cjk, cjk},
      {cjk, cjk, QString(82, QChar(0x5199)) + " (1).txt"},
      {longest, longest, QString(251, u'n') + ".txt"},
      {longest, folder + '/' + longest, QString(255, u'd') + '/' + QString(251, u'n') + ".txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(publish(source("t", "body"), c.name, c.relativePath), receiveFolder + '/' + c.stored)
        << c.name.toStdString();
  }
  EXPECT_EQ(PublishReceivedDirectory(receiveFolder, folder + "/sub").path,
            receiveFolder + '/' + QString(255, u'd') + "/sub");
}

TEST_F(PublishingTest, FailsWhenEveryNumberIsTakenAndKeepsTheSource) {
  ASSERT_TRUE(WriteTestFile(receiveFolder + "/a.txt", "x"));
  // With the plain name and every number from 1 to 9999 taken, publishing gives no path and the
  // source stays.
  for (int n = 1; n <= 9999; ++n) ASSERT_TRUE(WriteTestFile(receiveFolder + QStringLiteral("/a (%1).txt").arg(n), "x"));
  const QString from = source("t");
  EXPECT_TRUE(publish(from, "a.txt", "a.txt").isEmpty());
  EXPECT_TRUE(QFileInfo::exists(from));
}

TEST_F(PublishingTest, FailsForAMissingSourceButKeepsTheFoldersItMade) {
  // docs/sub is made before the missing source is found, and it stays, empty.
  EXPECT_TRUE(publish(root.path() + "/temp/none", "a.txt", "docs/sub/a.txt").isEmpty());
  EXPECT_TRUE(QFileInfo(receiveFolder + "/docs/sub").isDir());
  EXPECT_TRUE(QDir(receiveFolder + "/docs/sub").isEmpty());
}

TEST_F(PublishingTest, FailsWhenAFolderOnThePathIsAFile) {
  ASSERT_TRUE(WriteTestFile(receiveFolder + "/docs", "a file"));
  const QString from = source("t");
  EXPECT_TRUE(publish(from, "a.txt", "docs/a.txt").isEmpty());
  EXPECT_TRUE(PublishReceivedDirectory(receiveFolder, "docs/sub").path.isEmpty());
  EXPECT_TRUE(QFileInfo::exists(from));
}

// The target name is free when it is chosen and taken just before the move:
// whichever way the move goes, the newcomer is kept and the source stays.
TEST_F(PublishingTest, ATargetThatAppearsBeforeTheMoveIsNeverReplaced) {
  struct Race {
    const char* way;
    NoReplaceMoveCalls calls;
  };
  const NoReplaceMoveCalls system = SystemNoReplaceMoveCalls();
  NoReplaceMoveCalls rename = system;
  // Each race plants "theirs" at the chosen name in a different step: inside the rename, inside
  // the link after the rename is refused with EINVAL, or in the rename before EXDEV turns to
  // copying. All three give no path, so no renumbered retry follows.
  rename.renameNoReplace = [system](int fromFolder, const char* from, int toFolder, const char* to) {
    return PlantTargetThen(toFolder, to) == 0 ? system.renameNoReplace(fromFolder, from, toFolder, to) : -1;
  };
  NoReplaceMoveCalls link = system;
  link.renameNoReplace = [](int, const char*, int, const char*) { return RefuseWith(EINVAL); };
  link.link = [system](int fromFolder, const char* from, int toFolder, const char* to) {
    return PlantTargetThen(toFolder, to) == 0 ? system.link(fromFolder, from, toFolder, to) : -1;
  };
  NoReplaceMoveCalls copy = OtherVolumeCalls();
  copy.renameNoReplace = [](int, const char*, int toFolder, const char* to) {
    return PlantTargetThen(toFolder, to) == 0 ? RefuseWith(EXDEV) : -1;
  };
  for (const Race& race : {Race{"rename", rename}, Race{"link", link}, Race{"copy", copy}}) {
    const QString from = source(race.way, "mine");
    const QString name = QString::fromLatin1(race.way) + ".txt";
    EXPECT_TRUE(publish(from, name, name, race.calls).isEmpty()) << race.way;
    EXPECT_EQ(ReadTestFile(receiveFolder + '/' + name), "theirs") << race.way;
    EXPECT_EQ(ReadTestFile(from), "mine") << race.way;
  }
}

TEST_F(PublishingTest, FallsBackToALinkWhereTheRenameIsNotOffered) {
  NoReplaceMoveCalls calls = SystemNoReplaceMoveCalls();
  // EINVAL from the rename is taken as the call not being offered; the link then puts the file in
  // place and the source is gone.
  calls.renameNoReplace = [](int, const char*, int, const char*) { return RefuseWith(EINVAL); };
  const QString from = source("t", "linked");
  EXPECT_EQ(publish(from, "a.txt", "a.txt", calls), receiveFolder + "/a.txt");
  EXPECT_EQ(ReadTestFile(receiveFolder + "/a.txt"), "linked");
  EXPECT_FALSE(QFileInfo::exists(from));
}

TEST_F(PublishingTest, CopiesAcrossVolumesWithContentsAndTime) {
  // 3 MiB plus 17 bytes, each set from its position and its 4096-byte block number, so a dropped,
  // repeated or shifted block would not compare equal.
  QByteArray bytes(3 * 1024 * 1024 + 17, '\0');
  for (int i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + i / 4096);
  const QString from = source("t", bytes);
  // Access and modification time are set to one fixed second; the check below needs the copy to
  // carry the modification time over.
  const timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, Native(from).constData(), times, 0), 0);

  const QString path = publish(from, "big.bin", "big.bin", OtherVolumeCalls());
  EXPECT_EQ(path, receiveFolder + "/big.bin");
  EXPECT_EQ(ReadTestFile(path), bytes);
  EXPECT_EQ(QFileInfo(path).lastModified().toSecsSinceEpoch(), 1600000000);
  EXPECT_FALSE(QFileInfo::exists(from));
}

TEST_F(PublishingTest, CopiesBetweenRealVolumes) {
  struct stat shm, disk;
  // Skipped when /dev/shm is missing or shares the temporary root's st_dev, since then no volume
  // is crossed.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(Native(root.path()).constData(), &disk) != 0 ||
      shm.st_dev == disk.st_dev) {
    GTEST_SKIP() << "/dev/shm is not a volume of its own here";
  }
  QTemporaryDir other("/dev/shm/kestrovane-test-XXXXXX");
  ASSERT_TRUE(other.isValid());
  const QString from = other.path() + "/part";
  const QByteArray bytes(5 * 1024 * 1024, 'v');
  ASSERT_TRUE(WriteTestFile(from, bytes));
  const QString path = publish(from, "v.bin", "in/v.bin");
  EXPECT_EQ(path, receiveFolder + "/in/v.bin");
  EXPECT_EQ(ReadTestFile(path), bytes);
  EXPECT_FALSE(QFileInfo::exists(from));
}

TEST_F(PublishingTest, AFailedCopyLeavesNoPartialTargetAndKeepsTheSource) {
  NoReplaceMoveCalls calls = OtherVolumeCalls();
  // Four bytes are written before the ENOSPC failure, so a partial target exists when the failure
  // comes back; the test requires it removed.
  calls.copyContents = [](int, int to) {
    if (::write(to, "half", 4) != 4) return false;
    errno = ENOSPC;
    return false;
  };
  const QString from = source("t", "whole file");
  // The copy's errno, from the pool's thread, names the cause.
  const Published published = QCoro::waitFor(PublishReceivedFile(receiveFolder, from, "a.txt", "a.txt", calls));
  EXPECT_TRUE(published.path.isEmpty());
  EXPECT_EQ(published.error, ENOSPC);
  EXPECT_FALSE(QFileInfo::exists(receiveFolder + "/a.txt"));
  EXPECT_EQ(ReadTestFile(from), "whole file");
}

// A move the file system refuses gives its errno back, so the reply can name
// a full or read-only disk; the source stays.
TEST_F(PublishingTest, AFailedMoveGivesItsErrorAndKeepsTheSource) {
  for (const int error : {ENOSPC, EACCES, EROFS}) {
    NoReplaceMoveCalls calls = SystemNoReplaceMoveCalls();
    calls.renameNoReplace = [error](int, const char*, int, const char*) { return RefuseWith(error); };
    const QString from = source("t");
    const Published published = QCoro::waitFor(PublishReceivedFile(receiveFolder, from, "a.txt", "a.txt", calls));
    EXPECT_TRUE(published.path.isEmpty()) << error;
    EXPECT_EQ(published.error, error);
    EXPECT_TRUE(QFileInfo::exists(from)) << error;
  }
}

// The copy runs on the thread pool: the event loop goes on meanwhile, and the
// name is held from the start, so a publish that comes later takes the next one.
TEST_F(PublishingTest, ACopyDoesNotHoldTheEventLoop) {
  // The semaphore starts at zero, so the copy waits on the pool thread until release; run on the
  // calling thread, that acquire would block the test forever. Meanwhile the slow publish already
  // holds "a.txt", so the fast one gets "a (1).txt".
  QSemaphore gate;
  NoReplaceMoveCalls calls = OtherVolumeCalls();
  const auto copyContents = SystemNoReplaceMoveCalls().copyContents;
  calls.copyContents = [&gate, copyContents](int from, int to) {
    gate.acquire();
    return copyContents(from, to);
  };
  QCoro::Task<Published> slow = PublishReceivedFile(receiveFolder, source("slow", "slow"), "a.txt", "a.txt", calls);
  QCoreApplication::processEvents();
  EXPECT_FALSE(slow.isReady());
  EXPECT_EQ(publish(source("fast", "fast"), "a.txt", "a.txt"), receiveFolder + "/a (1).txt");
  gate.release();
  EXPECT_EQ(QCoro::waitFor(std::move(slow)).path, receiveFolder + "/a.txt");
  EXPECT_EQ(ReadTestFile(receiveFolder + "/a.txt"), "slow");
}

TEST_F(PublishingTest, MergesFolders) {
  // Publishing an existing folder returns it with its contents kept; a backslash counts as a
  // separator, "?" becomes "_", and a ".." segment gives no path.
  const QString path = PublishReceivedDirectory(receiveFolder, "docs/sub").path;
  EXPECT_EQ(path, receiveFolder + "/docs/sub");
  ASSERT_TRUE(WriteTestFile(path + "/kept.txt", "kept"));
  EXPECT_EQ(PublishReceivedDirectory(receiveFolder, "docs/sub").path, path);
  EXPECT_EQ(PublishReceivedDirectory(receiveFolder, "docs\\sub").path, path);
  EXPECT_EQ(ReadTestFile(path + "/kept.txt"), "kept");
  EXPECT_EQ(publish(source("t"), "a.txt", "docs/sub/a.txt"), path + "/a.txt");
  EXPECT_EQ(PublishReceivedDirectory(receiveFolder, "docs/a?b").path, receiveFolder + "/docs/a_b");
  EXPECT_TRUE(PublishReceivedDirectory(receiveFolder, "docs/../x").path.isEmpty());
}

TEST_F(PublishingTest, FollowsAReceiveFolderThatTheUserLinkedElsewhere) {
  ASSERT_TRUE(QDir().mkpath(root.path() + "/elsewhere"));
  ASSERT_TRUE(QDir().mkpath(root.path() + "/Downloads"));
  // Here the receive folder itself is a symbolic link, and publishing follows it into the folder
  // it points to.
  ASSERT_EQ(::symlink(Native(root.path() + "/elsewhere").constData(), Native(receiveFolder).constData()), 0);
  EXPECT_EQ(publish(source("t", "x"), "a.txt", "a.txt"), receiveFolder + "/a.txt");
  EXPECT_EQ(ReadTestFile(root.path() + "/elsewhere/a.txt"), "x");
}

TEST_F(PublishingTest, NeverWritesThroughALinkBelowTheReceiveFolder) {
  const QString outside = root.path() + "/outside";
  ASSERT_TRUE(WriteTestFile(outside + "/target.txt", "outside"));
  ASSERT_TRUE(QDir().mkpath(receiveFolder));
  ASSERT_EQ(::symlink(Native(outside + "/new.txt").constData(), Native(receiveFolder + "/dangle.txt").constData()), 0);

  // A copy onto a dangling link fails rather than create the link's target.
  EXPECT_FALSE(move(source("t"), receiveFolder, "dangle.txt", OtherVolumeCalls()));
  EXPECT_FALSE(QFileInfo::exists(outside + "/new.txt"));
  // dangle.txt points at a file that does not exist outside the receive folder; publish treats the
  // name as taken and numbers the new file, and nothing is created at the link's target.
  EXPECT_EQ(publish(source("t"), "dangle.txt", "dangle.txt", OtherVolumeCalls()), receiveFolder + "/dangle (1).txt");
  EXPECT_FALSE(QFileInfo::exists(outside + "/new.txt"));
  EXPECT_EQ(ReadTestFile(outside + "/target.txt"), "outside");
}

}  // namespace

// With the folder of the last file kept open, the next file still goes where
// its path says, whatever became of that folder in between.
TEST(PublishFolders, TheNextFileLandsWhereItsPathSays) {
  struct Case {
    const char* name;
    const char* relativeFolder;  // "" for the receive folder itself
    // Runs between the two publishes on the first file's folder and on a path beside the receive
    // folder.
    std::function<void(const QString& folder, const QString& aside)> meanwhile;
    bool published;
  };
  const auto rename = [](const QString& folder, const QString& aside) {
    ASSERT_EQ(::rename(Native(folder).constData(), Native(aside).constData()), 0);
  };
  const Case cases[] = {
      {"left alone", "docs/sub/", [](const QString&, const QString&) {}, true},
      {"removed", "docs/sub/", [](const QString& folder, const QString&) { QDir(folder).removeRecursively(); },
       true},
      {"moved away", "docs/sub/", rename, true},
      {"the receive folder moved away", "", rename, true},
      {"replaced by a link to where it went",
       "docs/sub/",
       [rename](const QString& folder, const QString& aside) {
         rename(folder, aside);
         // A link in place of docs/sub is refused even though it leads to the real folder, while a
         // receive folder that is itself a link is followed, as the test above shows.
         ASSERT_EQ(::symlink(Native(aside).constData(), Native(folder).constData()), 0);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString receiveFolder = root.path() + "/Downloads/Kestrovane";
    const QString relative = QString::fromLatin1(c.relativeFolder);
    // "docs/sub/" loses its trailing slash, giving receiveFolder/docs/sub; an empty relative
    // folder means the receive folder itself.
    const QString folder = relative.isEmpty() ? receiveFolder : receiveFolder + '/' + relative.chopped(1);
    const QString aside = root.path() + "/aside";
    // Each file holds its own name, so the checks below know which file sits where.
    const auto publish = [&](const QString& name, PublishFolders& folders) {
      const QString from = root.path() + "/temp/" + name;
      EXPECT_TRUE(WriteTestFile(from, name.toUtf8()));
      return QCoro::waitFor(PublishReceivedFile(receiveFolder, from, name, relative + name,
                                                SystemNoReplaceMoveCalls(), &folders))
          .path;
    };
    PublishFolders folders;
    ASSERT_EQ(publish("a.txt", folders), folder + "/a.txt");
    c.meanwhile(folder, aside);
    const QString second = publish("b.txt", folders);
    if (c.published) {
      EXPECT_EQ(second, folder + "/b.txt");
      EXPECT_EQ(ReadTestFile(folder + "/b.txt"), "b.txt");
    } else {
      EXPECT_TRUE(second.isEmpty());
    }
    // In no case may b.txt follow the moved folder to its new place.
    EXPECT_FALSE(QFileInfo::exists(aside + "/b.txt"));
  }
}
