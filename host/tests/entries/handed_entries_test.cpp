// What drops, the command line and shares hand over.
#include "entries/handed_entries.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "tests/support/temporary_home.h"

namespace {

using entries::EntryKind;
using entries::OutgoingEntry;
using test_support::WriteTestFile;

// Each test gets a fresh folder holding a five-byte file, a folder with a two-byte file in it, a
// link to that folder and a link to a "gone" path that is never made.
class HandedEntries : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WriteTestFile(At("file.txt"), "hello"));
    ASSERT_TRUE(WriteTestFile(At("folder/inner.txt"), "12"));
    // ::symlink returns 0 on success; the targets are written as given, so both links here are
    // absolute.
    ASSERT_EQ(::symlink(QFile::encodeName(At("folder")).constData(), QFile::encodeName(At("folder-link")).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(At("gone")).constData(), QFile::encodeName(At("dangling")).constData()), 0);
  }
  // The parts are joined with "/" and nothing more, so At("folder/") keeps its trailing slash.
  QString At(const QString& relative) const { return root.path() + "/" + relative; }

  QTemporaryDir root;
};

TEST_F(HandedEntries, SortsPlainFilesFromFoldersInOrder) {
  // Input order is kept within each list. missing, dangling and the empty string land in neither
  // list.
  const entries::HandedPaths handed = entries::SortHandedPaths(
      {At("file.txt"), At("folder"), At("missing"), At("dangling"), At("folder-link"), "/dev/null", QString()});
  ASSERT_EQ(handed.plainFiles.size(), 2u);
  EXPECT_EQ(handed.plainFiles[0], (OutgoingEntry{At("file.txt"), "file.txt", 0, std::nullopt, EntryKind::plainFile,
                                                 std::nullopt}))
      << "not measured here";
  // The device counts as a plain file here, while the folder walk in path_entries_test gives
  // nothing for it.
  EXPECT_EQ(handed.plainFiles[1].path, "/dev/null");
  // The link to the folder is listed under its own path, not its target's.
  EXPECT_EQ(handed.folders, (QStringList{At("folder"), At("folder-link")}));
}

TEST_F(HandedEntries, TakesExistingCommandLinePathsButNoOptionsOrShareActivation) {
  const QString previous = QDir::currentPath();
  // Relative arguments are resolved against the current folder, so it is moved into the fixture's
  // folder for the call.
  ASSERT_TRUE(QDir::setCurrent(root.path()));
  // Expected outcome: argv[0] and "--startup" are dropped, "folder/" becomes the absolute folder
  // without its slash, "missing.txt" is dropped because it does not exist, and "." becomes the
  // root itself. Nothing after "--share-target" shows up in the result.
  const std::vector<QByteArray> commandLine{"/usr/bin/Kestrovane", "--startup", QFile::encodeName(At("file.txt")),
                                            "folder/", "missing.txt", ".", "\xff\xfe", "--share-target",
                                            QFile::encodeName(At("file.txt"))};
  const QStringList paths = entries::CommandLineSharePaths(commandLine);
  // Restored right away, because an ASSERT below can return early and would leave the current
  // folder inside a temporary folder that gets deleted.
  QDir::setCurrent(previous);
  EXPECT_EQ(paths, (QStringList{At("file.txt"), At("folder"), root.path()}));

  // A file named like an option is given after "--".
  ASSERT_TRUE(WriteTestFile(At("--startup"), ""));
  ASSERT_TRUE(QDir::setCurrent(root.path()));
  // A file named "--startup" now exists, yet without "--" the word is still taken as an option.
  EXPECT_TRUE(entries::CommandLineSharePaths({"Kestrovane", "--startup"}).empty());
  EXPECT_EQ(entries::CommandLineSharePaths({"Kestrovane", "--", "--startup"}), QStringList{At("--startup")});
  QDir::setCurrent(previous);
  // With only the program's name, or no arguments at all, there are no paths.
  EXPECT_TRUE(entries::CommandLineSharePaths({"Kestrovane"}).empty());
  EXPECT_TRUE(entries::CommandLineSharePaths({}).empty());
}

TEST_F(HandedEntries, ASharedFileCarriesItsSizeAndTheTextComesLast) {
  // Worked sizes: "hello" is 5 bytes, and "café" is also 5 UTF-8 bytes because é takes two. The
  // text entry comes after every file entry.
  SharedContent content;
  content.files = {At("file.txt"), At("folder/"), At("missing")};
  content.text = QStringLiteral("caf\u00E9");
  const entries::EntryList list = entries::SharedContentEntries(content);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0], (OutgoingEntry{At("file.txt"), "file.txt", 5, std::nullopt, EntryKind::plainFile, std::nullopt}));
  // "folder/" is expanded into its own entries: first the folder, then what it holds. The missing
  // path adds nothing, which makes four entries.
  EXPECT_EQ(list[1], (OutgoingEntry{At("folder"), "folder", 0, QString("folder"), EntryKind::directory, std::nullopt}))
      << "made clean: the folder keeps its name";
  EXPECT_EQ(list[2].relativePath, QString("folder/inner.txt"));
  EXPECT_EQ(list[3], (OutgoingEntry{QString(), "Shared text", 5, std::nullopt, EntryKind::text,
                                    QStringLiteral("caf\u00E9")}));
}

TEST(SharedText, IsCutToWhatTheChannelCarries) {
  const QString emoji = QString::fromUtf16(u"\U0001F600");
  struct Case {
    QString text;
    QString delivered;
  };
  // Traced: 40000 'a' are cut to 32767, and exactly 32767 are kept. With 32766 'c' and then a
  // character of two UTF-16 units, the pair would end at unit 32768, so it is dropped whole along
  // with the tail. Text stops at the first NUL, and empty text stays empty.
  const Case cases[] = {
      {QString(40000, QChar('a')), QString(32767, QChar('a'))},
      {QString(32767, QChar('b')), QString(32767, QChar('b'))},
      {QString(32766, QChar('c')) + emoji + "tail", QString(32766, QChar('c'))},
      {QString("before") + QChar(u'\0') + "after", "before"},
      {QString(), QString()},
  };
  for (const Case& c : cases) {
    SharedContent content;
    content.text = c.text;
    const entries::EntryList list = entries::SharedContentEntries(content);
    // Even empty text gives exactly one entry.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].text, c.delivered) << c.text.size();
    // The size is the UTF-8 byte count of the delivered text, not its QString length.
    EXPECT_EQ(list[0].size, std::uint64_t(c.delivered.toUtf8().size()));
  }
}

}  // namespace
