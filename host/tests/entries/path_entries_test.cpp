// Entries for paths and folder walks, on real folders.
#include "entries/path_entries.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "tests/support/temporary_home.h"

namespace {

using entries::EntryKind;
using entries::EntryList;
using entries::OutgoingEntry;
using test_support::WriteTestFile;

// Expected entries from a folder walk: folders always have size 0, and files use EntryKind::file,
// unlike the plainFile kind of a single path handed alone (see
// FolderWalk.PathsThatAreNeitherFileNorFolderGiveNothing).
OutgoingEntry Folder(const QString& path, const QString& name, const QString& relative) {
  return {path, name, 0, relative, EntryKind::directory, std::nullopt};
}
OutgoingEntry File(const QString& path, const QString& name, std::uint64_t size, const QString& relative) {
  return {path, name, size, relative, EntryKind::file, std::nullopt};
}

// Lets gtest print entries in failure messages, with "-" for a missing relative path and the kind
// as a number.
void PrintTo(const OutgoingEntry& e, std::ostream* out) {
  *out << "{" << e.path.toStdString() << ", " << e.name.toStdString() << ", " << e.size << ", "
       << (e.relativePath ? e.relativePath->toStdString() : "-") << ", kind " << int(e.kind) << "}";
}

// Sorting by path compares the lists as sets, for checks where the order among siblings depends on
// the directory listing.
EntryList SortedByPath(EntryList list) {
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return list;
}

// Gives list.size() when no entry has the path.
std::size_t IndexOf(const EntryList& list, const QString& path) {
  return std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.path == path; }) - list.begin();
}

class FolderWalk : public ::testing::Test {
 protected:
  QString At(const QString& relative) const { return root.path() + "/" + relative; }
  // AddPathEntries appends to the list it is given, so each walk starts from an empty one.
  EntryList Walk(const QString& path) const {
    EntryList list;
    entries::AddPathEntries(path, list);
    return list;
  }
  // The target is used as written, so a relative target such as "sub" resolves against the link's
  // own folder.
  void Link(const QString& target, const QString& link) const {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(At(link)).constData()), 0);
  }

  QTemporaryDir root;
};

// Relative paths start from the walked folder's name. Siblings may come in either order, but a
// folder is always followed directly by its contents, so two orders are accepted.
TEST_F(FolderWalk, ListsAFolderInPreOrderWithSizesAndRelativePaths) {
  ASSERT_TRUE(WriteTestFile(At("Photos/a.jpg"), "abc"));
  ASSERT_TRUE(WriteTestFile(At("Photos/b/c.jpg"), "12345"));
  const EntryList list = Walk(At("Photos"));
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0], Folder(At("Photos"), "Photos", "Photos"));
  const OutgoingEntry a = File(At("Photos/a.jpg"), "a.jpg", 3, "Photos/a.jpg");
  const OutgoingEntry b = Folder(At("Photos/b"), "b", "Photos/b");
  const OutgoingEntry c = File(At("Photos/b/c.jpg"), "c.jpg", 5, "Photos/b/c.jpg");
  const bool aFirst = list[1] == a && list[2] == b && list[3] == c;
  const bool bFirst = list[1] == b && list[2] == c && list[3] == a;
  EXPECT_TRUE(aFirst || bFirst) << ::testing::PrintToString(list);
}

TEST_F(FolderWalk, AnEmptyFolderIsOneEntry) {
  ASSERT_TRUE(QDir().mkpath(At("empty")));
  EXPECT_EQ(Walk(At("empty")), EntryList{Folder(At("empty"), "empty", "empty")});
}

// With a trailing slash the root entry has an empty name and relative path, so its children's
// relative paths have no prefix: "a.jpg", not "Photos/a.jpg".
TEST_F(FolderWalk, AFolderPathEndingWithASlashHasNoName) {
  ASSERT_TRUE(WriteTestFile(At("Photos/a.jpg"), "abc"));
  const EntryList list = Walk(At("Photos/"));
  EXPECT_EQ(list, (EntryList{Folder(At("Photos/"), "", ""), File(At("Photos/a.jpg"), "a.jpg", 3, "a.jpg")}));
}

// Links to files keep the link's path and name but carry the target's size (2 and 7 bytes). Links
// to folders, inside or outside the tree, become folder entries whose contents are not walked.
TEST_F(FolderWalk, LinksKeepTheirOwnPlaceAndLinkedFoldersAreNotEntered) {
  QTemporaryDir outside;
  ASSERT_TRUE(WriteTestFile(outside.path() + "/far.txt", "1234567"));
  ASSERT_TRUE(WriteTestFile(outside.path() + "/dir/deep.txt", "x"));
  ASSERT_TRUE(WriteTestFile(At("top/a.txt"), "ab"));
  ASSERT_TRUE(WriteTestFile(At("top/sub/b.txt"), "b"));
  Link(At("top/a.txt"), "top/to-inside-file");
  Link("sub", "top/to-inside-folder");
  Link(outside.path() + "/far.txt", "top/to-outside-file");
  Link(outside.path() + "/dir", "top/to-outside-folder");
  Link(At("top/gone"), "top/dangling");
  Link("/dev/null", "top/device");
  // A named pipe, which is neither a regular file nor a folder.
  ASSERT_EQ(::mkfifo(QFile::encodeName(At("top/fifo")).constData(), 0600), 0);

  const EntryList list = Walk(At("top"));
  const EntryList expected{
      Folder(At("top"), "top", "top"),
      File(At("top/a.txt"), "a.txt", 2, "top/a.txt"),
      File(At("top/to-inside-file"), "to-inside-file", 2, "top/to-inside-file"),
      Folder(At("top/to-inside-folder"), "to-inside-folder", "top/to-inside-folder"),
      File(At("top/to-outside-file"), "to-outside-file", 7, "top/to-outside-file"),
      Folder(At("top/to-outside-folder"), "to-outside-folder", "top/to-outside-folder"),
      Folder(At("top/sub"), "sub", "top/sub"),
      File(At("top/sub/b.txt"), "b.txt", 1, "top/sub/b.txt"),
  };
  // Compared sorted, since sibling order is not fixed; the root-first and pre-order checks come
  // after.
  EXPECT_EQ(SortedByPath(list), SortedByPath(expected)) << "the dangling link, the device and the pipe are left out";
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0].path, At("top"));
  EXPECT_EQ(IndexOf(list, At("top/sub/b.txt")), IndexOf(list, At("top/sub")) + 1) << "pre-order";
}

TEST_F(FolderWalk, AFolderItMayNotReadIsListedButNotEntered) {
  ASSERT_TRUE(WriteTestFile(At("top/locked/secret.txt"), "s"));
  // Mode 0 takes away every permission on the folder; access() then shows whether this process can
  // read it anyway.
  ASSERT_EQ(::chmod(QFile::encodeName(At("top/locked")).constData(), 0), 0);
  const bool denied = ::access(QFile::encodeName(At("top/locked")).constData(), R_OK) != 0;
  const EntryList list = Walk(At("top"));
  ::chmod(QFile::encodeName(At("top/locked")).constData(), 0700);

  EntryList expected{Folder(At("top"), "top", "top"), Folder(At("top/locked"), "locked", "top/locked")};
  if (!denied) {  // root reads it anyway
    expected.push_back(File(At("top/locked/secret.txt"), "secret.txt", 1, "top/locked/secret.txt"));
  }
  EXPECT_EQ(list, expected);
}

TEST_F(FolderWalk, PathsThatAreNeitherFileNorFolderGiveNothing) {
  ASSERT_TRUE(WriteTestFile(At("file.bin"), "12345678"));
  Link(At("missing"), "dangling");
  // A single file, not a folder, gives one plainFile entry with no relative path and its size of 8
  // bytes.
  const OutgoingEntry file{At("file.bin"), "file.bin", 8, std::nullopt, EntryKind::plainFile, std::nullopt};
  EXPECT_EQ(Walk(At("file.bin")), EntryList{file});
  for (const QString& path : {At("missing"), At("dangling"), QStringLiteral("/dev/null"), QString()}) {
    EXPECT_TRUE(Walk(path).empty()) << path.toStdString();
  }
  // The missing path is dropped, but the file given twice gives two entries: duplicates are not
  // merged.
  EXPECT_EQ(entries::EntriesForPaths({At("missing"), At("file.bin"), At("file.bin")}).size(), 2u);
}

TEST_F(FolderWalk, MeasuresFilesThroughLinks) {
  ASSERT_TRUE(WriteTestFile(At("f"), "123"));
  Link(At("f"), "link");
  // The size is read through the link, so both calls give 3. A missing path and a folder both give
  // 0.
  EXPECT_EQ(entries::FileSizeOrZero(At("f")), 3u);
  EXPECT_EQ(entries::FileSizeOrZero(At("link")), 3u);
  EXPECT_EQ(entries::FileSizeOrZero(At("missing")), 0u);
  EXPECT_EQ(entries::FileSizeOrZero(root.path()), 0u);
}

TEST(SharePaths, AreMadeAbsoluteAndClean) {
  const QString here = QDir::currentPath();
  // Traced: "." becomes the current folder, and "a/./b/../c" loses "." and "b/.." to become here +
  // "/a/c". Trailing slashes go, but "/" stays as it is.
  const std::pair<QString, QString> cases[] = {
      {".", here},
      {"Pictures/", here + "/Pictures"},
      {"a/./b/../c", here + "/a/c"},
      {"/home/u/Pictures/", "/home/u/Pictures"},
      {"/", "/"},
  };
  for (const auto& [path, clean] : cases) {
    EXPECT_EQ(entries::CleanSharePath(path), clean) << path.toStdString();
    // The name is the last part of the clean path ("c" for "a/./b/../c"), and empty for "/".
    EXPECT_EQ(entries::EntryName(entries::CleanSharePath(path)), clean == "/" ? "" : QFileInfo(clean).fileName());
  }
}

}  // namespace
