// The Nearby section on the real controller: the header's status and refresh
// button through start-up and visibility, the devices panel's states, the
// device rows, the tap rules with the send-source dialog, and names that
// carry markup.
#include <QQuickItem>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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
using screen_testing::textOf;
using namespace std::chrono_literals;
namespace channel = platform_channel;

// What the devices panel shows now.
QString panelShows(ScreenRig& rig) { return rig.find("nearby-devices-panel")->property("showing").toString(); }

// The send-source dialog (a popup, so not among the items).
QObject* dialog(ScreenRig& rig) { return rig.mainScreen()->findChild<QObject*>("send-source-dialog"); }
// Reads the popup's "opened" property; dialog() must have found the popup.
bool dialogOpen(ScreenRig& rig) { return dialog(rig)->property("opened").toBool(); }

// Compares by id against the controller's current recipients, scanning every selected peer.
bool selected(ScreenRig& rig, const QString& id) {
  for (const NearbyPeer& peer : rig.controller().selectedPeers()) {
    if (peer.id == id) return true;
  }
  return false;
}

// The main screen over a start-up held at one host request, whose answer
// is the caller's to give.
std::unique_ptr<embedding::MethodResult> startHeld(ScreenRig& rig) {
  // The slot is shared, so the handler copied into the host and this function see the same result.
  auto held = std::make_shared<std::unique_ptr<embedding::MethodResult>>();
  // The handler keeps the result instead of answering it, which leaves start-up waiting at this
  // request.
  rig.host().handle(channel::kLaunchAtStartupEnabled,
                    [held](const embedding::MethodCall&, std::unique_ptr<embedding::MethodResult> result) {
                      *held = std::move(result);
                    });
  rig.start();
  // Waits until start-up has actually reached the held request.
  EXPECT_TRUE(rig.waitFor([&] { return *held != nullptr; }));
  // The splash is dismissed so the main screen shows while start-up is still held.
  rig.finishSplash();
  // The caller must answer the result. It is null if the request never arrived.
  return std::move(*held);
}

// The header and the panel through the start-up (held at one host request)
// and after it, with the device visible or hidden.
TEST(NearbyHeader, StatusRefreshButtonAndPanelFollowStartUpAndVisibility) {
  struct Case {
    bool visible;
    bool starting;
    const char* status;
    bool enabled;
    bool spinning;
    const char* panel;
  };
  // While starting and visible, the button is disabled and spins and the panel loads. A hidden
  // device shows "visibility-off" in both phases, and its button neither spins nor is enabled. The
  // status text follows start-up, not visibility.
  const Case cases[] = {
      {true, true, "Starting local discovery…", false, true, "loading"},
      {true, false, "Ready to share on this network", true, false, "empty"},
      {false, true, "Starting local discovery…", false, false, "visibility-off"},
      {false, false, "Hidden from nearby devices", false, false, "visibility-off"},
  };
  // Each case gets a fresh rig, so settings and start-up state do not carry over between cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "visible " << c.visible << ", starting " << c.starting);
    ScreenRig rig;
    // Written before start-up so the controller loads the device as hidden.
    if (!c.visible) rig.fixture().writeSupportFile("settings.json", R"({"visible": false})");
    std::unique_ptr<embedding::MethodResult> held = startHeld(rig);
    ASSERT_NE(held, nullptr);
    if (!c.starting) {
      // std::exchange leaves the local null, so the request is not answered a second time below.
      std::exchange(held, nullptr)->success(Value(false));
      ASSERT_TRUE(rig.waitForStart());
    }
    // Lets timers and bindings run before the screen is read.
    rig.advance(100ms);
    EXPECT_EQ(rig.controller().isStarting(), c.starting);
    EXPECT_EQ(textOf(rig, "qa-nearby-status"), c.status);
    QQuickItem* refresh = rig.find("refresh-devices-button");
    EXPECT_EQ(refresh->isEnabled(), c.enabled);
    EXPECT_EQ(refresh->property("spinning").toBool(), c.spinning);
    EXPECT_EQ(panelShows(rig), c.panel);
    if (QString(c.panel) == "visibility-off") {
      EXPECT_TRUE(rig.findText("Visibility is off"));
      EXPECT_TRUE(rig.findText("Turn on visibility in Settings to appear on nearby devices."));
    }
    // Answers a still-held request before the rig is destroyed.
    if (held) held->success(Value(false));
  }
}

TEST(NearbyHeader, TheSpinEndsWhenStartUpEndsAndAPressTurnsAtLeastOneFullTurn) {
  ScreenRig rig;
  std::unique_ptr<embedding::MethodResult> held = startHeld(rig);
  ASSERT_NE(held, nullptr);
  QQuickItem* refresh = rig.find("refresh-devices-button");
  // The refresh icon spins for as long as start-up is held.
  EXPECT_TRUE(refresh->property("spinning").toBool());
  held->success(Value(false));
  ASSERT_TRUE(rig.waitForStart());
  // A frame lets the QML bindings catch up with the finished start-up.
  rig.waitForFrame();
  EXPECT_FALSE(refresh->property("spinning").toBool());
  // The icon is back at rest, not left part-way through a turn.
  EXPECT_EQ(rig.find("qa-refresh-icon")->rotation(), 0);

  // However soon the refresh ends, the icon turns for 700 ms.
  rig.click(refresh);
  // The press starts the spin at once.
  EXPECT_TRUE(refresh->property("spinning").toBool());
  // At 650 ms, under the 700 ms turn, the icon must still be spinning even if the refresh itself
  // has ended.
  rig.advance(650ms);
  EXPECT_TRUE(refresh->property("spinning").toBool());
  EXPECT_TRUE(rig.waitFor([&] { return !refresh->property("spinning").toBool(); }));
  // The spin ends at rotation 0, a full turn rather than a cut-off angle.
  EXPECT_EQ(rig.find("qa-refresh-icon")->rotation(), 0);
  // The button is usable again after the press.
  EXPECT_TRUE(refresh->isEnabled());
}

TEST(NearbyPanel, DevicesReplaceTheEmptyStateAndRowsShowPlatformAndSelection) {
  ScreenRig rig;
  rig.startOnMainScreen();
  EXPECT_EQ(panelShows(rig), "empty");
  EXPECT_TRUE(rig.findText("Looking for nearby devices"));

  // Announces four known platforms and one the app has no name for.
  screen_testing::announce(rig, "mac", "Studio", "macos");
  screen_testing::announce(rig, "win", "Office", "windows");
  screen_testing::announce(rig, "droid", "Phone", "android");
  screen_testing::announce(rig, "tux", "Desk", "linux");
  screen_testing::announce(rig, "odd", "Fridge", "tizen");
  // Waits until the controller has all five peers before reading rows.
  ASSERT_TRUE(rig.waitFor([&] { return rig.controller().peers().size() == 5; }));
  rig.waitForFrame();
  EXPECT_EQ(panelShows(rig), "devices");

  struct Row {
    const char* id;
    const char* label;
    bool desktop;
  };
  // Known platforms get their usual spelling, while the unknown one shows its raw name "tizen".
  // Only macOS, Windows and Linux count as desktop.
  for (const Row row : {Row{"mac", "macOS", true}, Row{"win", "Windows", true}, Row{"droid", "Android", false},
                        Row{"tux", "Linux", true}, Row{"odd", "tizen", false}}) {
    SCOPED_TRACE(row.id);
    QQuickItem* item = rig.find(QStringLiteral("qa-device-") + row.id);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->property("platformLabel").toString(), row.label);
    EXPECT_EQ(item->property("desktopPlatform").toBool(), row.desktop);
    // Every row starts unselected, so every row shows its available status.
    EXPECT_TRUE(rig.showing(QStringLiteral("available-status-") + row.id));
  }

  // Selecting one row hides only that row's status; the other rows keep theirs.
  screen_testing::toggleRecipient(rig, "win");
  rig.waitForFrame();
  EXPECT_FALSE(rig.showing("available-status-win"));
  EXPECT_TRUE(rig.find("qa-device-win")->property("selected").toBool());
  EXPECT_TRUE(rig.showing("available-status-mac"));
}

// Sixty devices: rows are made only for those the page shows, each where a
// plain column would put it, and scrolling the page brings the later ones.
TEST(NearbyPanel, MakesRowsOnlyForTheDevicesInView) {
  ScreenRig rig;
  rig.startOnMainScreen();
  const int devices = 60;
  // Ids are zero-padded, d00 to d59, so every id has the same width.
  auto id = [](int i) { return QStringLiteral("d%1").arg(i, 2, 10, QLatin1Char('0')); };
  for (int i = 0; i < devices; ++i) {
    screen_testing::announce(rig, id(i), QStringLiteral("Device %1").arg(i, 2, 10, QLatin1Char('0')), "linux");
  }
  ASSERT_TRUE(rig.waitFor([&] { return rig.controller().peers().size() == devices; }));
  rig.settle();
  QQuickItem* list = rig.find("qa-device-list");
  ASSERT_NE(list, nullptr);
  // The list is sized for every device even though few rows exist: 60 × 74 + 59 × 14 = 5266.
  EXPECT_EQ(list->height(), devices * 74 + (devices - 1) * 14);

  // The rows made, and the indexes of those that show, each at its place.
  int pitch = 74 + 14;
  // Counts every item carrying each device's key, hidden ones too. For the shown rows it records
  // the index and checks the row sits at index × pitch, e.g. row 3 at 264.
  auto rows = [&] {
    QList<int> shown;
    int made = 0;
    for (int i = 0; i < devices; ++i) {
      for (QQuickItem* row : rig.findAll("qa-device-" + id(i))) {
        ++made;
        if (!ScreenRig::showing(row)) continue;
        shown.append(i);
        EXPECT_EQ(row->mapToItem(list, QPointF(0, 0)).y(), i * pitch) << "row " << i;
      }
    }
    return std::pair(made, shown);
  };
  const auto [madeAtTop, shownAtTop] = rows();
  // Fewer than half the rows exist at the top of the page.
  EXPECT_LT(madeAtTop, devices / 2);
  ASSERT_FALSE(shownAtTop.isEmpty());
  EXPECT_EQ(shownAtTop.first(), 0);

  QQuickItem* page = rig.find("qa-nearby-content");
  ASSERT_NE(page, nullptr);
  // The page's content begins at its origin, above 0 when it is a list.
  const auto origin = [page] { return page->property("originY").toReal(); };
  // Scrolls to the very end: the origin plus the content height minus the visible height.
  page->setProperty("contentY", origin() + page->property("contentHeight").toReal() - page->height());
  rig.settle();
  const auto [madeAtEnd, shownAtEnd] = rows();
  EXPECT_LT(madeAtEnd, devices / 2);
  ASSERT_FALSE(shownAtEnd.isEmpty());
  // At the end the last device is in view and the first is not.
  EXPECT_EQ(shownAtEnd.last(), devices - 1);
  EXPECT_FALSE(shownAtEnd.contains(0));

  // Narrowed to the compact layout the list moves up with its shorter rows;
  // the rows shown are still those in view.
  rig.resize(QSize(390, 844));
  rig.settle();
  // The compact rows are shorter, so the pitch becomes 68 + 14 = 82.
  pitch = 68 + 14;
  // 60 × 68 + 59 × 14 = 4906.
  EXPECT_EQ(list->height(), devices * 68 + (devices - 1) * 14);
  // Scrolls halfway so the rows in view come from the middle of the list.
  page->setProperty("contentY", origin() + page->property("contentHeight").toReal() / 2);
  rig.settle();
  const auto [madeInMiddle, shownInMiddle] = rows();
  EXPECT_LT(madeInMiddle, devices / 2);
  ASSERT_FALSE(shownInMiddle.isEmpty());
  // Where the window onto the page begins, in the list.
  auto* content = page->property("contentItem").value<QQuickItem*>();
  // contentY is measured in the content item; subtracting the list's offset there gives the top of
  // the visible window in list coordinates.
  const qreal pageTop = page->property("contentY").toReal() - list->mapToItem(content, QPointF(0, 0)).y();
  // The shown rows cover the window: the first starts at or above its top, and the last ends at or
  // below its bottom.
  EXPECT_LE(shownInMiddle.first() * pitch, pageTop);
  EXPECT_GE((shownInMiddle.last() + 1) * pitch, pageTop + page->height());
}

// A transfer runs and no device is in sight: the panel gives way to the card.
TEST(NearbyPanel, GivesWayToARunningTransferWhenNoDeviceIsInSight) {
  ScreenRig rig;
  screen_testing::startLingering(rig);
  // The receiver keeps the offer, so the transfer stays running.
  screen_testing::Device& waiting = screen_testing::receiver(rig, "Receiver", false);
  screen_testing::sendOneFile(rig, waiting, "office", "Office PC");
  // Waits for the offer to arrive at the receiver before reading the controller's transfer.
  ASSERT_TRUE(rig.waitFor([&] { return waiting.peer.offers.size() == 1; }));
  const QString id = rig.controller().activeTransfers().first().id;
  rig.waitForFrame();
  EXPECT_TRUE(rig.showing("nearby-devices-panel"));
  EXPECT_TRUE(rig.showing("active-transfer-" + id));

  // A depart message from "office" over loopback removes the only peer.
  rig.fixture().network.inject(Json{{"service", "kestrovane"}, {"version", 1}, {"type", "depart"}, {"id", "office"}},
                               "127.0.0.1");
  ASSERT_TRUE(rig.waitFor([&] { return rig.controller().peers().isEmpty(); }));
  rig.waitForFrame();
  // With no peers left, the panel hides but the transfer card stays.
  EXPECT_FALSE(rig.showing("nearby-devices-panel"));
  EXPECT_TRUE(rig.showing("active-transfer-" + id));
}

class NearbyTaps : public ::testing::Test {
 protected:
  // Every tap test starts with one Windows peer named "Office PC".
  void SetUp() override {
    screen_testing::startLingering(rig);
    screen_testing::announce(rig, "office", "Office PC", "windows");
    // An assertion failing in SetUp ends the test before its body runs.
    ASSERT_TRUE(rig.waitFor([&] { return rig.controller().peers().size() == 1; }));
  }
  // The leading :: reaches the free function that takes a rig, not this member.
  bool dialogOpen() { return ::dialogOpen(rig); }
  // Closes by the close button and requires the dialog to be shut afterwards.
  void closeDialog() {
    rig.click("send-source-close");
    rig.settle();
    ASSERT_FALSE(dialogOpen());
  }

  // Wide enough for the desktop layout.
  ScreenRig rig{QSize(1280, 720)};
};

TEST_F(NearbyTaps, WithNothingToSendATapChoosesAndAsksWhatToSendEveryTime) {
  // With no files selected, a tap both selects the device and opens the dialog.
  rig.click("qa-device-office");
  rig.settle();
  EXPECT_TRUE(selected(rig, "office"));
  ASSERT_TRUE(dialogOpen());
  EXPECT_EQ(textOf(rig, "qa-send-source-recipient"), "Office PC");
  closeDialog();
  EXPECT_TRUE(selected(rig, "office")) << "a dialog closed without a choice keeps the recipient";
  // Closing without a choice picks no files.
  EXPECT_EQ(rig.fixture().count(channel::kPickFiles), 0);

  // Tapped again, still with nothing to send: kept, and asked again.
  rig.click("qa-device-office");
  rig.settle();
  EXPECT_TRUE(selected(rig, "office"));
  ASSERT_TRUE(dialogOpen());
  // Choosing the folder closes the dialog and asks the host to pick a folder.
  rig.click("send-source-folder");
  rig.settle();
  EXPECT_FALSE(dialogOpen());
  // The host request is polled for rather than checked at once.
  EXPECT_TRUE(rig.waitFor([&] { return rig.fixture().count(channel::kPickFolder) == 1; }));
  EXPECT_EQ(rig.fixture().count(channel::kPickFiles), 0);
}

TEST_F(NearbyTaps, WithEntriesSelectedTapsOnlyAddAndRemoveTheRecipient) {
  // With a file already selected, taps no longer open the dialog.
  screen_testing::dropFile(rig, "a.txt", 10);
  ASSERT_TRUE(rig.waitFor([&] { return rig.controller().selectedFiles().size() == 1; }));
  rig.click("qa-device-office");
  rig.settle();
  EXPECT_TRUE(selected(rig, "office"));
  EXPECT_FALSE(dialogOpen());
  // A second tap removes the device from the recipients.
  rig.click("qa-device-office");
  rig.settle();
  EXPECT_FALSE(selected(rig, "office"));
  EXPECT_FALSE(dialogOpen());
}

TEST_F(NearbyTaps, TheDialogsChoicesCallTheirOperations) {
  struct Case {
    const char* key;
    const char* method;
  };
  // After the first choice the device stays selected, so the second pass is a tap on an
  // already-chosen device, which still opens the dialog.
  for (const Case c : {Case{"send-source-files", channel::kPickFiles}, Case{"send-source-folder", channel::kPickFolder}}) {
    SCOPED_TRACE(c.key);
    rig.click("qa-device-office");
    rig.settle();
    ASSERT_TRUE(dialogOpen());
    // Host calls add up across the loop, so each pass compares against its own starting count.
    const int before = rig.fixture().count(c.method);
    rig.click(c.key);
    EXPECT_TRUE(rig.waitFor([&] { return rig.fixture().count(c.method) == before + 1; }));
  }
}

// The sent-successfully cards go before the dialog opens.
TEST(NearbyDialog, OpeningItClearsTheSentSuccessfullyCards) {
  ScreenRig rig;
  screen_testing::startLingering(rig);
  // This receiver completes the transfer, which leaves a sent-successfully card.
  screen_testing::sendOneFile(rig, screen_testing::receiver(rig, "Receiver", true), "studio", "Studio");
  ASSERT_TRUE(rig.waitFor([&] { return rig.controller().completedOutgoingTransfers().size() == 1; }));
  rig.waitForFrame();
  EXPECT_TRUE(rig.showing("outgoing-transfer-success"));

  // The sender appears to this rig as "studio".
  rig.click("qa-device-studio");
  rig.settle();
  // The tap alone empties the completed list.
  EXPECT_TRUE(rig.controller().completedOutgoingTransfers().isEmpty());
  EXPECT_FALSE(rig.showing("outgoing-transfer-success"));
  EXPECT_TRUE(dialogOpen(rig));
}

TEST(NearbyDialog, CompactBelow760WideWithTheThreeDesktopChoices) {
  struct Case {
    int width;
    bool compact;
  };
  // The switch lies between 760 and 759; 390 is a phone width.
  for (const Case c : {Case{760, false}, Case{759, true}, Case{390, true}}) {
    SCOPED_TRACE(c.width);
    ScreenRig rig(QSize(c.width, 844));
    rig.startOnMainScreen();
    screen_testing::announce(rig, "office", "Office PC", "windows");
    ASSERT_TRUE(rig.waitFor([&] { return rig.controller().peers().size() == 1; }));
    rig.click("qa-device-office");
    rig.settle();
    ASSERT_TRUE(dialogOpen(rig));
    QObject* shown = dialog(rig);
    EXPECT_EQ(shown->property("compact").toBool(), c.compact);
    // The choice buttons are shorter in the compact layout.
    EXPECT_EQ(rig.find("send-source-files")->height(), c.compact ? 82 : 90);
    const qreal width = shown->property("width").toReal();
    // The width is the smaller of 470 and the window minus two margins: at 760 that is min(470,
    // 696) = 470, and at 390 it is min(470, 354) = 354.
    EXPECT_EQ(width, std::min(470, c.width - 2 * (c.compact ? 18 : 32)));
    // The dialog is centred: at 390 wide it sits at (390 − 354) / 2 = 18.
    EXPECT_EQ(shown->property("x").toReal(), (c.width - width) / 2);
    for (const char* key : {"send-source-files", "send-source-folder", "send-source-clipboard"}) {
      EXPECT_TRUE(rig.showing(key)) << key;
    }
    // The camera choice is not created at all.
    EXPECT_EQ(rig.find("send-source-camera"), nullptr);
  }
}

// Markup in a device's name is shown as it is and loads nothing.
TEST(NearbyMarkup, ADevicesNameIsPlainTextEverywhere) {
  // A local server stands ready to catch any fetch of the image in the name.
  QTcpServer bait;
  ASSERT_TRUE(bait.listen(QHostAddress::LocalHost));
  // The image tag points at that server's port.
  const QString image = QStringLiteral("<img src=\"http://127.0.0.1:%1/x.png\">").arg(bait.serverPort());
  const QString names[] = {QStringLiteral("<b>x</b>"), image};
  ScreenRig rig;
  rig.startOnMainScreen();
  screen_testing::announce(rig, "bold", names[0], "windows");
  screen_testing::announce(rig, "img", names[1], "windows");
  ASSERT_TRUE(rig.waitFor([&] { return rig.controller().peers().size() == 2; }));
  // A selected file lets the tap below add the recipient without opening the dialog.
  screen_testing::dropFile(rig, "a.txt", 10);
  ASSERT_TRUE(rig.waitFor([&] { return rig.controller().selectedFiles().size() == 1; }));
  rig.click("qa-device-bold");
  rig.settle();
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    // Each name must appear as its literal characters, tags included.
    screen_testing::expectPlainText(rig, name);
  }
  // The recipients line shows the tags as written.
  EXPECT_EQ(textOf(rig, "qa-selected-files-recipients"), "To <b>x</b>");
  screen_testing::toggleRecipient(rig, "img");
  rig.settle();
  // With two recipients the line gives a count instead of names.
  EXPECT_EQ(textOf(rig, "qa-selected-files-recipients"), "To 2 devices");
  // The dialog names its recipient as plain text too.
  rig.controller().removeSelectedFile(rig.controller().selectedFiles().first());
  rig.click("qa-device-img");
  rig.settle();
  ASSERT_TRUE(dialogOpen(rig));
  screen_testing::expectPlainText(rig, image);
  // Leaves a second for any image request to reach the server.
  rig.advance(1s);
  EXPECT_FALSE(bait.hasPendingConnections()) << "a name's image was fetched";
}

// A name whose direction controls would show "Bob \u202egnp.exe" as "Bob
// exe.png" shows without them, as does a file's.
TEST(NearbyNames, DirectionControlsAreLeftOutOfDeviceAndFileNames) {
  ScreenRig rig;
  rig.startOnMainScreen();
  // U+202E reverses the text after it, so the name would display as "Bob exe.png".
  screen_testing::announce(rig, "bob", QStringLiteral("Bob \u202egnp.exe"), "windows");
  ASSERT_TRUE(rig.waitFor([&] { return rig.controller().peers().size() == 1; }));
  // A file name with the same reversing control.
  screen_testing::dropFile(rig, QStringLiteral("invoice_\u202etxt.exe"), 10);
  ASSERT_TRUE(rig.waitFor([&] { return rig.controller().selectedFiles().size() == 1; }));
  screen_testing::toggleRecipient(rig, "bob");
  rig.settle();
  // The control is removed and the remaining characters keep their order.
  EXPECT_EQ(textOf(rig, "qa-selected-files-recipients"), "To Bob gnp.exe");
  EXPECT_NE(rig.findText(QStringLiteral("Bob gnp.exe")), nullptr);
  EXPECT_NE(rig.findText(QStringLiteral("invoice_txt.exe")), nullptr);
  // Checks every text on the screen for any leftover direction control.
  screen_testing::expectNoDirectionControls(rig);
}

}  // namespace
