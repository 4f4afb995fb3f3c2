// The Activity section on the real controller: its heading and count, the
// filter and its menu, the rows of running, queued, paused and failed
// transfers with the buttons that reach the controller, the leading
// elements of finished rows, both row layouts, and clearing.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QQuickItem>

#include "controllers/kestrovane_controller.h"
#include "embedding/platform_channel.h"
#include "screens/selection/nearby_screen.h"
#include "services/transfer/incoming_transfer_session.h"
#include "tests/controllers/support/controller_fixture.h"
#include "tests/screens/support/screen_rig.h"
#include "tests/screens/support/screen_states.h"
#include "tests/screens/support/section_setup.h"
#include "tests/support/fake_platform_host.h"
#include "tests/support/transfer_peer.h"

namespace {

using namespace screen_testing;
using test_support::TransferPeer;

// Seconds in one day, 86400. A record started 3 * kDay seconds back falls outside today, while one
// started 60 seconds back falls inside it.
constexpr qint64 kDay = 24 * 3600;

// The filter button's label is the first shown text inside it. QStringList::value gives an empty
// string when none shows, so a comparison fails instead of reading past the list.
QString filterLabel(ScreenRig& rig) { return textsIn(rig.find("history-filter")).value(0); }

// The menu counts as open only while its item is shown, so a menu that has closed but still exists
// reads as closed.
bool menuOpen(ScreenRig& rig) { return rig.showing("history-filter-menu"); }

// The menu lays its items out with the frame that shows it.
void openMenu(ScreenRig& rig) {
  rig.click("history-filter");
  rig.waitForFrame();
}

// Picks an option by the suffix after "history-filter-option-", such as "received", "failed" or
// "all". It then checks that the menu is closed once the next frame has come.
void chooseFilter(ScreenRig& rig, const QString& filter) {
  openMenu(rig);
  ASSERT_TRUE(menuOpen(rig));
  rig.click("history-filter-option-" + filter);
  rig.waitForFrame();
  ASSERT_FALSE(menuOpen(rig));
}

// The record id passed to makeRecord is the suffix of its row's objectName, so rowTexts(rig,
// "queued") reads the row of the record with id "queued".
QStringList rowTexts(ScreenRig& rig, const QString& id) { return textsIn(rig.find("qa-history-row-" + id)); }

// The receiver on loopback as the controller's queue stores it.
NearbyPeer receiverPeer(const TransferPeer& receiver) {
  // The id and name are overwritten so the queued transfers go to a peer named "Receiver". That
  // matches the peerName the tests give their records, and the rows read "to Receiver".
  NearbyPeer peer = receiver.asNearbyPeer(6);
  peer.id = "receiver";
  peer.name = "Receiver";
  return peer;
}

// With no records, only the heading and the empty state show. The count, the filter, the clear
// button, the list and the filter's empty state are all absent.
TEST(ActivitySection, AnEmptyHistoryShowsTheHeadingAndTheEmptyStateOnly) {
  ScreenRig rig;
  rig.startOnMainScreen();
  showSection(rig, "activity");
  EXPECT_TRUE(rig.showing("activity-empty-state"));
  EXPECT_TRUE(textsIn(rig.find("activity-empty-state")).contains("No transfer activity"));
  EXPECT_TRUE(textsIn(rig.find("activity-empty-state")).contains("Your sent and received transfers will appear here."));
  for (const char* absent : {"history-clear-shell", "history-filter-shell", "qa-activity-count", "qa-activity-list",
                             "qa-activity-filter-empty-state"}) {
    EXPECT_FALSE(rig.showing(absent)) << absent;
  }
}

// Today's transfers when there are any, else all; beside the title when
// wide, ahead of the subtitle when compact.
TEST(ActivitySection, TheCountReadsTodayOrTotalInItsPlace) {
  // Each case gives the window, the number of records started a minute ago, the number started
  // three days ago, and the count text expected. With 3 recent and 2 older records it reads "3
  // today"; with 0 recent and 5 older it reads "5 total".
  struct Case {
    QSize window;
    int today;
    int older;
    const char* text;
  };
  for (const Case& c : {Case{wideWindow, 3, 2, "3 today"}, Case{narrowWindow, 0, 5, "5 total"}}) {
    SCOPED_TRACE(c.text);
    ScreenRig rig(c.window);
    QList<TransferRecord> history;
    for (int i = 0; i < c.today + c.older; ++i) {
      // Records with the first c.today indexes start 60 seconds back and the rest start 3 * kDay
      // back. For the wide case, ids 0 to 2 are today's and ids 3 and 4 are older.
      history.append(makeRecord(rig, {.id = QString::number(i), .startedSecondsAgo = i < c.today ? 60 : 3 * kDay}));
    }
    seed(rig, history);
    rig.startOnMainScreen();
    showSection(rig, "activity");
    QQuickItem* count = rig.find("qa-activity-count");
    ASSERT_TRUE(count && rig.showing(count));
    EXPECT_EQ(count->property("text").toString(), c.text);
    QQuickItem* title = rig.find("qa-page-heading-title");
    // Maps the count's vertical midpoint into the title's coordinates. The count is beside the
    // title only if that y lies between 0 and the title's height; in the compact layout it sits
    // below, so y exceeds the height.
    const qreal countCentre = count->mapToItem(title, QPointF(0, count->height() / 2)).y();
    const bool besideTitle = countCentre > 0 && countCentre < title->height();
    EXPECT_EQ(besideTitle, c.window == wideWindow);
    // Unlike the empty history, any record brings in both the clear button and the filter.
    EXPECT_TRUE(rig.showing("history-clear-shell"));
    EXPECT_TRUE(rig.showing("history-filter-shell"));
  }
}

// The three records are one sent, one received and one failed, so each filter shown here hides a
// different subset of the three rows.
TEST(ActivitySection, TheFilterKeepsItsChoiceAcrossNotificationsAndResetsWhenShownAgain) {
  ScreenRig rig;
  seed(rig, {makeRecord(rig, {.id = "sent"}),
             makeRecord(rig, {.id = "in", .direction = TransferDirection::received}),
             makeRecord(rig, {.id = "broken", .state = TransferState::failed})});
  rig.startOnMainScreen();
  showSection(rig, "activity");
  EXPECT_EQ(filterLabel(rig), "All transfers");
  for (const char* id : {"sent", "in", "broken"}) EXPECT_TRUE(rig.showing(QString("qa-history-row-") + id)) << id;

  openMenu(rig);
  ASSERT_TRUE(menuOpen(rig));
  // Before anything is chosen, "all" is the marked option, and the menu opens exactly as wide as
  // the filter's shell.
  EXPECT_TRUE(rig.find("history-filter-option-all")->property("chosen").toBool());
  EXPECT_EQ(rig.find("history-filter-menu")->width(), rig.find("history-filter-shell")->width());
  rig.click("history-filter-option-received");
  rig.waitForFrame();
  EXPECT_FALSE(menuOpen(rig));
  EXPECT_EQ(filterLabel(rig), "Received");
  EXPECT_TRUE(rig.showing("qa-history-row-in"));
  EXPECT_FALSE(rig.showing("qa-history-row-sent"));
  EXPECT_FALSE(rig.showing("qa-history-row-broken"));

  // Keeps the shown section's item. If the same item is still shown after three notifications, the
  // section was not rebuilt, and the chosen filter survives in it.
  QQuickItem* section = shownSection(rig);
  for (int i = 0; i < 3; ++i) rig.notify();
  rig.waitForFrame();
  EXPECT_EQ(shownSection(rig), section);
  EXPECT_EQ(filterLabel(rig), "Received");

  chooseFilter(rig, "failed");
  EXPECT_TRUE(rig.showing("qa-history-row-broken"));
  EXPECT_FALSE(rig.showing("qa-history-row-in"));

  // Leaving for another section and coming back resets the filter to "All transfers" and shows
  // every row again.
  showSection(rig, "files");
  showSection(rig, "activity");
  EXPECT_EQ(filterLabel(rig), "All transfers");
  EXPECT_TRUE(rig.showing("qa-history-row-sent"));
}

// An open menu takes the next tap outside it: the tap closes the menu and
// reaches nothing beneath, the filter button, the clear button and the
// sidebar included.
TEST(ActivitySection, TheMenuClosesOnATapOutsideThatReachesNothingElse) {
  ScreenRig rig;
  seed(rig, {makeRecord(rig, {.id = "sent"})});
  rig.startOnMainScreen();
  showSection(rig, "activity");
  // The outside targets are the filter button itself, the clear button and the sidebar's Files
  // entry. Each would normally act: reopen the menu, ask to clear, or change section.
  for (const char* outside : {"history-filter", "history-clear-shell", "qa-sidebar-files"}) {
    SCOPED_TRACE(outside);
    openMenu(rig);
    ASSERT_TRUE(menuOpen(rig));
    rig.click(outside);
    rig.waitForFrame();
    // The tap only closed the menu. No clear confirmation opened, and the section is still
    // activity, so the sidebar tap did not switch it.
    EXPECT_FALSE(menuOpen(rig));
    EXPECT_FALSE(rig.showing("confirm-clear-history"));
    EXPECT_EQ(rig.mainScreen()->property("section").toString(), "activity");
  }
  // Closed, the button opens it again.
  rig.click("history-filter");
  EXPECT_TRUE(menuOpen(rig));
}

// A single sent record leaves the failed filter with nothing, which replaces the list with the
// filter's own empty state.
TEST(ActivitySection, AFilterWithNothingToShowSaysSo) {
  ScreenRig rig;
  seed(rig, {makeRecord(rig, {.id = "sent"})});
  rig.startOnMainScreen();
  showSection(rig, "activity");
  EXPECT_FALSE(rig.showing("qa-activity-filter-empty-state"));
  chooseFilter(rig, "failed");
  ASSERT_TRUE(rig.showing("qa-activity-filter-empty-state"));
  const QStringList texts = textsIn(rig.find("qa-activity-filter-empty-state"));
  EXPECT_TRUE(texts.contains("No transfers in this filter"));
  EXPECT_TRUE(texts.contains("Choose another filter to view transfers."));
  EXPECT_FALSE(rig.showing("qa-activity-list"));
}

// Four transfers to one receiver: one runs (the receiver holds its offer),
// one waits behind it, one is paused and one failed. Resume and Retry put
// theirs back in the queue; every waiting row can be cancelled as the
// running one can, whose cancel reaches the engine.
TEST(ActivitySection, RunningQueuedPausedAndFailedRowsAndTheirButtons) {
  TransferPeer receiver(QStringLiteral("Receiver"));
  // This answer never accepts or declines, so the receiver holds the first offer and that transfer
  // stays running while every other entry waits.
  receiver.answer = [](IncomingTransferSession&) {};
  receiver.listen();
  const NearbyPeer to = receiverPeer(receiver);
  ScreenRig rig;
  const QList<ShareFile> entries = {
      test_support::fileEntry(test_support::makeFile(rig.fixture().folder.filePath("a.bin"), 2048))};
  // Running and queued are both in the waiting state, with nothing else between them told apart
  // here. Paused differs only by its error text and its queue status.
  const TransferRecord running = makeRecord(rig, {.id = "running", .state = TransferState::waiting, .peerName = "Receiver"});
  const TransferRecord queued = makeRecord(rig, {.id = "queued", .state = TransferState::waiting, .peerName = "Receiver"});
  const TransferRecord paused = makeRecord(
      rig, {.id = "paused", .state = TransferState::waiting, .peerName = "Receiver", .error = "Transfer paused."});
  const TransferRecord failed = makeRecord(
      rig, {.id = "failed", .state = TransferState::failed, .peerName = "Receiver", .error = "The connection was lost."});
  // History lists queued before running, but the queue lists running first, and the test expects
  // the active row to carry the running entry's id.
  seed(rig, {queued, running, paused, failed},
       {queueEntry(running, QueuedTransferStatus::pending, to, entries),
        queueEntry(queued, QueuedTransferStatus::pending, to, entries),
        queueEntry(paused, QueuedTransferStatus::paused, to, entries),
        queueEntry(failed, QueuedTransferStatus::failed, to, entries)});
  rig.startOnMainScreen();
  // Exactly one offer arrives, because only one transfer to this receiver goes at a time and the
  // held offer blocks the next.
  ASSERT_TRUE(rig.waitFor([&] { return receiver.offers.size() == 1; }));
  showSection(rig, "activity");

  // The running transfer shows as an active row at the top instead of as a history row. It reads
  // 0% because the receiver never answers.
  const QStringList active = textsIn(rig.find("qa-activity-active-running"));
  EXPECT_TRUE(active.contains("Sending to Receiver")) << active.join(" | ").toStdString();
  EXPECT_TRUE(active.contains("1 file · 0% complete"));
  EXPECT_TRUE(active.contains("Sending"));
  EXPECT_FALSE(rig.showing("qa-history-row-running"));

  struct Row {
    const char* id;
    const char* detail;
    const char* button;  // its tooltip, or none
  };
  // For each waiting row: its detail text, and the tooltip of its resume button, which is null for
  // queued since that row shows no such button. The 2048-byte file reads as 2.0 KB in every
  // detail.
  for (const Row& r : {Row{"queued", "Queued · to Receiver · 2.0 KB", nullptr},
                       Row{"paused", "Paused · to Receiver · 2.0 KB", "Resume transfer"},
                       Row{"failed", "Failed to send to Receiver · 2.0 KB", "Retry transfer"}}) {
    SCOPED_TRACE(r.id);
    QQuickItem* row = rig.find(QString("qa-history-row-") + r.id);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(textsIn(row).contains(r.detail)) << textsIn(row).join(" | ").toStdString();
    // Every row holds a resume button, and it is shown only where the table gives a tooltip.
    // Cancel shows on all three.
    QQuickItem* button = descendant(row, "objectName", "qa-history-resume");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(ScreenRig::showing(button), r.button != nullptr);
    if (r.button) EXPECT_EQ(button->property("tooltip").toString(), r.button);
    QQuickItem* cancel = descendant(row, "objectName", "qa-history-cancel");
    ASSERT_TRUE(cancel && ScreenRig::showing(cancel));
    EXPECT_EQ(cancel->property("tooltip").toString(), "Cancel transfer");
    // Cancel stands to the right of resume: its left edge has the larger x in the row's
    // coordinates.
    EXPECT_GT(cancel->mapToItem(row, QPointF()).x(), button->mapToItem(row, QPointF()).x());
  }

  // The filter leaves the running row alone, and shows no empty state.
  chooseFilter(rig, "received");
  // The running send stays on top under the received filter. Although no received rows exist, the
  // filter's empty state does not show.
  EXPECT_TRUE(rig.showing("qa-activity-active-running"));
  EXPECT_FALSE(rig.showing("qa-history-row-queued"));
  EXPECT_FALSE(rig.showing("qa-activity-filter-empty-state"));
  // Back to all, so the rows the following steps click are shown.
  chooseFilter(rig, "all");

  // Resume and Retry: both wait behind the running transfer now.
  for (const char* id : {"paused", "failed"}) {
    SCOPED_TRACE(id);
    rig.click(descendant(rig.find(QString("qa-history-row-") + id), "objectName", "qa-history-resume"));
    // Resume on paused and Retry on failed both set the queue status to pending. Neither can start
    // while the receiver still holds the first offer, so both read Queued.
    ASSERT_TRUE(rig.waitFor([&] { return rig.controller().queuedStatus(id) == QueuedTransferStatus::pending; }));
    rig.waitForFrame();
    EXPECT_TRUE(textsIn(rig.find(QString("qa-history-row-") + id)).contains("Queued · to Receiver · 2.0 KB"));
  }

  // The one waiting behind it is cancelled from its row: it leaves the
  // queue, and its row keeps no button.
  rig.click(descendant(rig.find("qa-history-row-queued"), "objectName", "qa-history-cancel"));
  // Once cancelled, the entry has no queued status at all, so the lookup reads false.
  ASSERT_TRUE(rig.waitFor([&] { return !rig.controller().queuedStatus("queued"); }));
  rig.waitForFrame();
  EXPECT_TRUE(rowTexts(rig, "queued").contains("Cancelled · to Receiver · 2.0 KB"));
  EXPECT_FALSE(ScreenRig::showing(descendant(rig.find("qa-history-row-queued"), "objectName", "qa-history-cancel")));

  // Cancelling the running one: the engine ends it, the next one starts.
  QQuickItem* activeRow = rig.find("qa-activity-active-running");
  // In the active row, the cancel and pause buttons are found by tooltip rather than by
  // objectName.
  QQuickItem* cancel = descendant(activeRow, "tooltip", "Cancel transfer");
  ASSERT_NE(cancel, nullptr);
  EXPECT_TRUE(ScreenRig::showing(descendant(activeRow, "tooltip", "Pause transfer")));
  rig.click(cancel);
  // A second offer reaching the receiver shows that cancelling freed the line, and the next
  // pending transfer started.
  ASSERT_TRUE(rig.waitFor([&] { return receiver.offers.size() == 2; }));
  rig.waitForFrame();
  EXPECT_TRUE(rowTexts(rig, "running").contains("Cancelled · to Receiver · 2.0 KB"));
  EXPECT_FALSE(rig.showing("qa-activity-active-running"));
}

// A transfer sent in this session stands as its card, not as a row, until
// the card is dismissed; the filter leaves the card alone.
TEST(ActivitySection, ASentTransferShowsAsItsCardUntilDismissed) {
  TransferPeer receiver(QStringLiteral("Receiver"));
  // This receiver keeps its default answer, so the transfer runs to completion and its success
  // card appears.
  receiver.listen();
  ScreenRig rig;
  const QList<ShareFile> entries = {
      test_support::fileEntry(test_support::makeFile(rig.fixture().folder.filePath("a.bin"), 2048))};
  const TransferRecord sending = makeRecord(rig, {.id = "sending", .state = TransferState::waiting, .peerName = "Receiver"});
  seed(rig, {sending, makeRecord(rig, {.id = "older", .startedSecondsAgo = 3 * kDay})},
       {queueEntry(sending, QueuedTransferStatus::pending, receiverPeer(receiver), entries)});
  rig.startOnMainScreen([](ControllerEnvironment& environment) {
    // The card's lifetime is set long enough that it cannot expire on its own while the test runs.
    environment.timings.completedCardLifetime = std::chrono::minutes(5);
  });
  showSection(rig, "activity");
  // The card's objectName ends in the record id, and while it shows, the record has no history
  // row.
  ASSERT_TRUE(rig.waitFor([&] { return rig.showing("outgoing-transfer-success-sending"); }));
  EXPECT_FALSE(rig.showing("qa-history-row-sending"));
  // Settles so that positions are final before the percentage's place is measured.
  rig.settle();
  // Its percentage stands at the right end, before the dismiss button.
  QQuickItem* card = rig.find("outgoing-transfer-success-sending");
  QQuickItem* percent = descendant(card, "objectName", "qa-active-transfer-percentage");
  ASSERT_TRUE(percent && ScreenRig::showing(percent));
  EXPECT_EQ(percent->property("text").toString(), "100%");
  // The percentage starts in the card's right half.
  EXPECT_GT(percent->mapToItem(card, QPointF()).x(), card->width() / 2);
  EXPECT_TRUE(rig.showing("qa-history-row-older"));
  chooseFilter(rig, "received");
  EXPECT_TRUE(rig.showing("outgoing-transfer-success-sending"));
  EXPECT_FALSE(rig.showing("qa-activity-filter-empty-state"));
  chooseFilter(rig, "all");

  rig.click(descendant(rig.find("outgoing-transfer-success-sending"), "objectName", "dismiss-outgoing-transfer-success"));
  // Dismissing empties the controller's completed outgoing list. The record then shows as an
  // ordinary row reading "Sent to Receiver".
  ASSERT_TRUE(rig.waitFor([&] { return rig.controller().completedOutgoingTransfers().isEmpty(); }));
  rig.waitForFrame();
  EXPECT_FALSE(rig.showing("outgoing-transfer-success-sending"));
  EXPECT_TRUE(rowTexts(rig, "sending").contains("Sent to Receiver · 2.0 KB"));
}

TEST(ActivitySection, FinishedRowsShowAThumbnailOrTheirStateIcon) {
  ScreenRig rig;
  const ReceivedFile photo = receivedFile(rig, "photo.png", 300);
  const ReceivedFile one = receivedFile(rig, "one.txt", 10);
  const ReceivedFile two = receivedFile(rig, "two.txt", 10);
  seed(rig, {makeRecord(rig, {.id = "photo", .direction = TransferDirection::received, .peerName = "Ana",
                              .files = {"photo.png"}, .receivedFiles = {photo}}),
             makeRecord(rig, {.id = "pair", .direction = TransferDirection::received, .peerName = "Ana",
                              .files = {"one.txt", "two.txt"}, .receivedFiles = {one, two}}),
             makeRecord(rig, {.id = "lost", .direction = TransferDirection::received, .state = TransferState::failed,
                              .peerName = "Ana", .files = {}})});
  // Encodes an 8 by 8 red image as PNG bytes in memory, to serve as the platform's preview of the
  // photo.
  QImage image(8, 8, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  // The host says every received file exists and answers every preview request with those bytes,
  // so the photo's row can show a thumbnail.
  rig.host().answerValue(platform_channel::kReceivedFileExists, embedding::Value(true));
  rig.host().answerValue(platform_channel::kReceivedFilePreview, embedding::ByteList(png.begin(), png.end()));
  rig.startOnMainScreen();
  showSection(rig, "activity");

  // The thumbnail's objectName ends in the received file's location.
  ASSERT_TRUE(rig.waitFor([&] { return rig.showing("received-file-preview-" + photo.location); }));
  EXPECT_TRUE(rowTexts(rig, "photo").contains("Received from Ana · 2.0 KB"));

  struct Slot {
    const char* id;
    const char* title;
    TablerIconData icon;
    QColor colour;
  };
  // A finished row without a thumbnail shows its state icon. The completed two-file receive gets
  // the check icon, and the failed receive with no files gets the x icon, each in its own colour.
  for (const Slot& s : {Slot{"pair", "2 files", TablerIconData::check, QColor(0xFF008A62)},
                        Slot{"lost", "0 files", TablerIconData::x, QColor(0xFFB42318)}}) {
    SCOPED_TRACE(s.id);
    QQuickItem* row = rig.find(QString("qa-history-row-") + s.id);
    EXPECT_TRUE(textsIn(row).contains(s.title));
    QQuickItem* icon = descendant(row, "objectName", "qa-history-state-icon");
    ASSERT_NE(icon, nullptr);
    // The icon property holds the enum's integer value, so the expected enum is cast for the
    // comparison.
    EXPECT_EQ(icon->property("icon").toInt(), static_cast<int>(s.icon));
    EXPECT_EQ(icon->property("iconColor").value<QColor>(), s.colour);
  }
}

// Each way a transfer can end reads as itself, in either direction: a
// declined or cancelled send, and a cancelled or failed receive, are not
// told as successes. Rows still in the queue are covered above.
TEST(ActivitySection, EachEndingReadsItsOwnStatus) {
  struct Case {
    const char* id;
    TransferDirection direction;
    TransferState state;
    std::optional<QString> error;
    const char* detail;
  };
  const auto sent = TransferDirection::sent;
  const auto received = TransferDirection::received;
  // Each case is an ending, with the row detail it must read. Declined and stopped sends both read
  // Cancelled, whatever their error text says.
  const std::vector<Case> cases = {
      {"sent", sent, TransferState::complete, std::nullopt, "Sent to Ana · 2.0 KB"},
      {"declined", sent, TransferState::cancelled, "The recipient declined.", "Cancelled · to Ana · 2.0 KB"},
      {"stopped", sent, TransferState::cancelled, "Transfer cancelled.", "Cancelled · to Ana · 2.0 KB"},
      {"broken", sent, TransferState::failed, "The connection was lost.", "Failed to send to Ana · 2.0 KB"},
      {"got", received, TransferState::complete, std::nullopt, "Received from Ana · 2.0 KB"},
      {"dropped", received, TransferState::cancelled, "Transfer cancelled.", "Cancelled · from Ana · 2.0 KB"},
      {"lost", received, TransferState::failed, "The connection was lost.", "Failed to receive from Ana · 2.0 KB"},
  };
  ScreenRig rig;
  QList<TransferRecord> history;
  for (const Case& c : cases) {
    // Every record has the same peer, Ana, and one file, a.bin, so only the direction, state and
    // error set the rows apart.
    history.append(makeRecord(rig, {.id = c.id, .direction = c.direction, .state = c.state, .peerName = "Ana",
                                    .files = {"a.bin"}, .error = c.error}));
  }
  seed(rig, history);
  rig.startOnMainScreen();
  showSection(rig, "activity");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_TRUE(rowTexts(rig, c.id).contains(c.detail)) << rowTexts(rig, c.id).join(" | ").toStdString();
  }
}

// 520 and more: the date at the right of the text; less: under it.
TEST(ActivitySection, RowsAt520AndMoreTakeTheWideLayout) {
  // 519 and 520 straddle the threshold.
  for (const int rowWidth : {519, 520}) {
    SCOPED_TRACE(rowWidth);
    ScreenRig rig(QSize(rowWidth + 36, 844));  // the compact page's margins
    seed(rig, {makeRecord(rig, {.id = "sent", .startedSecondsAgo = 120})});
    rig.startOnMainScreen();
    showSection(rig, "activity");
    QQuickItem* row = rig.find("qa-history-row-sent");
    // Confirms the window size produces a row of exactly the intended width, so the threshold is
    // tested at the row itself.
    ASSERT_EQ(row->width(), rowWidth);
    // The separate date item shows only in the wide layout.
    EXPECT_EQ(rig.showing("qa-history-date"), rowWidth >= 520);
    // Formats the record's start against the controller's own clock, the same way the row does.
    // Since the record started 120 seconds back, the text begins with "Today, ".
    const QString date = NearbyFunctions::formatRelativeTransferDate(
        rig.controller().history().first().startedAt.toDateTime(), rig.controller().currentTime());
    EXPECT_TRUE(date.startsWith("Today, ")) << date.toStdString();
    // The date's text is in the row in both layouts; only its place changes.
    EXPECT_TRUE(textsIn(row).contains(date));
  }
}

TEST(ActivitySection, ClearingAsksFirstAndKeepsWhatIsQueued) {
  TransferPeer receiver(QStringLiteral("Receiver"));
  receiver.listen();
  ScreenRig rig;
  // The paused record also has a paused queue entry with no files, which is what keeps it through
  // a clear.
  const TransferRecord paused = makeRecord(rig, {.id = "paused", .state = TransferState::waiting, .error = "Transfer paused."});
  seed(rig, {makeRecord(rig, {.id = "done"}), paused,
             makeRecord(rig, {.id = "in", .direction = TransferDirection::received, .state = TransferState::failed})},
       {queueEntry(paused, QueuedTransferStatus::paused, receiverPeer(receiver), {})});
  rig.startOnMainScreen();
  showSection(rig, "activity");

  // Opens the confirmation from the clear button, checks its texts, and cancels it, so nothing is
  // removed yet.
  openAndCancelConfirmation(rig, "history-clear-shell", "cancel-clear-history", "confirm-clear-history",
                            "Clear transfer history?",
                            "Completed, failed, and cancelled transfer records will be removed. "
                            "Received files will stay on this device.");
  EXPECT_EQ(rig.controller().history().size(), 3);

  // Confirming removes the finished and failed records and keeps the paused one still in the
  // queue, leaving one record.
  rig.click("history-clear-shell");
  rig.click("confirm-clear-history");
  ASSERT_TRUE(rig.waitFor([&] { return rig.controller().history().size() == 1; }));
  rig.waitForFrame();
  EXPECT_TRUE(rig.showing("qa-history-row-paused"));
  EXPECT_FALSE(rig.showing("qa-history-row-done"));
  // The remaining paused record started today, so the count reads "1 today".
  EXPECT_EQ(rig.find("qa-activity-count")->property("text").toString(), "1 today");
}

}  // namespace
