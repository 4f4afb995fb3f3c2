// The Files section on the real controller: its heading and buttons, one row
// per received item with what a tap and a right click do, both row layouts,
// and clearing after the confirmation.
#include <algorithm>

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QQuickItem>

#include "controllers/kestrovane_controller.h"
#include "embedding/platform_channel.h"
#include "screens/selection/nearby_screen.h"
#include "tests/controllers/support/controller_fixture.h"
#include "tests/screens/support/screen_rig.h"
#include "tests/screens/support/screen_states.h"
#include "tests/screens/support/section_setup.h"
#include "tests/support/fake_platform_host.h"

namespace {

using namespace screen_testing;
namespace channel = platform_channel;

// The row's objectName is this prefix followed by the item's location, so two items with different
// locations get different keys.
QString rowKey(const ReceivedFile& item) { return "open-received-file-" + item.location; }

// The location the host was last asked about by `method`, or "".
QString locationAsked(ScreenRig& rig, const char* method) {
  // lastArguments gives null when the host was never asked by that method, and the function then
  // returns an empty string.
  const embedding::Value* arguments = rig.fixture().lastArguments(method);
  if (!arguments) return {};
  return controller_testing::textOf(&arguments->get<embedding::ValueMap>()->at("location"));
}

// The order matters: main screen, then the section, then settling, so rows are laid out before
// tests look them up.
void startOnFiles(ScreenRig& rig) {
  rig.startOnMainScreen();
  showSection(rig, "files");
  rig.settle();
}

TEST(FilesSection, WithoutItemsOnlyTheFolderButtonAndTheEmptyState) {
  ScreenRig rig;
  seed(rig, {makeRecord(rig, {.id = "sent"}),
             makeRecord(rig, {.id = "cleared", .direction = TransferDirection::received})});
  startOnFiles(rig);
  EXPECT_TRUE(rig.showing("received-files-empty-state"));
  const QStringList texts = textsIn(rig.find("received-files-empty-state"));
  EXPECT_TRUE(texts.contains("No received items"));
  EXPECT_TRUE(texts.contains("Files, folders and clipboard text received from another device will appear here."));
  EXPECT_FALSE(rig.showing("clear-received-items"));
  EXPECT_FALSE(rig.showing("qa-received-files-count"));
  EXPECT_FALSE(rig.showing("received-files-list"));
  EXPECT_EQ(rig.find("received-files-location")->property("text").toString(), "Files received from your devices");

  ASSERT_TRUE(rig.showing("open-receive-folder"));
  EXPECT_EQ(rig.find("open-receive-folder")->property("tooltip").toString(), "Open folder");
  rig.click("open-receive-folder");
  // The test waits for the host call instead of checking at once. Requiring exactly 1 also catches
  // a doubled request.
  ASSERT_TRUE(rig.waitFor([&] { return rig.fixture().count(channel::kOpenReceiveFolder) == 1; }));
}

// A text is copied on a tap and has no folder to show; a file opens on a
// tap and is shown in its folder on a right click.
TEST(FilesSection, ATapOpensOrCopiesAndARightClickRevealsOnlyFiles) {
  ScreenRig rig;
  const ReceivedFile text = receivedText("t", "see you at six");
  seed(rig, {makeRecord(rig, {.id = "t", .direction = TransferDirection::received, .receivedFiles = {text}})});
  startOnFiles(rig);
  EXPECT_EQ(rig.find("qa-received-files-count")->property("text").toString(), "1 item");
  // "see you at six" is 14 characters, hence 14 B.
  EXPECT_TRUE(textsIn(rig.find(rowKey(text))).contains("Clipboard text · 14 B"));

  // A right click neither reveals nor copies.
  rig.rightClick(rowKey(text));
  // The predicate is never true, so this only runs the event loop for 100 ms. Anything the right
  // click set off has time to reach the host before the counts are read.
  rig.waitFor([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(rig.fixture().count(channel::kRevealReceivedFile), 0);
  EXPECT_EQ(rig.fixture().count(channel::kWriteClipboardText), 0);
  // The right click on a text must not raise an error either.
  EXPECT_FALSE(rig.controller().errorMessage());
  rig.click(rowKey(text));
  ASSERT_TRUE(rig.waitFor([&] { return rig.fixture().count(channel::kWriteClipboardText) == 1; }));
  EXPECT_EQ(rig.fixture().count(channel::kOpenReceivedFile), 0);
}

TEST(FilesSection, FileRowsOpenAndReveal) {
  ScreenRig rig;
  const ReceivedFile file = receivedFile(rig, "plan.pdf", 3000);
  seed(rig, {makeRecord(rig, {.id = "f", .direction = TransferDirection::received, .receivedFiles = {file}})});
  startOnFiles(rig);
  // 3000 / 1024 = 2.93, shown as "2.9 KB".
  EXPECT_TRUE(textsIn(rig.find(rowKey(file))).contains("2.9 KB"));
  rig.click(rowKey(file));
  ASSERT_TRUE(rig.waitFor([&] { return rig.fixture().count(channel::kOpenReceivedFile) == 1; }));
  EXPECT_EQ(locationAsked(rig, channel::kOpenReceivedFile), file.location);
  rig.rightClick(rowKey(file));
  ASSERT_TRUE(rig.waitFor([&] { return rig.fixture().count(channel::kRevealReceivedFile) == 1; }));
  EXPECT_EQ(locationAsked(rig, channel::kRevealReceivedFile), file.location);
  EXPECT_EQ(rig.fixture().count(channel::kOpenReceivedFile), 1);  // the right click opened nothing
}

// Newest transfer first, the items of one transfer in their order, each
// with its transfer's date; sent records add nothing.
TEST(FilesSection, OneRowPerItemNewestTransferFirst) {
  ScreenRig rig;
  const ReceivedFile a = receivedFile(rig, "a.txt", 1);
  const ReceivedFile b = receivedFile(rig, "b.txt", 2);
  const ReceivedFile c = receivedFile(rig, "c.txt", 3);
  const ReceivedFile older = receivedFile(rig, "older.txt", 4);
  // Three records are seeded: a received one 120 s ago with three items, a sent one 200 s ago, and
  // a received one three days ago with one item. The expected count is 3 + 1 = 4.
  seed(rig, {makeRecord(rig, {.id = "three", .direction = TransferDirection::received, .startedSecondsAgo = 120,
                              .receivedFiles = {a, b, c}}),
             makeRecord(rig, {.id = "sent", .startedSecondsAgo = 200}),
             makeRecord(rig, {.id = "older", .direction = TransferDirection::received,
                              .startedSecondsAgo = 3 * 24 * 3600, .receivedFiles = {older}})});
  startOnFiles(rig);
  EXPECT_EQ(rig.find("qa-received-files-count")->property("text").toString(), "4 items");
  QStringList rows;
  QStringList dates;
  // The list's rows (all of them files), from the top.
  QQuickItem* list = rig.find("received-files-list");
  QList<QQuickItem*> items;
  // Only a child whose isText is exactly false is taken as a row, and the walk does not go into
  // it. Containers without the property give an invalid QVariant, which does not equal false, so
  // the walk descends into them.
  const std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
    for (QQuickItem* child : item->childItems()) {
      if (child->property("isText") == QVariant(false)) {
        items.append(child);
      } else {
        collect(child);
      }
    }
  };
  collect(list);
  // Child order need not match screen order, so rows are sorted by their top edge mapped into the
  // list's coordinates.
  const auto top = [list](QQuickItem* item) { return item->mapToItem(list, QPointF(0, 0)).y(); };
  std::sort(items.begin(), items.end(), [&](QQuickItem* a, QQuickItem* b) { return top(a) < top(b); });
  for (QQuickItem* item : items) {
    rows.append(item->objectName());
    dates.append(descendant(item, "objectName", "qa-received-file-relative-date")->property("text").toString());
  }
  EXPECT_EQ(rows, QStringList({rowKey(a), rowKey(b), rowKey(c), rowKey(older)}));
  const QDateTime now = rig.controller().currentTime();
  // All three items of the newer transfer share that transfer's start, 120 s ago, and so show the
  // same date.
  const QString today = NearbyFunctions::formatRelativeTransferDate(now.addSecs(-120), now);
  EXPECT_EQ(dates, QStringList({today, today, today,
                                NearbyFunctions::formatRelativeTransferDate(now.addSecs(-3 * 24 * 3600), now)}));
}

// Below 480 the absolute date wraps under the size; from 480 the relative
// date stands at the right.
TEST(FilesSection, RowsAt480AndMoreTakeTheWideLayout) {
  for (const int rowWidth : {479, 480}) {
    SCOPED_TRACE(rowWidth);
    ScreenRig rig(QSize(rowWidth + 36, 844));  // the compact page's margins
    const ReceivedFile file = receivedFile(rig, "plan.pdf", 3000);
    seed(rig, {makeRecord(rig, {.id = "f", .direction = TransferDirection::received, .startedSecondsAgo = 60,
                                .receivedFiles = {file}})});
    startOnFiles(rig);
    QQuickItem* row = rig.find(rowKey(file));
    // This first confirms the 36 px of margins left the row exactly the tested width, before its
    // layout is judged.
    ASSERT_EQ(row->width(), rowWidth);
    const QDateTime started = rig.controller().history().first().startedAt.toDateTime();
    const QStringList texts = textsIn(row);
    // Exactly one of the two date forms must appear: the absolute date below 480 and the relative
    // date from 480.
    EXPECT_EQ(texts.contains(nearby_screen::formatTransferDate(started)), rowWidth < 480);
    EXPECT_EQ(texts.contains(NearbyFunctions::formatRelativeTransferDate(started, rig.controller().currentTime())),
              rowWidth >= 480);
  }
}

TEST(FilesSection, ClearingAsksWithTheCountAndTheFolder) {
  ScreenRig rig;
  const ReceivedFile a = receivedFile(rig, "a.txt", 1);
  const ReceivedFile b = receivedFile(rig, "b.txt", 2);
  seed(rig, {makeRecord(rig, {.id = "two", .direction = TransferDirection::received, .receivedFiles = {a, b}})});
  startOnFiles(rig);

  openAndCancelConfirmation(rig, "clear-received-items", "cancel-clear-received-items", "confirm-clear-received-items",
                            "Clear received list?",
                            "This removes 2 items from this list. Files saved in Downloads / Kestrovane will not be "
                            "deleted.");
  // After cancelling, the row is still shown and the record still holds both items.
  EXPECT_TRUE(rig.showing(rowKey(a)));
  EXPECT_EQ(rig.controller().history().first().receivedFiles.size(), 2);

  rig.click("clear-received-items");
  rig.settle();
  // The card, padding included, is at most 400 wide.
  QQuickItem* card = rig.find("qa-dialog-message");
  while (card && !QByteArray(card->metaObject()->className()).startsWith("QQuickPopupItem")) card = card->parentItem();
  ASSERT_NE(card, nullptr);
  EXPECT_LE(card->width(), 400);
  EXPECT_GE(card->width(), 380);
  rig.click("confirm-clear-received-items");
  // The wait is on the only record's items emptying.
  ASSERT_TRUE(rig.waitFor([&] { return rig.controller().history().first().receivedFiles.isEmpty(); }));
  // A frame is waited so the view shows the emptied list before the empty state is checked.
  rig.waitForFrame();
  EXPECT_TRUE(rig.showing("received-files-empty-state"));
  EXPECT_TRUE(QFileInfo::exists(a.location));  // nothing is deleted from disk
}

}  // namespace
