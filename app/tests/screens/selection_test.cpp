// The send panel and the transfer cards on the real controller: the summary,
// recipients and Send texts, attaching, the action bar's and the card's
// breakpoints, the card's texts and buttons, thumbnails that load once
// however many progress reports arrive and that stay smooth wherever a large
// preview is drawn small, and entry names with markup.
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtMath>
#include <qcoro/qcorotimer.h>
#include <gtest/gtest.h>

#include "controllers/kestrovane_controller.h"
#include "embedding/platform_channel.h"
#include "shared/formatters.h"
#include "tests/controllers/support/controller_fixture.h"
#include "tests/screens/support/scenes.h"
#include "tests/screens/support/section_setup.h"
#include "tests/screens/support/screen_rig.h"
#include "tests/support/await.h"
#include "tests/support/fake_platform_host.h"
#include "tests/support/test_pictures.h"

namespace {

using embedding::Value;
using screen_testing::ScreenRig;
using namespace std::chrono_literals;
namespace channel = platform_channel;
namespace scenes = screen_testing;
using screen_testing::textOf;

QQuickItem* sendButton(ScreenRig& rig) { return rig.find("qa-send-button"); }

// A size that is known only once `open` holds.
QCoro::Task<qint64> measureWhenOpen(const bool* open, qint64 size) {
  while (!*open) co_await QCoro::sleepFor(5ms);
  co_return size;
}

TEST(SendPanel, OneClipboardTextWithoutARecipient) {
  ScreenRig rig;
  rig.startOnMainScreen();
  QGuiApplication::clipboard()->setText(QStringLiteral("hello world!"));
  test_support::await(rig.controller().chooseClipboard());
  ASSERT_EQ(rig.controller().selectedFiles().size(), 1);
  rig.waitForFrame();
  EXPECT_EQ(textOf(rig, "qa-selected-files-summary"), "1 item · 12 B");
  EXPECT_EQ(textOf(rig, "qa-selected-files-recipients"), "Choose one or more nearby devices to continue");
  EXPECT_EQ(sendButton(rig)->property("text").toString(), "Send items");
  EXPECT_FALSE(sendButton(rig)->isEnabled());
  const ShareFile entry = rig.controller().selectedFiles().first();
  QQuickItem* row = rig.find("selected-file-" + entry.path + "-" + entry.relativePath.value_or(entry.name));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->property("subtitle").toString(), "12 B · Clipboard text");
  // A text never asks for a preview: its tile shows the clipboard.
  EXPECT_TRUE(rig.showing("selected-file-fallback-" + entry.path + "-" + entry.name));
}

// A text travels in one data frame: clipboard text whose UTF-8 form does not
// fit one is not attached, and the snack bar says why.
TEST(SendPanel, ClipboardTextBeyondOneFrameIsNotAttached) {
  const QString euros(699'041, QChar(0x20AC));  // 2,097,123 bytes of UTF-8
  struct Case {
    QString text;
    bool attached;
  };
  for (const Case& c : {Case{euros + QLatin1Char('x'), true}, Case{euros + QChar(0x20AC), false}}) {
    SCOPED_TRACE(c.attached ? "one frame" : "one character more");
    ScreenRig rig;
    rig.startOnMainScreen();
    QGuiApplication::clipboard()->setText(c.text);
    test_support::await(rig.controller().chooseClipboard());
    EXPECT_EQ(rig.controller().selectedFiles().size(), c.attached ? 1 : 0);
    rig.waitForFrame();  // the error is shown after a frame
    rig.waitForFrame();
    rig.advance(400ms);  // the bar's entrance
    EXPECT_EQ(rig.showing("qa-snack-bar"), !c.attached);
    if (!c.attached) {
      EXPECT_EQ(textOf(rig, "qa-snack-bar-text"), "The clipboard text is too long to send.");
    }
  }
}

TEST(SendPanel, TwoFilesAndARecipientWhileAnotherTransferRunsQueueFiles) {
  ScreenRig rig;
  scenes::startLingering(rig);
  scenes::Device& waiting = scenes::receiver(rig, "Receiver", false);
  scenes::announce(rig, waiting.peer, "office", "Office PC");
  scenes::announce(rig, "studio", "Studio", "macos");
  ASSERT_TRUE(rig.waitFor([&] { return rig.controller().peers().size() == 2; }));
  scenes::toggleRecipient(rig, "office");
  scenes::dropFile(rig, "first.bin", 10);
  ASSERT_TRUE(rig.waitFor([&] { return rig.controller().canSend(); }));
  rig.waitForFrame();
  EXPECT_EQ(textOf(rig, "qa-selected-files-recipients"), "To Office PC");
  EXPECT_EQ(sendButton(rig)->property("text").toString(), "Send files");
  rig.click(sendButton(rig));
  ASSERT_TRUE(rig.waitFor([&] { return waiting.peer.offers.size() == 1; }));

  scenes::toggleRecipient(rig, "studio");
  scenes::dropFile(rig, "a.txt", 100);
  scenes::dropFile(rig, "b.txt", 1500);
  ASSERT_TRUE(rig.waitFor([&] { return rig.controller().selectedFiles().size() == 2 && !rig.controller().attachingItems(); }));
  rig.waitForFrame();
  EXPECT_EQ(textOf(rig, "qa-selected-files-summary"), "2 files · 1.6 KB");
  EXPECT_EQ(textOf(rig, "qa-selected-files-recipients"), "To 2 devices");
  EXPECT_EQ(sendButton(rig)->property("text").toString(), "Queue files");
  EXPECT_TRUE(sendButton(rig)->isEnabled());
}

TEST(SendPanel, WhileAttachingTheAddButtonsWaitAndTheRemoveButtonsDoNot) {
  ScreenRig rig;
  bool measured = false;
  rig.startOnMainScreen([&measured](ControllerEnvironment& environment) {
    environment.measureFile = [&measured](QString) { return measureWhenOpen(&measured, 4096); };
  });
  // Dropped without a size, so it is measured.
  const QString path = scenes::makeFile(rig, "slow.bin", 4096);
  rig.host().sendEvent(channel::kFilesDropped,
                       embedding::ValueList{embedding::ValueMap{{"path", Value(path.toStdString())},
                                                                {"name", Value("slow.bin")},
                                                                {"size", Value(std::int64_t{0})}}});
  ASSERT_TRUE(rig.waitFor([&] { return rig.controller().selectedFiles().size() == 1; }));
  rig.waitForFrame();
  EXPECT_TRUE(rig.showing("attaching-files-progress"));
  EXPECT_EQ(textOf(rig, "qa-selected-files-summary"), "Attaching 1 file…");
  EXPECT_TRUE(rig.showing("attaching-file-" + path));
  for (const char* key : {"add-files-button", "add-folder-button", "add-clipboard-button"}) {
    EXPECT_FALSE(rig.find(key)->isEnabled()) << key;
  }
  EXPECT_TRUE(rig.find("qa-remove-selected-file")->isEnabled());
  measured = true;
  ASSERT_TRUE(rig.waitFor([&] { return !rig.controller().attachingItems(); }));
  rig.waitForFrame();
  EXPECT_FALSE(rig.showing("attaching-files-progress"));
  EXPECT_EQ(textOf(rig, "qa-selected-files-summary"), "1 file · 4.0 KB");
  EXPECT_FALSE(rig.showing("attaching-file-" + path));

  // A pick that has not answered yet: no path is being measured.
  std::unique_ptr<embedding::MethodResult> pick;
  rig.host().handle(channel::kPickFiles, [&pick](const embedding::MethodCall&, std::unique_ptr<embedding::MethodResult> r) {
    pick = std::move(r);
  });
  rig.click("add-files-button");
  ASSERT_TRUE(rig.waitFor([&] { return pick != nullptr; }));
  rig.waitForFrame();
  EXPECT_EQ(textOf(rig, "qa-selected-files-summary"), "Adding items…");
  EXPECT_FALSE(rig.find("add-files-button")->isEnabled());
  pick->success(Value());
  ASSERT_TRUE(rig.waitFor([&] { return !rig.controller().attachingItems(); }));

  // Removing the last entry leaves the placeholder while a pick is pending.
  rig.click("qa-remove-selected-file");
  EXPECT_TRUE(rig.controller().selectedFiles().isEmpty());
  pick.reset();
  test_support::await(QCoro::sleepFor(1ms));
  auto picking = rig.controller().chooseFiles();
  ASSERT_TRUE(rig.waitFor([&] { return pick != nullptr; }));
  rig.waitForFrame();
  EXPECT_TRUE(rig.showing("attaching-items-panel"));
  EXPECT_TRUE(rig.findText("Adding items…"));
  EXPECT_TRUE(rig.findText("Preparing your selection to send."));
  pick->success(Value());
  test_support::await(std::move(picking));
}

// The width at which `item` is `target` wide, found by measuring once.
int windowWidthFor(ScreenRig& rig, QQuickItem* item, qreal inset, qreal target) {
  const qreal offset = rig.window().width() - (item->width() - inset);
  return static_cast<int>(target + offset);
}

TEST(SendPanel, TheActionBarStacksBelow480) {
  ScreenRig rig(QSize(600, 844));
  rig.startOnMainScreen();
  scenes::dropFile(rig, "a.txt", 10);
  ASSERT_TRUE(rig.waitFor([&] { return rig.controller().selectedFiles().size() == 1; }));
  rig.waitForFrame();
  QQuickItem* bar = rig.find("selected-files-actions");
  const int at480 = windowWidthFor(rig, bar, 0, 480);
  struct Case {
    int width;
    bool oneRow;
  };
  for (const Case c : {Case{at480, true}, Case{at480 - 1, false}}) {
    rig.resize(QSize(c.width, 844));
    rig.waitForFrame();
    SCOPED_TRACE(bar->width());
    EXPECT_EQ(bar->width(), c.oneRow ? 480 : 479);
    EXPECT_EQ(bar->property("oneRow").toBool(), c.oneRow);
    QQuickItem* send = sendButton(rig);
    QQuickItem* add = rig.find("add-files-button");
    const QPointF sendAt = send->mapToItem(bar, QPointF(0, 0));
    const QPointF addAt = add->mapToItem(bar, QPointF(0, 0));
    if (c.oneRow) {
      EXPECT_GE(send->width(), 132);
      EXPECT_EQ(sendAt.x() + send->width(), bar->width());
      EXPECT_EQ(addAt.x(), 0);
    } else {
      EXPECT_EQ(send->width(), bar->width());
      EXPECT_EQ(addAt.y(), sendAt.y() + send->height() + 8);
    }
  }
}

// A sent transfer that waits for the other side's answer, on a card.
class TransferCards : public ::testing::Test {
 protected:
  void SetUp() override {
    scenes::startLingering(rig);
    scenes::announce(rig, waiting.peer, "office", "Office PC");
    ASSERT_TRUE(rig.waitFor([&] { return rig.controller().peers().size() == 1; }));
    scenes::toggleRecipient(rig, "office");
    scenes::dropFile(rig, "report.pdf", 2048);
    scenes::dropFile(rig, "notes.txt", 100);
    ASSERT_TRUE(rig.waitFor([&] { return rig.controller().canSend(); }));
    test_support::await(rig.controller().sendSelectedFiles());
    ASSERT_TRUE(rig.waitFor([&] {
      const QList<TransferRecord>& active = rig.controller().activeTransfers();
      return active.size() == 1 && active.first().verificationCode.has_value();
    }));
    record = rig.controller().activeTransfers().first();
    rig.waitForFrame();
    card = rig.find("active-transfer-" + record.id);
    ASSERT_NE(card, nullptr);
  }
  QQuickItem* inCard(const char* key) {
    for (QQuickItem* item : card->findChildren<QQuickItem*>(key)) {
      if (ScreenRig::showing(item)) return item;
    }
    return nullptr;
  }

  ScreenRig rig{QSize(1280, 720)};
  scenes::Device& waiting = scenes::receiver(rig, "Receiver", false);
  TransferRecord record;
  QQuickItem* card = nullptr;
};

TEST_F(TransferCards, ARunningSentCardShowsCodeZeroPercentPauseAndCancel) {
  EXPECT_EQ(textOf(rig, "qa-active-transfer-title"), "Sending 2 files to Office PC");
  EXPECT_EQ(textOf(rig, "active-transfer-details"), "Awaiting acceptance · report.pdf + 1 more · 2.1 KB");
  EXPECT_EQ(textOf(rig, "qa-active-transfer-code"), "Code " + formatters::formatVerificationCode(*record.verificationCode));
  EXPECT_EQ(textOf(rig, "qa-active-transfer-percentage"), "0%");
  EXPECT_EQ(rig.find("qa-active-transfer-progress")->width(), 0);
  EXPECT_TRUE(inCard("qa-pause-transfer"));
  EXPECT_FALSE(inCard("dismiss-outgoing-transfer-success"));

  rig.click(inCard("qa-cancel-transfer"));
  ASSERT_TRUE(rig.waitFor([&] { return rig.controller().activeTransfers().isEmpty(); }));
  rig.waitForFrame();
  EXPECT_EQ(rig.find("active-transfer-" + record.id), nullptr);
}

TEST_F(TransferCards, TheCodeAndPercentageTakeASecondRowBelow520) {
  // Narrower than the page's greatest width, so the card follows the window.
  rig.resize(QSize(900, 720));
  rig.waitForFrame();
  const int at520 = windowWidthFor(rig, card, 32, 520);
  struct Case {
    int width;
    bool oneRow;
  };
  for (const Case c : {Case{at520, true}, Case{at520 - 1, false}}) {
    rig.resize(QSize(c.width, 720));
    rig.waitForFrame();
    SCOPED_TRACE(card->width());
    EXPECT_EQ(card->property("oneRow").toBool(), c.oneRow);
    QQuickItem* title = inCard("qa-active-transfer-title");
    QQuickItem* percentage = inCard("qa-active-transfer-percentage");
    QQuickItem* chip = inCard("active-transfer-verification-code");
    ASSERT_TRUE(title && percentage && chip);
    const QRectF titleAt = title->mapRectToItem(card, QRectF(0, 0, title->width(), title->height()));
    const QRectF chipAt = chip->mapRectToItem(card, QRectF(0, 0, chip->width(), chip->height()));
    const QRectF percentAt = percentage->mapRectToItem(card, QRectF(0, 0, percentage->width(), percentage->height()));
    if (c.oneRow) {
      EXPECT_GT(chipAt.left(), titleAt.left());
      EXPECT_LT(chipAt.top(), titleAt.bottom());
      EXPECT_GT(percentAt.left(), chipAt.right());
    } else {
      EXPECT_GE(chipAt.top(), titleAt.bottom());
      EXPECT_EQ(chipAt.left(), 16 + 32);
      EXPECT_GE(percentAt.top(), titleAt.bottom());
    }
  }
}

// Progress reports of a received transfer change its card in place and
// never load the selected entry's thumbnail again.
TEST(Thumbnails, LoadOnceAcrossProgressReports) {
  ScreenRig rig;
  scenes::PreviewAnswers previews;
  previews.bytes = scenes::png(64, 48, Qt::darkCyan);
  scenes::answerPreviews(rig, previews);
  // Each report reaches the rows here, so that a reload on any of them shows.
  scenes::startLingering(rig, true, [](ControllerEnvironment& environment) {
    environment.timings.progressInterval = std::chrono::milliseconds(0);
  });
  const QString picture = scenes::dropFile(rig, "picture.png", 3000);
  scenes::dropFile(rig, "text.txt", 30);
  ASSERT_TRUE(rig.waitFor([&] { return rig.controller().selectedFiles().size() == 2; }));
  ASSERT_TRUE(rig.waitFor([&] { return rig.showing("selected-file-preview-" + picture); }));
  EXPECT_EQ(previews.selected, 2);
  QQuickItem* preview = rig.find("selected-file-preview-" + picture);

  QSignalSpy reports(rig.controller().activeTransfersModel(), &QAbstractItemModel::dataChanged);
  scenes::Device& sender = scenes::device(rig, "Sender");
  const QString big = scenes::makeFile(rig, "big.bin", 24 * (transfer_protocol::kProgressThreshold + 1));
  sender.offer(rig, {test_support::fileEntry(big)}, "big");
  ASSERT_TRUE(rig.waitFor([&] { return !rig.controller().activeTransfers().isEmpty(); }));
  const QString id = rig.controller().activeTransfers().first().id;
  ASSERT_TRUE(rig.waitFor([&] { return rig.showing("active-transfer-" + id); }));
  QQuickItem* card = rig.find("active-transfer-" + id);
  for (QQuickItem* pause : card->findChildren<QQuickItem*>("qa-pause-transfer")) {
    EXPECT_FALSE(ScreenRig::showing(pause)) << "a received transfer cannot be paused here";
  }
  test_support::await(std::move(sender.sends.back()));
  ASSERT_TRUE(rig.waitFor([&] { return rig.controller().completedIncomingTransfers().size() == 1; }));
  EXPECT_GE(reports.count(), 20);
  EXPECT_EQ(previews.selected, 2) << "a thumbnail was loaded again";
  EXPECT_EQ(rig.find("selected-file-preview-" + picture), preview) << "the row was built again";
}

// What `item` shows of `source`, against `source` scaled smoothly (averaging
// every pixel) to the square it fills, the centred square of the item's
// smaller side, in device pixels: the largest difference of a channel (0 to
// 255), leaving out the rounded corners, and whether each corner pixel shows
// what lies beside the square rather than the picture.
struct Drawn {
  int stray = 255;
  bool rounded = false;
};
Drawn drawnPicture(ScreenRig& rig, const QQuickItem* item, const QImage& source) {
  // An overlay fades in: a picture taken before it is opaque blends with what
  // lies under it.
  rig.settle();
  EXPECT_TRUE(rig.waitForPictures());
  const QImage grabbed = rig.grab();
  const qreal ratio = item->window()->effectiveDevicePixelRatio();
  const QImage window = grabbed.convertToFormat(QImage::Format_RGB32);
  const QRectF logical = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  const QRectF area(logical.topLeft() * ratio, logical.size() * ratio);
  const int side = int(std::min(area.width(), area.height()));
  const QRect square(qRound(area.center().x() - side / 2.0), qRound(area.center().y() - side / 2.0), side, side);
  Drawn drawn;
  drawn.rounded = window.pixel(square.topLeft()) == window.pixel(square.topLeft() - QPoint(2, 0)) &&
                  window.pixel(square.topRight()) == window.pixel(square.topRight() + QPoint(2, 0)) &&
                  window.pixel(square.bottomLeft()) == window.pixel(square.bottomLeft() - QPoint(2, 0)) &&
                  window.pixel(square.bottomRight()) == window.pixel(square.bottomRight() + QPoint(2, 0));
  QImage shown = window.copy(square);
  QImage expected = source.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_RGB32);
  for (QImage* image : {&shown, &expected}) {
    QPainter corners(image);
    const int corner = qCeil(9 * ratio);
    for (const QPoint at : {QPoint(0, 0), QPoint(side - corner, 0), QPoint(0, side - corner),
                            QPoint(side - corner, side - corner)}) {
      corners.fillRect(QRect(at, QSize(corner, corner)), Qt::black);
    }
  }
  drawn.stray = test_support::LargestDifference(shown, expected);
  return drawn;
}

// A preview of 1,200 pixels with fine detail drawn in 36 to 48 pixels (and in
// the received preview's surface) looks like the same picture scaled smoothly
// to the device pixels it covers: a checkerboard an even grey, not the moiré
// of a few sampled pixels; a star chart's wedges sharp, not the blur of a
// picture scaled for fewer pixels and stretched (ctest runs this at two
// device pixels a point too). Its corners are rounded.
TEST(Thumbnails, AFinePatternStaysSmoothWhereverItIsDrawnSmall) {
  const struct {
    const char* name;
    QImage picture;
  } patterns[] = {
      {"a checkerboard of 3-pixel squares", test_support::Checkerboard(1200, 3)},
      {"a star chart of 72 wedges", test_support::StarChart(1200, 72)},
  };
  for (const auto& pattern : patterns) {
    SCOPED_TRACE(pattern.name);
    const QImage& source = pattern.picture;
    ScreenRig rig;
    scenes::PreviewAnswers previews;
    QBuffer buffer(&previews.bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(source.save(&buffer, "PNG"));
    scenes::answerPreviews(rig, previews);
    scenes::startLingering(rig, true);
    std::vector<std::pair<std::string, Drawn>> places;
    // The thumbnail of that key that shows: a hidden section may hold one too.
    const auto measure = [&](const char* where, const QString& key) {
      QQuickItem* shown = nullptr;
      ASSERT_TRUE(rig.waitFor([&] {
        for (QQuickItem* item : rig.findAll(key)) {
          if (rig.showing(item) && item->property("status").toInt() == 2) shown = item;  // ready
        }
        return shown != nullptr;
      })) << where;
      places.emplace_back(where, drawnPicture(rig, shown, source));
    };

    scenes::Device& sender = scenes::device(rig, "Maya");
    sender.offer(rig, {test_support::fileEntry(scenes::makeFile(rig, "chart.png", 2000))}, "chart");
    test_support::await(std::move(sender.sends.back()));
    ASSERT_TRUE(rig.waitFor([&] { return rig.showing("received-transfer-preview"); }));
    const QString location = rig.controller().completedIncomingTransfers().first().receivedFiles.first().location;
    const QString thumbnail = "received-file-preview-" + location;
    measure("the received preview's image", "received-image-preview");
    measure("the received preview's row", thumbnail);
    rig.click("received-preview-close");
    ASSERT_TRUE(rig.waitFor([&] { return !rig.showing("received-transfer-preview"); }));
    const QString picture = scenes::dropFile(rig, "chart.png", 2000);
    measure("a selected entry", "selected-file-preview-" + picture);
    scenes::showSection(rig, "activity");
    measure("an Activity row", thumbnail);
    scenes::showSection(rig, "files");
    measure("a Files row", thumbnail);

    for (const auto& [where, drawn] : places) {
      EXPECT_LE(drawn.stray, 12) << where;
      EXPECT_TRUE(drawn.rounded) << where;
    }
  }
}

// A preview whose bytes are no picture shows the item's file-type tile.
TEST(Thumbnails, BytesThatDoNotDecodeShowTheFileTypeTile) {
  ScreenRig rig;
  scenes::PreviewAnswers previews;
  previews.bytes = "not a picture";
  scenes::answerPreviews(rig, previews);
  const ReceivedFile photo = scenes::receivedFile(rig, "photo.png", 2000);
  scenes::seed(rig, {scenes::makeRecord(rig, {.id = "photo", .direction = TransferDirection::received,
                                              .files = {photo.name}, .receivedFiles = {photo}})});
  rig.startOnMainScreen();
  scenes::showSection(rig, "files");
  ASSERT_TRUE(rig.waitFor([&] { return previews.received > 0; }));
  EXPECT_TRUE(rig.waitFor([&] { return rig.showing("received-file-fallback-" + photo.location); }));
  EXPECT_FALSE(rig.showing("received-file-preview-" + photo.location));
}

// An entry whose name carries markup is shown as it is, on the panel and on
// the card.
TEST(SendPanelMarkup, AnEntrysNameIsPlainTextOnThePanelAndTheCard) {
  const QString name = QStringLiteral("a.exe<font color=\"white\">.pdf</font>");
  ScreenRig rig;
  scenes::startLingering(rig);
  scenes::Device& waiting = scenes::receiver(rig, "Receiver", false);
  scenes::announce(rig, waiting.peer, "office", "Office PC");
  ASSERT_TRUE(rig.waitFor([&] { return rig.controller().peers().size() == 1; }));
  scenes::toggleRecipient(rig, "office");
  scenes::dropFile(rig, "a.exe", 64, name);
  ASSERT_TRUE(rig.waitFor([&] { return rig.controller().canSend(); }));
  rig.settle();
  scenes::expectPlainText(rig, name);
  // Its tooltip too.
  rig.hover("qa-remove-selected-file");
  ASSERT_TRUE(rig.waitFor([&] { return rig.findText("Remove " + name + " from selection") != nullptr; }));
  scenes::expectPlainText(rig, "Remove " + name + " from selection");

  test_support::await(rig.controller().sendSelectedFiles());
  ASSERT_TRUE(rig.waitFor([&] { return rig.controller().activeTransfers().size() == 1; }));
  rig.settle();
  EXPECT_EQ(textOf(rig, "active-transfer-details").section(" · ", 1, 1), name);
  scenes::expectPlainText(rig, name);
}

}  // namespace
