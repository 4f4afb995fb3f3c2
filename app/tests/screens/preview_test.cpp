// The received preview with transfers from a real sender: title, detail and
// buttons for an image, a text, a file with a text and two texts; the
// earlier transfers; following the controller while open, with a late
// preview of an earlier transfer dropped; closing with what it showed; the
// clipboard text dialog; markup in received names and texts.
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QTcpServer>
#include <gtest/gtest.h>

#include "controllers/kestrovane_controller.h"
#include "embedding/platform_channel.h"
#include "tests/controllers/support/controller_fixture.h"
#include "tests/screens/support/scenes.h"
#include "tests/screens/support/screen_rig.h"
#include "tests/support/await.h"
#include "tests/support/fake_platform_host.h"

namespace {

using embedding::Value;
using screen_testing::ScreenRig;
using namespace std::chrono_literals;
namespace channel = platform_channel;
namespace scenes = screen_testing;
using screen_testing::textOf;

// Returns the text under key in the call's map of arguments, or an empty string when the arguments
// are not a map or lack the key; the tests use it to check which location the page handed to the
// host.
QString argumentOf(const embedding::MethodCall& call, const char* key) {
  const embedding::ValueMap* map = call.arguments.get<embedding::ValueMap>();
  return map && map->count(key) ? controller_testing::textOf(&map->at(key)) : QString();
}

// Each test starts in a lingering scene at 1280 x 720 with "Maya" as the sender; a test that needs
// a different sender replaces the pointer before receiving.
class Preview : public ::testing::Test {
 protected:
  void SetUp() override {
    scenes::startLingering(rig, true);
    sender = &scenes::device(rig, "Maya");
  }
  // The sender's transfer, received in full.
  void receive(const QList<ShareFile>& entries, const QString& id) {
    // The count is taken before the offer so the wait below asks for exactly one more completed
    // transfer, not for any at all, which would pass at once in a test that receives twice.
    const qsizetype before = rig.controller().completedIncomingTransfers().size();
    sender->offer(rig, entries, id);
    // Awaits the sender's last send, so the offer has gone out in full before the controller is
    // watched.
    test_support::await(std::move(sender->sends.back()));
    // The controller must record the transfer first; only then is the preview page waited for and
    // the rig settled, so callers read a steady page.
    ASSERT_TRUE(rig.waitFor([&] { return rig.controller().completedIncomingTransfers().size() == before + 1; }));
    ASSERT_TRUE(rig.waitFor([&] { return rig.showing("received-transfer-preview"); }));
    rig.settle();
  }
  // A received file entry built from a file the rig makes, 300 bytes unless a size is given.
  ShareFile file(const char* name, qint64 size = 300) { return test_support::fileEntry(scenes::makeFile(rig, name, size)); }
  QQuickItem* page() { return rig.find("received-transfer-preview"); }
  // The action bar's buttons, by key, as shown.
  QStringList buttons() {
    // Keeps the order of the key list below, not the order on screen, and leaves out hidden
    // buttons; section('-', 2) drops the first two parts of the key, so
    // "received-preview-view-files" with text "View in Files" becomes "view-files=View in Files".
    QStringList shown;
    for (const char* key : {"received-preview-view-files", "received-preview-reveal", "received-preview-view-text",
                            "received-preview-open"}) {
      if (rig.showing(key)) shown.append(QString(key).section('-', 2) + "=" + textOf(rig, key));
    }
    return shown;
  }

  // The wide size; one test resizes to 390 x 844 to check the compact bar.
  ScreenRig rig{QSize(1280, 720)};
  // Points into the rig's devices, so it stays valid only as long as the rig; null until SetUp.
  scenes::Device* sender = nullptr;
};

TEST_F(Preview, OneImageShowsASpinnerThenTheImageWithOpenAndReveal) {
  // Holding the results leaves the host's preview calls unanswered, which keeps the spinner up
  // until the loop below answers them.
  std::vector<std::unique_ptr<embedding::MethodResult>> held;
  QList<qint64> sizes;
  rig.host().handle(channel::kReceivedFilePreview,
                    [&](const embedding::MethodCall& call, std::unique_ptr<embedding::MethodResult> result) {
                      // The maximum dimension may arrive as a 32-bit or a 64-bit integer, so both
                      // are tried; a missing one is recorded as 0 and then fails the counts below.
                      const embedding::ValueMap* map = call.arguments.get<embedding::ValueMap>();
                      const embedding::Value* size =
                          map && map->count("maximumDimension") ? &map->at("maximumDimension") : nullptr;
                      const auto* narrow = size ? size->get<std::int32_t>() : nullptr;
                      const auto* wide = size ? size->get<std::int64_t>() : nullptr;
                      sizes.append(narrow ? *narrow : wide ? *wide : 0);
                      held.push_back(std::move(result));
                    });
  receive({file("sunset.png")}, "image");
  EXPECT_EQ(textOf(rig, "qa-received-preview-title"), "File received");
  EXPECT_EQ(textOf(rig, "qa-received-preview-summary"), "From Maya · Saved to Downloads / Kestrovane");
  // The featured preview and the thumbnails of the file's rows, which ask
  // for no more than a row shows: a list of them keeps their bytes.
  ASSERT_TRUE(rig.waitFor([&] { return held.size() >= 2; }));
  // Exactly one request, the featured image, asks for 1200; every other request is a row thumbnail
  // at 160. The count of requests is printed on failure.
  EXPECT_EQ(sizes.count(1200), 1) << sizes.size();
  EXPECT_EQ(sizes.count(160), sizes.size() - 1);
  rig.settle();
  EXPECT_TRUE(rig.showing("qa-received-preview-spinner"));
  EXPECT_FALSE(rig.showing("received-image-preview"));
  const QByteArray bytes = scenes::png(40, 30, Qt::red);
  // Every held request, featured and thumbnail, gets the same 40 x 30 red PNG.
  for (auto& result : held) result->success(Value(embedding::ByteList(bytes.begin(), bytes.end())));
  ASSERT_TRUE(rig.waitFor([&] { return rig.showing("received-image-preview"); }));
  EXPECT_FALSE(rig.showing("qa-received-preview-spinner"));
  EXPECT_EQ(buttons(), QStringList({"view-files=View in Files", "reveal=View in Explorer", "open=Open file"}));

  rig.click("received-preview-open");
  ASSERT_TRUE(rig.waitFor([&] { return rig.fixture().count(channel::kOpenReceivedFile) == 1; }));
  // The first received file of the first completed transfer; since the wait above saw exactly one
  // open call, the last host call is that call and must carry this location.
  const QString location = rig.controller().completedIncomingTransfers().first().receivedFiles.first().location;
  EXPECT_EQ(argumentOf(rig.host().calls().back(), "location"), location);

  // At 390 x 844 the bar drops the reveal button but keeps the brand mark in the header.
  rig.resize(QSize(390, 844));
  rig.waitForFrame();
  EXPECT_EQ(buttons(), QStringList({"view-files=View in Files", "open=Open file"})) << "no reveal when compact";
  EXPECT_TRUE(rig.showing("preview-header-brand-mark"));
}

TEST_F(Preview, OneTextOffersItsTextAndACopyButNoReveal) {
  receive({test_support::textEntry("See you at ten")}, "text");
  EXPECT_EQ(textOf(rig, "qa-received-preview-title"), "Clipboard text received");
  EXPECT_EQ(textOf(rig, "qa-received-preview-summary"), "From Maya · Copied to your clipboard");
  const ReceivedFile text = rig.controller().completedIncomingTransfers().first().receivedFiles.first();
  // The text has no picture, so a fallback keyed by the received file's location shows its name
  // instead.
  EXPECT_TRUE(rig.showing("received-preview-fallback-" + text.location));
  EXPECT_EQ(textOf(rig, "qa-received-preview-fallback-name"), text.name);
  EXPECT_EQ(buttons(), QStringList({"view-files=View in Files", "view-text=View text", "open=Copy text"}));
  EXPECT_EQ(rig.fixture().count(channel::kReceivedFilePreview), 0) << "a text has no preview to load";

  rig.click("received-preview-view-text");
  rig.settle();
  // The dialog is looked up by object name under the page and checked through its opened property,
  // before and after Done.
  QObject* dialog = page()->findChild<QObject*>("clipboard-text-dialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->property("opened").toBool());
  EXPECT_EQ(textOf(rig, "clipboard-text-dialog-content"), "See you at ten");
  rig.click("clipboard-text-dialog-done");
  rig.settle();
  EXPECT_FALSE(dialog->property("opened").toBool());
  EXPECT_TRUE(rig.showing("received-transfer-preview"));
}

// The dialog is as high as its text needs, up to 520, and scrolls beyond;
// a right click offers Copy (of the selection, which it keeps) and Select
// All; the selection shows in brand blue.
TEST_F(Preview, TheClipboardTextDialogFitsItsTextAndCopiesTheSelection) {
  // Two lines for a dialog that fits its text, and sixty for one that reaches the 520 cap.
  const QString shortText = "Meet at the north entrance at ten.\nBring the keys.";
  QStringList lines;
  for (int i = 1; i <= 60; ++i) lines.append(QString("Line %1 of a long received text").arg(i));
  const QString longText = lines.join('\n');
  struct Case {
    const char* id;
    QString text;
    bool scrolls;
  };
  for (const Case& c : {Case{"short", shortText, false}, Case{"long", longText, true}}) {
    SCOPED_TRACE(c.id);
    // Each case receives its own transfer under its id, so the second case's transfer becomes the
    // featured one.
    receive({test_support::textEntry(c.text)}, c.id);
    rig.click("received-preview-view-text");
    rig.settle();
    QObject* dialog = page()->findChild<QObject*>("clipboard-text-dialog");
    ASSERT_TRUE(dialog && dialog->property("opened").toBool());
    QQuickItem* content = rig.find("clipboard-text-dialog-content");
    ASSERT_EQ(content->property("text").toString(), c.text);
    // Three parents up from the text is the ScrollView; a change in the dialog's nesting breaks
    // this lookup.
    QQuickItem* scroller = content->parentItem()->parentItem()->parentItem();  // the ScrollView
    const qreal height = dialog->property("height").toReal();
    if (c.scrolls) {
      // At the cap, the text is taller than the view around it, which is what makes it scroll.
      EXPECT_EQ(height, 520);
      EXPECT_GT(content->height(), scroller->height());
    } else {
      EXPECT_LT(height, 260) << "two lines give a small dialog";
      EXPECT_EQ(height, dialog->property("implicitHeight").toReal());
      // Half a pixel of slack absorbs rounding between the text's height and the view's.
      EXPECT_LE(content->height(), scroller->height() + 0.5) << "and show whole";
    }
    rig.click("clipboard-text-dialog-done");
    rig.settle();
  }

  // The menu on the short text: Copy waits for a selection, which a right
  // click leaves alone.
  rig.controller().dismissCompletedIncomingTransfers({"long"});
  rig.settle();
  // Dismissing "long" leaves the short text as the featured transfer, so its view-text button
  // shows again.
  ASSERT_TRUE(rig.showing("received-preview-view-text"));
  rig.click("received-preview-view-text");
  rig.settle();
  QQuickItem* content = rig.find("clipboard-text-dialog-content");
  ASSERT_EQ(content->property("text").toString(), shortText);
  rig.rightClick("clipboard-text-dialog-content");
  rig.settle();
  ASSERT_TRUE(rig.showing("qa-clipboard-text-menu"));
  // Copy stays disabled while nothing is selected.
  EXPECT_FALSE(rig.find("qa-clipboard-text-copy")->isEnabled());
  rig.click("qa-clipboard-text-select-all");
  rig.settle();
  EXPECT_FALSE(rig.showing("qa-clipboard-text-menu"));
  // Select All reports line breaks as U+2029, so they are turned back into '\n' before comparing
  // with the sent text.
  EXPECT_EQ(content->property("selectedText").toString().replace(QChar(0x2029), '\n'), shortText);
  // The selection is drawn in brand blue.
  const QImage picture = rig.grab();
  // The text item's box in scene coordinates bounds the pixel count, so only the dialog's text
  // area is searched.
  const QRectF area = content->mapRectToScene(QRectF(0, 0, content->width(), content->height()));
  int selected = 0;
  for (int y = int(area.top()); y < int(area.bottom()); ++y)
    for (int x = int(area.left()); x < int(area.right()); ++x)
      if (QColor(picture.pixel(x, y)) == QColor(0xFF155EEF)) ++selected;
  EXPECT_GT(selected, 500) << "the selection shows";

  // Selects the first four characters, "Meet", then clears the clipboard so the text found there
  // afterwards can only come from Copy.
  QMetaObject::invokeMethod(content, "select", Q_ARG(int, 0), Q_ARG(int, 4));
  QGuiApplication::clipboard()->clear();
  rig.rightClick("clipboard-text-dialog-content");
  rig.settle();
  EXPECT_EQ(content->property("selectedText").toString(), "Meet") << "the right click keeps the selection";
  ASSERT_TRUE(rig.find("qa-clipboard-text-copy")->isEnabled());
  rig.click("qa-clipboard-text-copy");
  rig.settle();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Meet");
}

TEST_F(Preview, AFileAndATextListTheirItemsAndRevealTheFile) {
  receive({file("report.pdf"), test_support::textEntry("figures")}, "mixed");
  EXPECT_EQ(textOf(rig, "qa-received-preview-title"), "2 items received");
  EXPECT_EQ(textOf(rig, "qa-received-preview-summary"),
            "From Maya · Files saved to Downloads / Kestrovane · Text copied to your clipboard");
  EXPECT_TRUE(rig.findText("2 items ready"));
  // A file and a text give View files and reveal but neither View text nor an open button.
  EXPECT_EQ(buttons(), QStringList({"view-files=View files", "reveal=View in Explorer"}));
  rig.click("received-preview-reveal");
  ASSERT_TRUE(rig.waitFor([&] { return rig.fixture().count(channel::kRevealReceivedFile) == 1; }));
  // The reveal goes to the saved file, not the text.
  EXPECT_TRUE(argumentOf(rig.host().calls().back(), "location").endsWith("report.pdf"));
}

TEST_F(Preview, TwoTextsAreCopiedAndHaveNothingToReveal) {
  receive({test_support::textEntry("one"), test_support::textEntry("two", "Clipboard text (2)")}, "texts");
  EXPECT_EQ(textOf(rig, "qa-received-preview-title"), "2 items received");
  EXPECT_EQ(textOf(rig, "qa-received-preview-summary"), "From Maya · Copied to your clipboard");
  // With only texts there is nothing to reveal or open, so View files is the only button.
  EXPECT_EQ(buttons(), QStringList({"view-files=View files"}));
}

TEST_F(Preview, EarlierTransfersAreGroupedAndOnlyASingleFileRowOpens) {
  receive({file("a.txt"), file("b.txt")}, "first");
  receive({file("c.txt")}, "second");
  // The featured transfer is the newest; only older ones are counted as grouped.
  EXPECT_EQ(textOf(rig, "qa-received-preview-earlier"), "1 earlier transfer is grouped here");
  receive({file("d.txt")}, "third");
  EXPECT_EQ(textOf(rig, "qa-received-preview-earlier"), "2 earlier transfers are grouped here");

  const QList<TransferRecord>& completed = rig.controller().completedIncomingTransfers();
  ASSERT_EQ(completed.size(), 3);
  // Here the list runs newest first: index 2 is "first" with two files and index 1 is "second"
  // with c.txt.
  QQuickItem* several = rig.find("received-transfer-stack-" + completed[2].id);
  QQuickItem* single = rig.find("received-transfer-stack-" + completed[1].id);
  ASSERT_TRUE(several && single);
  EXPECT_FALSE(several->isEnabled());
  EXPECT_TRUE(single->isEnabled());
  // Clicking the disabled row for two files opens nothing, so the single open call that follows
  // comes from the c.txt row.
  rig.click(several);
  rig.click(single);
  ASSERT_TRUE(rig.waitFor([&] { return rig.fixture().count(channel::kOpenReceivedFile) == 1; }));
  EXPECT_TRUE(argumentOf(rig.host().calls().back(), "location").endsWith("c.txt"));
}

// A newer transfer becomes the featured one while the preview is open; the
// earlier one's preview, arriving late, is dropped; closing dismisses both.
TEST_F(Preview, FollowsTheControllerDropsALatePreviewAndDismissesAllItShowed) {
  // Each request is kept with its location, so a load can be answered by file name later.
  std::vector<std::pair<QString, std::unique_ptr<embedding::MethodResult>>> held;
  rig.host().handle(channel::kReceivedFilePreview,
                    [&held](const embedding::MethodCall& call, std::unique_ptr<embedding::MethodResult> result) {
                      held.emplace_back(argumentOf(call, "location"), std::move(result));
                    });
  // Each load is answered in the end with a picture of its own file.
  const auto answer = [&held](const char* name, const QByteArray& bytes) {
    // Answers each request for the named file once, then drops it; the null check keeps a second
    // answer for the same name from touching a dropped result.
    for (auto& [location, result] : held) {
      if (result && location.endsWith(name)) result->success(Value(embedding::ByteList(bytes.begin(), bytes.end())));
      if (location.endsWith(name)) result.reset();
    }
  };
  receive({file("first.png")}, "first");
  // The featured preview and a thumbnail of "first" are pending before "second" arrives.
  ASSERT_TRUE(rig.waitFor([&] { return held.size() >= 2; }));
  receive({file("second.png")}, "second");
  rig.settle();
  // "second" has become the featured transfer once two of its own requests are pending.
  ASSERT_TRUE(rig.waitFor([&] {
    return std::count_if(held.begin(), held.end(), [](const auto& h) { return h.first.endsWith("second.png"); }) >= 2;
  }));
  EXPECT_EQ(textOf(rig, "qa-received-preview-earlier"), "1 earlier transfer is grouped here");

  const QByteArray second = scenes::png(20, 20, Qt::green);
  answer("second.png", second);
  ASSERT_TRUE(rig.waitFor([&] { return rig.showing("received-image-preview"); }));
  const QByteArray first = scenes::png(20, 20, Qt::red);
  // The late answer for "first" arrives after "second" is shown; five frames give it time to land
  // before the checks.
  answer("first.png", first);
  for (int i = 0; i < 5; ++i) rig.waitForFrame();
  // Both the page and the image still hold the bytes of "second".
  EXPECT_EQ(page()->property("previewBytes").toByteArray(), second);
  EXPECT_EQ(rig.find("received-image-preview")->property("bytes").toByteArray(), second);

  rig.click("received-preview-close");
  rig.settle();
  EXPECT_FALSE(rig.showing("received-transfer-preview"));
  // Close dismisses both the featured transfer and the grouped one, leaving no completed
  // transfers.
  EXPECT_TRUE(rig.controller().completedIncomingTransfers().isEmpty());
}

// A preview that arrives after the page went changes nothing.
TEST_F(Preview, APreviewAfterClosingIsDropped) {
  // Keeps the last preview request unanswered until the page has gone.
  std::unique_ptr<embedding::MethodResult> held;
  rig.host().handle(channel::kReceivedFilePreview,
                    [&held](const embedding::MethodCall&, std::unique_ptr<embedding::MethodResult> result) {
                      held = std::move(result);
                    });
  receive({file("late.png")}, "late");
  ASSERT_TRUE(rig.waitFor([&] { return held != nullptr; }));
  // View files leaves the preview for the Files section.
  rig.click("received-preview-view-files");
  rig.settle();
  EXPECT_FALSE(rig.showing("received-transfer-preview"));
  EXPECT_EQ(rig.mainScreen()->property("section").toString(), "files");
  const QByteArray bytes = scenes::png(8, 8, Qt::blue);
  // Answering now must neither bring the page back nor fail; after three frames no preview page
  // exists.
  held->success(Value(embedding::ByteList(bytes.begin(), bytes.end())));
  for (int i = 0; i < 3; ++i) rig.waitForFrame();
  EXPECT_EQ(rig.find("received-transfer-preview"), nullptr);
}

// The host makes received file names safe; a sender's name and a text
// arrive as they were sent.
TEST_F(Preview, ASendersNameAndATextWithMarkupArePlainTextAndFetchNothing) {
  // A local server with no other clients, whose port is put in an image tag; if any received text
  // were drawn as rich text, loading the image would leave a connection waiting here.
  QTcpServer bait;
  ASSERT_TRUE(bait.listen(QHostAddress::LocalHost));
  const QString image = QStringLiteral("<img src=\"http://127.0.0.1:%1/x.png\">").arg(bait.serverPort());
  // The sender's name carries markup of its own.
  sender = &scenes::device(rig, "<b>x</b>");
  // The same tag also arrives inside a transfer with a file, which is then grouped behind the
  // text-only one.
  receive({file("a.txt"), test_support::textEntry(image)}, "earlier");
  receive({test_support::textEntry(image)}, "text");
  scenes::expectPlainText(rig, "From <b>x</b>");
  rig.click("received-preview-view-text");
  rig.settle();
  scenes::expectPlainText(rig, image);
  // A second of rig time for any fetch to reach the server before the check.
  rig.advance(1s);
  EXPECT_FALSE(bait.hasPendingConnections()) << "a received text's image was fetched";
}

}  // namespace
