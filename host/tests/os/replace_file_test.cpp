/*
 * Checks that ReplaceFileContents puts new content at a path with the requested mode, whatever an
 * earlier write left at "<path>.new". A parameterized test seeds that name with nothing, a
 * world-writable stale file, or a symlink to an unrelated file. It then checks the content and
 * mode, that the leftover is gone, and that the link's target was not written through. A second
 * test blocks the temporary name with a folder and expects the old content to survive.
 */
#include "os/replace_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

mode_t ModeOf(const QString& path) {
  struct stat st {};
  // lstat reports a symlink itself rather than its target; the mask keeps the permission and
  // special bits, and a missing path gives 0.
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// What an interrupted earlier write can leave under "<path>.new".
enum class Leftover { none, looseFile, symlink };

class ReplaceFileTest : public ::testing::TestWithParam<Leftover> {};

TEST_P(ReplaceFileTest, NewContentGetsTheRequestedModeWhateverWasLeftOver) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("state.json");
  const QString leftover = path + ".new";
  const QString elsewhere = dir.filePath("elsewhere");
  {
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
  }
  {
    QFile other(elsewhere);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("untouched");
  }
  if (GetParam() == Leftover::looseFile) {
    QFile stale(leftover);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("stale stale stale");
    stale.close();
    // chmod after writing, so the umask cannot narrow 0666; the result must still end as 0600.
    ASSERT_EQ(::chmod(QFile::encodeName(leftover).constData(), 0666), 0);
  } else if (GetParam() == Leftover::symlink) {
    ASSERT_TRUE(QFile::link(elsewhere, leftover));
  }

  ASSERT_TRUE(os::ReplaceFileContents(path, "new", 0600));

  EXPECT_EQ(ReadAll(path), "new");
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_FALSE(QFileInfo::exists(leftover));
  EXPECT_EQ(ReadAll(elsewhere), "untouched");
}

INSTANTIATE_TEST_SUITE_P(Leftovers, ReplaceFileTest,
                         ::testing::Values(Leftover::none, Leftover::looseFile, Leftover::symlink));

TEST(ReplaceFile, FailureLeavesTheOldContent) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("settings.json");
  {
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
  }
  // A folder where the temporary file should go cannot be replaced by a file.
  ASSERT_TRUE(QDir(dir.path()).mkpath("settings.json.new/inner"));

  // Uses the default mode, since only failure matters here.
  EXPECT_FALSE(os::ReplaceFileContents(path, "new"));
  EXPECT_EQ(ReadAll(path), "old");
}

}  // namespace
