// The pickers, drops, command-line shares and shares through the channel.
#include <unistd.h>

#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include "tests/channel/handler_fixture.h"
#include "tests/support/temporary_home.h"

namespace {

using embedding::Value;
using embedding::ValueList;
using embedding::ValueMap;
using platform_channel::kFilesDropped;
using platform_channel::kSharedEntries;
using test_support::WriteTestFile;

// A file entry as picker answers and plain-file events carry it: name, path and size only, with
// size 0 for entries that are not measured.
ValueMap PlainFile(const QString& path, const QString& name, std::int64_t size = 0) {
  return {{"name", name.toStdString()}, {"path", path.toStdString()}, {"size", size}};
}
// A folder entry has a kind, a relativePath equal to its own name and size zero; the files found
// inside it follow it in the same list.
ValueMap FolderMap(const QString& path, const QString& name) {
  return {{"kind", "directory"}, {"name", name.toStdString()}, {"path", path.toStdString()},
          {"relativePath", name.toStdString()}, {"size", std::int64_t{0}}};
}

// Each test starts with two loose files and one folder holding one file, all under a temporary
// root. photos and photo are the two entries a walk of that folder yields.
class EntryRequests : public test_support::HandlerFixture {
 protected:
  void SetUp() override {
    HandlerFixture::SetUp();
    ASSERT_TRUE(WriteTestFile(At("one.txt"), "1"));
    ASSERT_TRUE(WriteTestFile(At("two.txt"), "22"));
    ASSERT_TRUE(WriteTestFile(At("Photos/a.jpg"), "abc"));
  }
  QString At(const QString& relative) const { return root.path() + "/" + relative; }

  // Wraps the URLs in a drop event and checks that the handler accepts it, even when nothing in
  // the drop is usable.
  void Drop(const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    handler->HandleDroppedFiles(&drop);
    EXPECT_TRUE(drop.isAccepted());
  }

  QTemporaryDir root;
  const ValueMap photos = FolderMap(At("Photos"), "Photos");
  const ValueMap photo{{"kind", "file"}, {"name", "a.jpg"}, {"path", At("Photos/a.jpg").toStdString()},
                       {"relativePath", "Photos/a.jpg"}, {"size", std::int64_t{3}}};
};

// Picked files are answered with size 0 even though they hold bytes. The dialog is shown once,
// owned by the window, in file mode.
TEST_F(EntryRequests, PickFilesAnswersTheChosenFilesUnmeasured) {
  fakes.fileDialog->choice = QStringList{At("one.txt"), At("two.txt")};
  const auto response = Call("pickFiles");
  ASSERT_TRUE(response.isSuccess());
  EXPECT_EQ(response.value, (ValueList{PlainFile(At("one.txt"), "one.txt"), PlainFile(At("two.txt"), "two.txt")}));
  ASSERT_EQ(fakes.fileDialog->shown.size(), 1u);
  EXPECT_EQ(fakes.fileDialog->shown[0].title, "Choose files to send");
  EXPECT_FALSE(fakes.fileDialog->shown[0].folder);
  EXPECT_EQ(fakes.fileDialog->shown[0].owner, &window);
}

// An empty choice stands for a cancelled dialog; both pickers then answer an empty list rather
// than an error.
TEST_F(EntryRequests, ACancelledPickerAnswersAnEmptyList) {
  for (const char* method : {"pickFiles", "pickFolder"}) {
    fakes.fileDialog->choice = QStringList();
    const auto response = Call(method);
    EXPECT_TRUE(response.isSuccess()) << method;
    EXPECT_EQ(response.value, Value(ValueList{})) << method;
  }
}

TEST_F(EntryRequests, PickFolderAnswersTheFolderAndItsWalk) {
  fakes.fileDialog->choice = QStringList{At("Photos")};
  const auto response = Call("pickFolder");
  ASSERT_TRUE(response.isSuccess());
  EXPECT_EQ(response.value, (ValueList{photos, photo}));
  ASSERT_EQ(fakes.fileDialog->shown.size(), 1u);
  EXPECT_EQ(fakes.fileDialog->shown[0].title, "Choose a folder to send");
  EXPECT_TRUE(fakes.fileDialog->shown[0].folder);
}

TEST_F(EntryRequests, OtherRequestsAreAnsweredWhileAPickerIsOpen) {
  // With no choice set, the fake leaves the dialog pending, so another request can be answered
  // before the test completes the picker through pending.
  fakes.fileDialog->choice.reset();
  std::optional<embedding::MethodResponse> picked;
  app.invokeMethod("pickFiles", Value(), [&](const embedding::MethodResponse& r) { picked = r; });
  ASSERT_TRUE(embedding::testing::runUntil([&] { return fakes.fileDialog->pending != nullptr; }));
  EXPECT_TRUE(Call("appVersion").isSuccess());
  EXPECT_FALSE(picked.has_value());
  fakes.fileDialog->pending(QStringList{At("one.txt")});
  ASSERT_TRUE(embedding::testing::runUntil([&] { return picked.has_value(); }));
  EXPECT_EQ(picked->value, Value(ValueList{PlainFile(At("one.txt"), "one.txt")}));
}

// Only existing local entries are used; the web URL and the missing path are left out. The two
// files go in one event, and the folder's walk follows in a second event, whatever their order in
// the drop.
TEST_F(EntryRequests, ADropSendsItsFilesThenItsFolders) {
  Drop({QUrl::fromLocalFile(At("one.txt")), QUrl::fromLocalFile(At("Photos") + "/"),
        QUrl("https://example.org/x.txt"), QUrl::fromLocalFile(At("missing")), QUrl::fromLocalFile(At("two.txt"))});
  const auto dropped = Events(kFilesDropped, 2);
  ASSERT_EQ(dropped.size(), 2u);
  EXPECT_EQ(dropped[0], Value(ValueList{PlainFile(At("one.txt"), "one.txt"), PlainFile(At("two.txt"), "two.txt")}));
  EXPECT_EQ(dropped[1], Value(ValueList{photos, photo}));
}

TEST_F(EntryRequests, ADropOfFoldersOnlySendsOneEvent) {
  Drop({QUrl::fromLocalFile(At("Photos"))});
  EXPECT_EQ(Events(kFilesDropped, 1), std::vector<Value>{Value(ValueList{photos, photo})});

  // A drop with nothing usable sends no event; the 100 ms wait gives a wrongly sent event time to
  // arrive.
  events.clear();
  Drop({QUrl("https://example.org/"), QUrl::fromLocalFile(At("missing"))});
  embedding::testing::runFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(Events(kFilesDropped, 0).empty()) << "nothing usable: nothing sent";
}

TEST_F(EntryRequests, TheCommandLineSharesExistingPathsAfterTheStartupOption) {
  // The startup option is skipped and the file after it is shared.
  handler->DeliverCommandLineShares({"Kestrovane", "--startup", QFile::encodeName(At("one.txt"))});
  EXPECT_EQ(Events(kSharedEntries, 1), std::vector<Value>{Value(ValueList{PlainFile(At("one.txt"), "one.txt")})});

  events.clear();
  // Files and folders are sent as separate events, files first, as with a drop.
  handler->DeliverCommandLineShares({"Kestrovane", QFile::encodeName(At("Photos")), QFile::encodeName(At("two.txt"))});
  EXPECT_EQ(Events(kSharedEntries, 2), (std::vector<Value>{Value(ValueList{PlainFile(At("two.txt"), "two.txt")}),
                                                           Value(ValueList{photos, photo})}));
}

TEST_F(EntryRequests, AShareOfAFileAndALongTextIsOneEvent) {
  SharedContent content;
  content.files = {At("two.txt")};
  // Text longer than 32767 units is cut to 32767 and sent as a text entry after the files, in the
  // same event. Shared files are measured, so two.txt has size 2 here.
  content.text = QString(40000, QChar('t'));
  handler->DeliverSharedContent(content);
  const auto shared = Events(kSharedEntries, 1);
  ASSERT_EQ(shared.size(), 1u);
  const ValueMap text{{"kind", "text"}, {"name", "Shared text"}, {"path", ""}, {"size", std::int64_t{32767}},
                      {"text", std::string(32767, 't')}};
  EXPECT_EQ(shared[0], Value(ValueList{PlainFile(At("two.txt"), "two.txt", 2), text}));
  EXPECT_EQ(content.files.size(), 1u) << "the content is read, not changed";

  events.clear();
  // Empty content, and content naming only a missing file, produce no event.
  handler->DeliverSharedContent(SharedContent{});
  SharedContent missing;
  missing.files = {At("missing")};
  handler->DeliverSharedContent(missing);
  embedding::testing::runFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(Events(kSharedEntries, 0).empty()) << "an empty list is not sent";
}

// The dropped folder's walk can finish after the share is delivered, yet the dropped event still
// arrives first.
TEST_F(EntryRequests, EventsKeepTheirOrderWhileAWalkRuns) {
  Drop({QUrl::fromLocalFile(At("Photos"))});
  SharedContent content;
  content.text = QStringLiteral("after");
  handler->DeliverSharedContent(content);
  ASSERT_TRUE(embedding::testing::runUntil([&] { return events.size() >= 2; }));
  EXPECT_EQ(events[0].method, kFilesDropped);
  EXPECT_EQ(events[1].method, kSharedEntries);
}

}  // namespace
