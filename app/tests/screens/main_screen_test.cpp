// The main screen on the real controller: its layouts at the breakpoint, the
// sections and their navigation, the controller listener's rules (entries,
// errors, overlays) and the drop overlay.
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "controllers/kestrovane_controller.h"
#include "tests/controllers/support/controller_fixture.h"
#include "embedding/platform_channel.h"
#include "tests/screens/support/scenes.h"
#include "tests/screens/support/screen_rig.h"
#include "tests/screens/support/section_setup.h"
#include "tests/support/await.h"
#include "tests/support/fake_platform_host.h"
#include "tests/support/transfer_peer.h"

namespace {

using embedding::Value;
using embedding::ValueList;
using embedding::ValueMap;
using screen_testing::ScreenRig;
using namespace std::chrono_literals;

// The main screen's `section` property, such as "nearby" on start.
QString section(ScreenRig& rig) { return rig.mainScreen()->property("section").toString(); }

// The section element shown now.
QQuickItem* sectionItem(ScreenRig& rig) {
  // Each section is loaded under the key qa-section-<name>, and its `item` property holds the
  // built element; there is none if no such loader is found.
  QQuickItem* loader = rig.find("qa-section-" + section(rig));
  return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
}

// Files dropped on the window, as the host reports them.
void drop(ScreenRig& rig, const QString& path) {
  // One `filesDropped` event whose list holds one map with the path, the file name and its size on
  // disk now. QFileInfo gives size 0 for a missing file.
  rig.host().sendEvent("filesDropped", ValueList{ValueMap{{"path", Value(path.toStdString())},
                                                          {"name", Value(QFileInfo(path).fileName().toStdString())},
                                                          {"size", Value(static_cast<std::int64_t>(QFileInfo(path).size()))}}});
}

TEST(MainScreenLayout, TheWideLayoutStartsAt760) {
  struct Case {
    qreal width;
    bool wide;
  };
  // The cases straddle the breakpoint: 760 is wide and 759.9 is not, so the rule is on the
  // fractional width, not on the rounded window size.
  for (const Case c : {Case{1280, true}, Case{760, true}, Case{759.9, false}, Case{759, false}, Case{390, false}}) {
    SCOPED_TRACE(c.width);
    // The window is rounded up so that it can hold the fractional width; for example, 759.9 gives
    // a 760-wide window.
    ScreenRig rig(QSize(static_cast<int>(std::ceil(c.width)), 720));
    rig.startOnMainScreen();
    // Setting the content item's width directly gives the screen widths, such as 759.9, that an
    // integer QSize cannot.
    rig.window().contentItem()->setWidth(c.width);
    rig.waitForFrame();
    EXPECT_EQ(rig.mainScreen()->width(), c.width);
    EXPECT_EQ(rig.showing("desktop-sidebar"), c.wide);
    EXPECT_EQ(rig.showing("mobile-bottom-navigation"), !c.wide);
    EXPECT_EQ(rig.showing("qa-mobile-settings"), !c.wide);
    // In the wide layout the sidebar has a fixed width of 224.
    if (c.wide) EXPECT_EQ(rig.find("desktop-sidebar")->width(), 224);
  }
}

// Where everything of a section's page heading lies, relative to the
// heading, with what it shows: one line per item that shows.
std::string headingLayout(ScreenRig& rig) {
  QStringList lines;
  QQuickItem* title = nullptr;
  // The last title in tree order that shows is kept, so titles in hidden items are skipped.
  for (QQuickItem* candidate : rig.findAll("qa-page-heading-title")) {
    if (ScreenRig::showing(candidate)) title = candidate;
  }
  if (!title) return "no heading";
  // Positions are taken relative to the title's grandparent, which stands for the whole heading.
  QQuickItem* heading = title->parentItem()->parentItem();
  // A std::function is used so that the lambda can call itself for the children.
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
    if (!ScreenRig::showing(item)) return;
    const QRectF r = item->mapRectToItem(heading, QRectF(0, 0, item->width(), item->height()));
    // The class name is cut at its first underscore, so generated suffixes on QML type names do
    // not make equal layouts differ between rigs. Each line reads like `Text 'Files' 0,4 120x28`.
    lines.append(QStringLiteral("%1 '%2' %3,%4 %5x%6")
                     .arg(QString::fromLatin1(item->metaObject()->className()).section('_', 0, 0),
                          item->property("text").toString())
                     .arg(qRound(r.x())).arg(qRound(r.y())).arg(qRound(r.width())).arg(qRound(r.height())));
    // Hidden items return at the top of `walk`, so their children are never listed.
    for (QQuickItem* child : item->childItems()) walk(child);
  };
  walk(heading);
  return lines.join('\n').toStdString();
}

// A section with history and received items, in a window of this size.
void openSection(ScreenRig& rig, const QString& name) {
  // One received record that carries a 2,400,000-byte photo, and one default record with id "out",
  // so that the sections have entries to show.
  const ReceivedFile photo = screen_testing::receivedFile(rig, "IMG_2041.jpg", 2'400'000);
  screen_testing::seed(rig, {screen_testing::makeRecord(rig, {.id = "in", .direction = TransferDirection::received,
                                                              .files = {photo.name}, .totalBytes = photo.size,
                                                              .receivedFiles = {photo}}),
                             screen_testing::makeRecord(rig, {.id = "out"})});
  // The records are seeded before the screen starts, so they are there when the section is first
  // built.
  rig.startOnMainScreen();
  screen_testing::showSection(rig, name);
  rig.settle();
}

// The section stays as it is while the window crosses 760 either way, and
// its heading then lies exactly as in a section freshly opened at that size.
TEST(MainScreenLayout, AHeadingAfterCrossing760LiesAsAFreshOne) {
  const QSize wide(1280, 720), compact(390, 844);
  for (const char* name : {"activity", "files", "settings"}) {
    SCOPED_TRACE(name);
    // `fresh[0]` is the wide layout and `fresh[1]` the compact one, each taken from a new rig that
    // opened the section at that size.
    std::string fresh[2];
    for (const int i : {0, 1}) {
      ScreenRig rig(i == 0 ? wide : compact);
      openSection(rig, name);
      fresh[i] = headingLayout(rig);
    }
    ScreenRig rig(wide);
    openSection(rig, name);
    EXPECT_EQ(headingLayout(rig), fresh[0]);
    // Two rounds, so a layout that drifts only on a repeated crossing also fails.
    for (int round = 0; round < 2; ++round) {
      rig.resize(compact);
      rig.settle();
      EXPECT_EQ(headingLayout(rig), fresh[1]) << "after narrowing";
      rig.resize(wide);
      rig.settle();
      EXPECT_EQ(headingLayout(rig), fresh[0]) << "after widening";
    }
  }
}

TEST(MainScreenSections, TheSidebarChoosesEachSectionAndNotificationsKeepIt) {
  ScreenRig rig;
  rig.startOnMainScreen();
  // The screen starts on the nearby section.
  EXPECT_EQ(section(rig), "nearby");
  for (const char* name : {"activity", "files", "settings", "about", "nearby"}) {
    SCOPED_TRACE(name);
    rig.click(QStringLiteral("qa-sidebar-") + name);
    ASSERT_EQ(section(rig), name);
    QQuickItem* shown = sectionItem(rig);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(rig.find(QStringLiteral("qa-sidebar-") + name)->property("selected").toBool());
    // Controller notifications must change neither the section nor the built element; a different
    // pointer means the element was rebuilt.
    for (int i = 0; i < 3; ++i) rig.notify();
    rig.waitForFrame();
    EXPECT_EQ(section(rig), name);
    EXPECT_EQ(sectionItem(rig), shown) << "the section was built again";
  }
  // A layout change keeps the section element as it is.
  rig.click("qa-sidebar-files");
  QQuickItem* files = sectionItem(rig);
  // Going from wide to compact keeps the same loaded element, and the empty state of files still
  // shows.
  rig.resize(QSize(390, 844));
  EXPECT_EQ(section(rig), "files");
  EXPECT_EQ(sectionItem(rig), files);
  EXPECT_TRUE(rig.showing("received-files-empty-state"));
}

TEST(MainScreenSections, SettingsIsReachedOnlyThroughTheTopBarInTheCompactLayout) {
  ScreenRig rig(QSize(390, 844));
  rig.startOnMainScreen();
  // The bottom bar has four entries and no settings entry; "mobile-nav-about" has no qa- prefix,
  // unlike the others.
  const QStringList bottom = {"qa-mobile-nav-nearby", "qa-mobile-nav-activity", "qa-mobile-nav-files", "mobile-nav-about"};
  const QStringList labels = {"Nearby", "Activity", "Files", "About"};
  for (qsizetype i = 0; i < bottom.size(); ++i) {
    ASSERT_TRUE(rig.showing(bottom[i]));
    EXPECT_EQ(rig.find(bottom[i])->property("label").toString(), labels[i]);
  }
  rig.click("mobile-nav-about");
  EXPECT_EQ(section(rig), "about");
  EXPECT_TRUE(rig.showing("about-content"));
  EXPECT_TRUE(rig.find("mobile-nav-about")->property("selected").toBool());

  rig.click("qa-mobile-settings");
  EXPECT_EQ(section(rig), "settings");
  // While settings is open, none of the bottom entries is marked as selected.
  for (const QString& key : bottom) EXPECT_FALSE(rig.find(key)->property("selected").toBool()) << key.toStdString();

  rig.click("qa-mobile-nav-activity");
  EXPECT_EQ(section(rig), "activity");
  EXPECT_TRUE(rig.showing("activity-empty-state"));
}

TEST(MainScreenListener, AttachedEntriesSwitchToNearbyAndRemovedOnesDoNot) {
  ScreenRig rig;
  rig.startOnMainScreen();
  // A 10-byte file in the fixture's folder, so that the drop has a real path and size.
  const QString path = test_support::makeFile(rig.fixture().folder.filePath("a.txt"), 10);
  rig.click("qa-sidebar-activity");
  // The drop is made from the activity section; once the controller holds the file, the screen
  // must have moved to nearby.
  drop(rig, path);
  ASSERT_TRUE(rig.waitFor([&] { return rig.controller().selectedFiles().size() == 1; }));
  EXPECT_EQ(section(rig), "nearby");

  rig.click("qa-sidebar-activity");
  // A removal empties the selection, yet the section stays on activity.
  rig.controller().removeSelectedFile(rig.controller().selectedFiles().first());
  EXPECT_TRUE(rig.controller().selectedFiles().isEmpty());
  EXPECT_EQ(section(rig), "activity");
}

class ErrorSnacks : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.startOnMainScreen();
    QObject* host = rig.mainScreen()->findChild<QObject*>("qa-snack-host");
    ASSERT_NE(host, nullptr);
    // The spy is made after the screen starts, because the snack host is found under the main
    // screen.
    shown = std::make_unique<QSignalSpy>(host, SIGNAL(shown(QString)));
  }

  // A failed operation: its sentence becomes the controller's error text.
  void fail(const std::string& method, QCoro::Task<void> operation) {
    // The error is armed before the operation runs, so the awaited call fails.
    rig.fixture().answerError(method);
    test_support::await(std::move(operation));
    rig.waitForFrame();
    // Two frames are waited so that the screen has taken up the error before the caller counts
    // what showed.
    rig.waitForFrame();
  }
  void failOpeningTheFolder() { fail("openReceiveFolder", rig.controller().openReceiveFolder()); }
  void failOpeningAPage() { fail("openExternalUrl", rig.controller().openTermsPage()); }

  QStringList texts() const {
    QStringList all;
    // Each recorded emission's first argument is the shown sentence, in the order shown.
    for (const QList<QVariant>& arguments : *shown) all.append(arguments.first().toString());
    return all;
  }

  ScreenRig rig;
  std::unique_ptr<QSignalSpy> shown;
};

// Each failure shows its sentence once, also the same sentence again.
TEST_F(ErrorSnacks, EachFailureShowsItsSentenceAlsoWhenItRepeats) {
  failOpeningTheFolder();
  ASSERT_EQ(shown->count(), 1);
  const QString folderError = texts().first();
  EXPECT_EQ(folderError, "Downloads / Kestrovane could not be opened.");
  // Once shown, the controller's error text is cleared, which lets the same sentence count as new
  // the next time.
  EXPECT_FALSE(rig.controller().errorMessage()) << "the shown error is cleared";

  // An identical second failure must add a second entry, not be swallowed as unchanged.
  failOpeningTheFolder();
  EXPECT_EQ(texts(), QStringList({folderError, folderError}));
  EXPECT_FALSE(rig.controller().errorMessage());

  // Notifications that bring no new failure show nothing.
  rig.controller().clearError();
  rig.waitForFrame();
  rig.waitForFrame();
  EXPECT_EQ(shown->count(), 2);

  failOpeningAPage();
  failOpeningTheFolder();
  // The page's sentence is not pinned here: the test checks only that it sits third and differs
  // from the folder's sentence.
  EXPECT_EQ(texts(), QStringList({folderError, folderError, texts().value(2), folderError}));
  EXPECT_NE(texts().value(2), folderError);

  // The bar shows the text and closes by itself.
  rig.advance(400ms);
  EXPECT_TRUE(rig.showing("qa-snack-bar"));
  EXPECT_EQ(rig.find("qa-snack-bar-text")->property("text").toString(), folderError);
  rig.advance(5s);
  EXPECT_FALSE(rig.showing("qa-snack-bar"));
}

TEST_F(ErrorSnacks, TwoErrorsBeforeTheNextFrameBothShowAndTheSecondReplacesTheFirst) {
  rig.fixture().answerError("openReceiveFolder");
  rig.fixture().answerError("openExternalUrl");
  // Both fail within one turn of the event loop, before a frame.
  auto first = rig.controller().openReceiveFolder();
  auto second = rig.controller().openTermsPage();
  test_support::await(std::move(first));
  test_support::await(std::move(second));
  ASSERT_TRUE(rig.waitFor([&] { return shown->count() == 2; }));
  rig.advance(400ms);
  // The bar ends up showing the second sentence.
  EXPECT_EQ(rig.find("qa-snack-bar-text")->property("text").toString(), texts().last());
}

// Offers from a real sender over loopback, and what the overlays make of them.
class Overlays : public ::testing::Test {
 protected:
  void startWith(bool autoAccept) {
    // The settings file is written before start, so the controller starts with auto-accept on.
    if (autoAccept) rig.fixture().writeSupportFile("settings.json", R"({"autoAcceptTransfers": true})");
    // A 30 s decision time keeps an unanswered offer pending for the length of a test.
    rig.start([](ControllerEnvironment& environment) { environment.transferTimings.decision = 30s; });
    ASSERT_TRUE(rig.waitForStart());
  }

  // Starts a send to the controller; it runs until answered.
  QCoro::Task<void> offer(test_support::TransferPeer& sender, const QString& id) {
    // A 1000-byte file named after the id, offered to this controller as a nearby peer under that
    // transfer id.
    const QString path = test_support::makeFile(rig.fixture().folder.filePath(id + ".bin"), 1000);
    return sender.service->sendFiles({test_support::fileEntry(path)}, rig.fixture().asNearbyPeer(&rig.controller()),
                                     TransferPurpose::standard, std::nullopt, id);
  }

  // Found by objectName among the main screen's children, so an overlay can be spied on before it
  // opens.
  QObject* overlay(const char* key) { return rig.mainScreen()->findChild<QObject*>(key); }

  ScreenRig rig;
  test_support::TransferPeer sender{QStringLiteral("Sender")};
};

TEST_F(Overlays, OneApprovalOverlayHoweverManyNotificationsFollow) {
  startWith(false);
  rig.finishSplash();
  QSignalSpy opened(overlay("qa-approval-overlay"), SIGNAL(opened()));
  auto sending = offer(sender, "asked");
  ASSERT_TRUE(rig.waitFor([&] { return rig.showing("incoming-transfer-approval"); }));
  // Ten notifications with frames between them must not open a second overlay or add a second
  // approval item.
  for (int i = 0; i < 10; ++i) {
    rig.notify();
    rig.waitForFrame();
  }
  rig.settle();
  EXPECT_EQ(opened.count(), 1);
  EXPECT_EQ(rig.findAll("incoming-transfer-approval").size(), 1);

  // Declining answers the offer and closes the overlay.
  rig.click("incoming-decline-button");
  test_support::await(std::move(sending));
  // The sender sees the decline as the transfer's finishing message.
  EXPECT_EQ(sender.finishOf("asked")->message, "The recipient declined.");
  rig.settle();
  EXPECT_FALSE(rig.showing("incoming-transfer-approval"));
  EXPECT_EQ(opened.count(), 1);
}

TEST_F(Overlays, AutoAcceptOpensNoApprovalAndTheReceivedPreviewOpensFilesOnRequest) {
  startWith(true);
  rig.finishSplash();
  QSignalSpy approvals(overlay("qa-approval-overlay"), SIGNAL(opened()));
  auto sending = offer(sender, "auto");
  test_support::await(std::move(sending));
  ASSERT_TRUE(rig.waitFor([&] { return rig.showing("received-transfer-preview"); }));
  rig.settle();
  EXPECT_EQ(approvals.count(), 0);
  ASSERT_EQ(rig.controller().completedIncomingTransfers().size(), 1);

  rig.click("received-preview-view-files");
  rig.settle();
  EXPECT_FALSE(rig.showing("received-transfer-preview"));
  EXPECT_TRUE(rig.controller().completedIncomingTransfers().isEmpty()) << "the shown transfers are dismissed";
  EXPECT_EQ(section(rig), "files");
}

TEST_F(Overlays, ApprovalComesBeforeThePreviewAndThePreviewFollowsWhenItCloses) {
  // Both arise during the splash: a received transfer, then an offer.
  startWith(true);
  // The first offer is auto-accepted and completes during the splash.
  test_support::await(offer(sender, "first"));
  ASSERT_TRUE(rig.waitFor([&] { return rig.controller().completedIncomingTransfers().size() == 1; }));
  // Auto-accept is then turned off, so the second offer waits for approval.
  test_support::await(rig.controller().setAutoAcceptTransfers(false));
  auto second = offer(sender, "second");
  ASSERT_TRUE(rig.waitFor([&] { return rig.controller().pendingIncoming() != nullptr; }));

  // When the splash ends, the pending approval shows first and the preview waits behind it.
  rig.finishSplash();
  rig.settle();
  EXPECT_TRUE(rig.showing("incoming-transfer-approval"));
  EXPECT_FALSE(rig.showing("received-transfer-preview"));

  rig.click("incoming-decline-button");
  test_support::await(std::move(second));
  rig.settle();
  EXPECT_FALSE(rig.showing("incoming-transfer-approval"));
  // Declining the second offer closes the approval and brings the preview forward.
  EXPECT_TRUE(rig.showing("received-transfer-preview"));

  // Closed with an outcome and no result: dismissed, the section kept.
  rig.click("received-preview-close");
  rig.settle();
  EXPECT_FALSE(rig.showing("received-transfer-preview"));
  EXPECT_TRUE(rig.controller().completedIncomingTransfers().isEmpty());
  EXPECT_EQ(section(rig), "nearby");
}

// A failure while an overlay is open shows over it, clear of its action
// bar, and the overlay stays: the picture has the bar's ink where the bar is.
void expectSnackOver(ScreenRig& rig, const QString& overlayKey, const QString& text) {
  ASSERT_TRUE(rig.waitFor([&] { return rig.showing("qa-snack-bar"); }));
  // After 400 ms the bar shows its text, which is then compared.
  rig.advance(400ms);
  EXPECT_EQ(rig.find("qa-snack-bar-text")->property("text").toString(), text);
  QQuickItem* overlay = rig.find(overlayKey);
  ASSERT_TRUE(overlay && rig.showing(overlay)) << "the overlay stays open";
  QQuickItem* bar = rig.find("qa-snack-bar");
  const QImage picture = rig.grab();
  // The point lies 6 pixels in from the bar's left edge, at half its height; its colour must be
  // exactly the bar's colour, so nothing of the overlay is drawn over it.
  const QPoint inside = bar->mapToScene(QPointF(6, bar->height() / 2)).toPoint();
  EXPECT_EQ(QColor(picture.pixel(inside)), QColor(0xFF0D1528)) << "the bar is drawn over the overlay";
  const qreal barBottom = bar->mapToScene(QPointF(0, bar->height())).y();
  // The bar's bottom edge must stay above the overlay's bottom action bar.
  EXPECT_LE(barBottom, rig.window().height() - overlay->property("bottomBarHeight").toReal());
}

class ErrorsOverOverlays : public ::testing::TestWithParam<QSize> {
 protected:
  ErrorsOverOverlays() : rig(GetParam()) {}
  ScreenRig rig;
};

TEST_P(ErrorsOverOverlays, OpeningAFileThatWentAwayFromThePreview) {
  screen_testing::startLingering(rig, true);
  screen_testing::Device& sender = screen_testing::device(rig, "Sender");
  sender.offer(rig, {test_support::fileEntry(screen_testing::makeFile(rig, "gone.bin", 1000))}, "gone");
  ASSERT_TRUE(rig.waitFor([&] { return rig.showing("received-preview-open"); }));
  rig.settle();
  // The host reports the received file as missing, so opening it fails.
  rig.host().answerValue(platform_channel::kReceivedFileExists, Value(false));
  // The spy starts only now, so it counts just the sentences from the clicks below.
  QSignalSpy shown(rig.mainScreen()->findChild<QObject*>("qa-snack-host"), SIGNAL(shown(QString)));
  rig.click("received-preview-open");
  expectSnackOver(rig, "received-transfer-preview", "This file has been moved or deleted.");

  // Pressed again, once the bar has gone or while it shows: said again each time.
  rig.advance(5s);
  ASSERT_FALSE(rig.showing("qa-snack-bar"));
  rig.click("received-preview-open");
  expectSnackOver(rig, "received-transfer-preview", "This file has been moved or deleted.");
  rig.click("received-preview-open");
  ASSERT_TRUE(rig.waitFor([&] { return shown.count() == 3; })) << shown.count();
}

TEST_P(ErrorsOverOverlays, AFailureWhileAnOfferWaits) {
  screen_testing::startLingering(rig, false);
  screen_testing::Device& sender = screen_testing::device(rig, "Sender");
  sender.offer(rig, {test_support::fileEntry(screen_testing::makeFile(rig, "asked.bin", 1000))}, "asked");
  ASSERT_TRUE(rig.waitFor([&] { return rig.showing("incoming-decline-button"); }));
  rig.settle();
  // The error comes while the approval is open, from an operation not started by the overlay.
  rig.fixture().answerError(platform_channel::kOpenReceiveFolder);
  test_support::await(rig.controller().openReceiveFolder());
  expectSnackOver(rig, "incoming-transfer-approval", "Downloads / Kestrovane could not be opened.");
}

// An offer accepted over an open preview whose receive folder cannot be
// prepared: the approval closes, the preview stays with the failure over it.
TEST_P(ErrorsOverOverlays, AnAcceptThatFailsOverThePreview) {
  screen_testing::startLingering(rig, true);
  screen_testing::Device& sender = screen_testing::device(rig, "Sender");
  sender.offer(rig, {test_support::fileEntry(screen_testing::makeFile(rig, "first.bin", 1000))}, "first");
  ASSERT_TRUE(rig.waitFor([&] { return rig.showing("received-preview-open"); }));
  // After the first transfer's preview is open, auto-accept is turned off so the second offer asks
  // for approval.
  test_support::await(rig.controller().setAutoAcceptTransfers(false));
  sender.offer(rig, {test_support::fileEntry(screen_testing::makeFile(rig, "second.bin", 1000))}, "second");
  ASSERT_TRUE(rig.waitFor([&] { return rig.showing("incoming-accept-button"); }));
  rig.settle();
  // Preparing the receive location fails, so the accept closes the approval and reports the
  // failure over the preview.
  rig.fixture().answerError(platform_channel::kPrepareReceiveLocation);
  rig.click("incoming-accept-button");
  ASSERT_TRUE(rig.waitFor([&] { return !rig.showing("incoming-transfer-approval"); }));
  expectSnackOver(rig, "received-transfer-preview", "Downloads / Kestrovane could not be prepared.");
}

// The test names come from the width: above 760 is "Wide", otherwise "Compact".
INSTANTIATE_TEST_SUITE_P(BothSizes, ErrorsOverOverlays, ::testing::Values(QSize(1280, 720), QSize(390, 844)),
                         [](const auto& info) { return info.param.width() > 760 ? "Wide" : "Compact"; });

TEST(MainScreenDrop, TheDropOverlayCoversSidebarAndContent) {
  ScreenRig rig;
  rig.startOnMainScreen();
  EXPECT_FALSE(rig.showing("macos-dropzone-overlay"));
  rig.host().sendEvent("dragActiveChanged", Value(true));
  ASSERT_TRUE(rig.waitFor([&] { return rig.showing("macos-dropzone-overlay"); }));
  QQuickItem* overlay = rig.find("macos-dropzone-overlay");
  // The overlay has the main screen's full size, so it covers both the sidebar and the content.
  EXPECT_EQ(overlay->size(), rig.mainScreen()->size());
  EXPECT_TRUE(rig.findText("Drop files to add them"));
  EXPECT_TRUE(rig.findText("They’ll be ready to send to a nearby device."));
  // A click on the sidebar lands on the overlay.
  rig.click("qa-sidebar-activity");
  EXPECT_EQ(section(rig), "nearby");

  rig.host().sendEvent("dragActiveChanged", Value(false));
  ASSERT_TRUE(rig.waitFor([&] { return !rig.showing("macos-dropzone-overlay"); }));
  // After the drag ends, the same click reaches the sidebar.
  rig.click("qa-sidebar-activity");
  EXPECT_EQ(section(rig), "activity");
}

}  // namespace
