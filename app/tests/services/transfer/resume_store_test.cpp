/*
 * Tests ResumeStore, which keeps resume data for each transfer in its own folder under a root
 * folder. The folder holds a state file, part files under parts/, and a file of received items.
 * The tests cover how paths are laid out, including names too long for the file system, and
 * compact JSON saving that leaves no ".new" file behind. They also cover OpenResumeState, which
 * appends completed paths and items to an existing state in place. Loading must delete an
 * unreadable state together with its parts. The last tests check offsets granted from part sizes,
 * random tokens, manifest fingerprints and replaceFileContents.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include "tests/support/await.h"
#include "services/transfer/resume_store.h"
#include "services/sha256/sha256.h"
#include "shared/errors.h"
#include "shared/replace_file.h"

using namespace transfer_detail;
using transfer_protocol::ManifestEntry;
using test_support::await;

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
  // Parent folders are created first, so part paths deep under parts/ can be written directly.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  // An ASSERT in a void helper records a fatal failure and returns from this helper only. The
  // calling test goes on.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  // A missing file reads as an empty array, just like an empty file.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ResumeStoreTest : public ::testing::Test {
 protected:
  // temporary is declared before store, so the folder exists when store's initializer reads its
  // path.
  QTemporaryDir temporary;
  ResumeStore store{temporary.path() + QStringLiteral("/resume")};
  const QString id = QStringLiteral("transfer-1");
  const ResumeState state{QStringLiteral("tok"), QStringLiteral("sender"), QStringLiteral("fp"),
                          {QStringLiteral("a/b.txt"), QStringLiteral("c")}};
};

TEST_F(ResumeStoreTest, LayoutUnderTheRoot) {
  EXPECT_EQ(store._resumeDirectory(id), temporary.path() + QStringLiteral("/resume/transfer-1"));
  EXPECT_EQ(store.partPath(id, QStringLiteral("docs/a.txt")),
            temporary.path() + QStringLiteral("/resume/transfer-1/parts/docs/a.txt.part"));
  try {
    // An ID of 129 characters is refused with a FormatError, not mapped to a folder.
    store._resumeDirectory(QString(129, QLatin1Char('a')));
    FAIL() << "a 129-character id has a folder";
  } catch (const FormatError& error) {
    EXPECT_EQ(error.message(), QStringLiteral("The transfer ID is invalid."));
  }
}

// A part file's name is the entry's name and ".part" where that fits the
// file system's 255 bytes; longer names, and folders beyond the limit, get a
// stand-in of their own that every session of the transfer finds again.
TEST_F(ResumeStoreTest, LongNamesGetPartFilesWithinTheLimit) {
  // Each U+5199 is 3 bytes in UTF-8, so the name is 83 × 3 + 4 = 253 bytes. Adding ".part" makes
  // 258, which is over 255.
  const QString cjk = QString(83, QChar(0x5199)) + QStringLiteral(".txt");  // 253 bytes
  // 250 'a' characters plus ".part" make exactly 255 bytes, which still fits, while 251 make 256
  // and do not. The last two paths put an over-long folder ahead of a short name and of the CJK
  // name.
  const QString paths[] = {QString(250, QLatin1Char('a')), QString(251, QLatin1Char('a')), cjk,
                           QString(300, QLatin1Char('b')), QString(300, QLatin1Char('d')) + QStringLiteral("/x"),
                           QString(300, QLatin1Char('d')) + QStringLiteral("/") + cjk};
  QSet<QString> seen;
  for (const QString& path : paths) {
    const QString part = store.partPath(id, path);
    // The same entry must give the same part path on every call, and no two entries may share one.
    EXPECT_EQ(part, store.partPath(id, path));
    EXPECT_FALSE(seen.contains(part)) << path.size();
    seen.insert(part);
    // Only segments below the transfer's folder are checked, since the temporary root lies outside
    // the store's naming.
    const QString below = part.mid(store._resumeDirectory(id).size() + 1);
    for (const QString& segment : below.split(QLatin1Char('/'))) {
      EXPECT_LE(segment.toUtf8().size(), 255) << path.size();
    }
    EXPECT_TRUE(below.endsWith(QStringLiteral(".part")));
    writeFile(part, "held");
    EXPECT_EQ(readFile(part), QByteArray("held")) << path.size();
  }
  // A name that fits keeps its plain form: the entry's path with ".part" added.
  EXPECT_EQ(store.partPath(id, paths[0]), store._resumeDirectory(id) + QStringLiteral("/parts/") + paths[0] +
                                              QStringLiteral(".part"));
}

TEST_F(ResumeStoreTest, SavesCompactStateAndLoadsItBack) {
  // Before any save there is no state, and loading gives nullopt rather than an error.
  EXPECT_EQ(await(store._loadResumeState(id)), std::nullopt);
  await(store._saveResumeState(id, state));
  // The saved text is compact, with keys in this fixed order, and no ".new" file is left after the
  // save.
  EXPECT_EQ(readFile(store.statePath(id)),
            QByteArray(R"({"token":"tok","senderId":"sender","manifestFingerprint":"fp","completedPaths":["a/b.txt","c"]})"));
  EXPECT_FALSE(QFile::exists(store.statePath(id) + QStringLiteral(".new")));
  EXPECT_EQ(await(store._loadResumeState(id)), state);

  ResumeState next = state;
  next.completedPaths.append(QStringLiteral("d"));
  await(store._saveResumeState(id, next));
  EXPECT_EQ(await(store._loadResumeState(id)), next);
}

// Each completed entry's path goes into state.json in place: after every
// one the file holds what a whole rewrite would, and it loads back so. A file
// that no longer ends with its list is not written into.
TEST_F(ResumeStoreTest, CompletedPathsGoInPlace) {
  for (const QStringList& before : {QStringList(), QStringList{QStringLiteral("a/b.txt")}}) {
    ResumeState saved{QStringLiteral("tok"), QStringLiteral("sender"), QStringLiteral("fp"), before};
    await(store._saveResumeState(id, saved));
    // OpenResumeState starts from the saved state, and each path it adds must leave the file byte
    // for byte equal to toJsonText of the larger list.
    OpenResumeState open(store.statePath(id), saved);
    for (const QString& path : {QStringLiteral("x.txt"), QStringLiteral(R"(q"uo\te)"),
                                QStringLiteral("\u00e9t\u00e9/\u6587 \u00f1")}) {
      open.addCompletedPath(path);
      saved.completedPaths.append(path);
      EXPECT_EQ(readFile(store.statePath(id)), saved.toJsonText()) << before.size();
    }
    EXPECT_EQ(await(store._loadResumeState(id)), saved) << before.size();
  }
  // This state has no completedPaths list at its end, so opening it throws, and the file is left
  // exactly as it was.
  writeFile(store.statePath(id), R"({"token":"t","senderId":"s","manifestFingerprint":"f"})");
  EXPECT_THROW(OpenResumeState(store.statePath(id), state), FileSystemError);
  EXPECT_EQ(readFile(store.statePath(id)), QByteArray(R"({"token":"t","senderId":"s","manifestFingerprint":"f"})"));
}

// Each completed entry's item is kept beside the state for a resume, which
// reads them back in the order the entries completed. Here the program
// ended once after an item's line but before its path (the entry then came
// again, published under another name) and once in the middle of a line: the
// later item counts, the cut line spoils nothing after it, and a completed
// path whose item was never written is left out.
TEST_F(ResumeStoreTest, CompletedItemsAreKeptForTheResume) {
  const auto item = [](const QString& path, const QString& location) {
    ReceivedFile file;
    file.name = path.section(QLatin1Char('/'), -1);
    file.location = location;
    file.size = 3;
    file.relativePath = path;
    return file;
  };
  const ReceivedFile a = item(QStringLiteral("album/a.png"), QStringLiteral("/in/album/a.png"));
  const ReceivedFile firstB = item(QStringLiteral("b.txt"), QStringLiteral("/in/b.txt"));
  const ReceivedFile b = item(QStringLiteral("b.txt"), QStringLiteral("/in/b (1).txt"));
  const ReceivedFile c = item(QStringLiteral("c.txt"), QStringLiteral("/in/c.txt"));
  ResumeState saved{QStringLiteral("tok"), QStringLiteral("sender"), QStringLiteral("fp"), {}};
  await(store._saveResumeState(id, saved));
  {
    // Each OpenResumeState is destroyed at the end of its block, before the items file is appended
    // to by hand or read back.
    OpenResumeState open(store.statePath(id), saved);
    open.addCompletedItem(*a.relativePath, a);
  }
  QFile items(store.receivedItemsPath(id));
  ASSERT_TRUE(items.open(QIODevice::Append));
  // The first line holds an item for b.txt whose path never reached the state. The second line is
  // cut off in the middle, as if the program had stopped while writing it.
  items.write(QByteArray::fromStdString(firstB.toJson().dump()) + "\n" + R"({"name":"c.txt","loca)");
  items.close();

  // The state now lists only a's path, matching what the first OpenResumeState added.
  saved.completedPaths = {*a.relativePath};
  {
    OpenResumeState open(store.statePath(id), saved);
    open.addCompletedItem(*b.relativePath, b);
    open.addCompletedItem(*c.relativePath, c);
  }
  const std::optional<ResumeState> loaded = await(store._loadResumeState(id));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->completedPaths, (QStringList{*a.relativePath, *b.relativePath, *c.relativePath}));
  // b is returned with its later location, "b (1).txt", not firstB's. The path "never written" has
  // no item, so it gives nothing.
  EXPECT_EQ(await(store.receivedItems(id, loaded->completedPaths + QStringList{QStringLiteral("never written")})),
            (QList<ReceivedFile>{a, b, c}));
  // Another transfer ID has no items file and gives an empty list.
  EXPECT_TRUE(await(store.receivedItems(QStringLiteral("other"), {*a.relativePath})).isEmpty());
}

TEST_F(ResumeStoreTest, UnreadableStatesAreDeletedWithTheirParts) {
  struct Case {
    const char* text;
    bool loads;
  };
  // Non-string entries in completedPaths are dropped, and a null or missing list is accepted. A
  // missing senderId, a non-string token, a string in place of a list, a non-object or cut-off
  // text makes the state unreadable.
  const Case cases[] = {
      {R"({"token":"t","senderId":"s","manifestFingerprint":"f","completedPaths":[7,"p"]})", true},
      {R"({"token":"t","senderId":"s","manifestFingerprint":"f","completedPaths":null})", true},
      {R"({"token":"t","senderId":"s","manifestFingerprint":"f"})", true},
      {R"({"token":"t","manifestFingerprint":"f","completedPaths":[]})", false},
      {R"({"token":1,"senderId":"s","manifestFingerprint":"f"})", false},
      {R"({"token":"t","senderId":"s","manifestFingerprint":"f","completedPaths":"p"})", false},
      {R"(["token"])", false},
      {"{\"token\":", false},
  };
  for (const Case& c : cases) {
    writeFile(store.statePath(id), c.text);
    // The part is rewritten for every case, so each case shows on its own whether a failed load
    // deleted it.
    writeFile(store.partPath(id, QStringLiteral("x")), "part");
    const auto loaded = await(store._loadResumeState(id));
    EXPECT_EQ(loaded.has_value(), c.loads) << c.text;
    EXPECT_EQ(QFile::exists(store.partPath(id, QStringLiteral("x"))), c.loads) << c.text;
    // In the case with [7,"p"], the 7 is dropped and "p" is kept.
    if (loaded && std::string(c.text).find("[7,") != std::string::npos) {
      EXPECT_EQ(loaded->completedPaths, QStringList{QStringLiteral("p")});
    }
  }
}

TEST_F(ResumeStoreTest, ALeftoverNewFileIsNeverRead) {
  // Only a ".new" file exists, and loading does not take it as the state.
  writeFile(store.statePath(id) + QStringLiteral(".new"), state.toJsonText());
  EXPECT_EQ(await(store._loadResumeState(id)), std::nullopt);
}

TEST_F(ResumeStoreTest, DeleteRemovesTheFolder) {
  await(store._saveResumeState(id, state));
  writeFile(store.partPath(id, QStringLiteral("a/b")), "12");
  await(store._deleteResumeState(id));
  EXPECT_FALSE(QDir(store._resumeDirectory(id)).exists());
  // A second delete finds no folder and must not fail.
  await(store._deleteResumeState(id));  // nothing left: no failure
}

TEST_F(ResumeStoreTest, GrantedOffsets) {
  const QList<ManifestEntry> entries{
      {QStringLiteral("done"), QStringLiteral("done"), 50, ShareEntryKind::file},
      {QStringLiteral("dir"), QStringLiteral("dir"), 0, ShareEntryKind::directory},
      {QStringLiteral("dir/half"), QStringLiteral("half"), 10, ShareEntryKind::file},
      {QStringLiteral("long"), QStringLiteral("long"), 10, ShareEntryKind::file},
      {QStringLiteral("none"), QStringLiteral("none"), 10, ShareEntryKind::text},
  };
  ResumeState saved = state;
  saved.completedPaths = {QStringLiteral("done")};
  // The partly received file gets its part size, 4. The "long" part holds 12 bytes for an entry of
  // 10, so it grants 0 and is deleted.
  writeFile(store.partPath(id, QStringLiteral("dir/half")), "1234");
  writeFile(store.partPath(id, QStringLiteral("long")), QByteArray(12, 'x'));
  // The completed entry grants its full size of 50. The folder and the text entry, which has no
  // part, grant 0.
  EXPECT_EQ(store.grantedOffsets(id, entries, saved), (QList<qint64>{50, 0, 4, 0, 0}));
  EXPECT_FALSE(QFile::exists(store.partPath(id, QStringLiteral("long"))));
}

TEST(ResumeTokens, AreUnpaddedBase64UrlOf32RandomBytes) {
  const QString first = ResumeStore::_randomToken();
  // 32 bytes are 256 bits, and at 6 bits per character that needs 43 characters when there is no
  // padding. The second call must give a different token.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{43}$")).match(first).hasMatch()) << first.toStdString();
  EXPECT_NE(ResumeStore::_randomToken(), first);
}

TEST(ManifestFingerprints, HashTheCompactManifestText) {
  const QList<ManifestEntry> entries{{QStringLiteral("a/b"), QStringLiteral("b"), 1, ShareEntryKind::file}};
  // The fingerprint is sha256Bytes of the compact manifest text, with the purpose first and then
  // the entries in order.
  EXPECT_EQ(ResumeStore::_manifestFingerprint(entries, TransferPurpose::standard),
            sha256::sha256Bytes(R"({"purpose":"standard","entries":[{"path":"a/b","name":"b","size":1,"kind":"file"}]})"));
  QList<ManifestEntry> resized = entries;
  resized[0].size = 2;
  EXPECT_NE(ResumeStore::_manifestFingerprint(resized, TransferPurpose::standard),
            ResumeStore::_manifestFingerprint(entries, TransferPurpose::standard));
  // A change to one entry's size or to the purpose changes the fingerprint.
  EXPECT_NE(ResumeStore::_manifestFingerprint(entries, TransferPurpose::automaticScreenshot),
            ResumeStore::_manifestFingerprint(entries, TransferPurpose::standard));
}

TEST(ReplaceFile, ReplacesWholeOrLeavesTheOldFile) {
  QTemporaryDir temporary;
  const QString path = temporary.filePath(QStringLiteral("state.json"));
  replace_file::replaceFileContents(path, "old");
  replace_file::replaceFileContents(path, "new content");
  EXPECT_EQ(readFile(path), QByteArray("new content"));
  // A successful replace leaves no ".new" file beside the result.
  EXPECT_FALSE(QFile::exists(path + QStringLiteral(".new")));

  // The new file cannot be written: the stored one stays as it was.
  ASSERT_TRUE(QDir().mkpath(path + QStringLiteral(".new")));
  // The ".new" path is a folder here, so the new content cannot be written there. The call throws
  // and the stored file keeps its content.
  EXPECT_THROW(replace_file::replaceFileContents(path, "lost"), FileSystemError);
  EXPECT_EQ(readFile(path), QByteArray("new content"));
}

}  // namespace
