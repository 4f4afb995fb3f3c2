// The Settings section on the real controller: the two text settings and
// their dialogs, the switches, the automatic screenshot sources, the
// browser receiver panel and the version footer.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QImage>
#include <QQuickItem>
#include <QSignalSpy>

#include "controllers/kestrovane_controller.h"
#include "controllers/state_file_rules.h"
#include "embedding/platform_channel.h"
#include "tests/controllers/support/controller_fixture.h"
#include "tests/screens/support/screen_rig.h"
#include "tests/screens/support/screen_states.h"
#include "tests/screens/support/section_setup.h"
#include "tests/support/fake_platform_host.h"

namespace {

using namespace screen_testing;
using Json = nlohmann::json;

// Collects the texts inside the row and returns the second one, the value under the row's title;
// with fewer than two texts `value(1)` gives an empty string. For example, texts {"Device name",
// "Desk PC"} yield "Desk PC".
QString shownValue(ScreenRig& rig, const QString& row) { return textsIn(rig.find(row)).value(1); }

// The single text field shared by both text-setting dialogs. It is looked up by key each time, so
// it only means something while a dialog is open.
QQuickItem* field(ScreenRig& rig) { return rig.find("qa-text-setting-field"); }

// The row's dialog, open, with its field focused.
void openDialog(ScreenRig& rig, const QString& row) {
  // The click opens the dialog, and settle lets its opening finish before the field is checked.
  // The ASSERT only returns from this helper, not from the calling test.
  rig.click(row);
  rig.settle();
  ASSERT_TRUE(rig.showing("qa-text-setting-field"));
}

// The page scrolled until the item stands in the window, as a person scrolls to it.
void scrollTo(ScreenRig& rig, const QString& key) {
  // The page is the section currently shown. The item's bottom is measured in the page's
  // coordinates so it can be compared with the page's height.
  QQuickItem* page = shownSection(rig);
  QQuickItem* item = rig.find(key);
  ASSERT_TRUE(page && item);
  const qreal bottom = item->mapToItem(page, QPointF(0, item->height())).y();
  // Only scrolls down, and only when the item's bottom lies below the page. The extra 20 leaves a
  // margin: with a page 700 high and a bottom at 760, contentY grows by 60 + 20 = 80.
  if (bottom > page->height()) {
    page->setProperty("contentY", page->property("contentY").toDouble() + bottom - page->height() + 20);
  }
  // A frame lets the new contentY take effect before the caller clicks or measures.
  rig.waitForFrame();
}

// Starts on the main screen, switches to the settings section and lets its transition settle, so
// rows can be found and clicked.
void startOnSettings(ScreenRig& rig) {
  rig.startOnMainScreen();
  showSection(rig, "settings");
  rig.settle();
}

// The browser receiver started from its panel, its copy buttons in sight.
void startBrowserReceiver(ScreenRig& rig) {
  // The start button is scrolled into view before the click. The copy buttons then appear, and
  // scrolling to the stop button below them keeps them on screen too.
  scrollTo(rig, "qa-start-web-receiver");
  rig.click("qa-start-web-receiver");
  ASSERT_TRUE(rig.waitFor([&] { return rig.showing("copy-web-receiver-code"); }));
  rig.settle();
  scrollTo(rig, "qa-stop-web-receiver");
}

// Builds an announce message for the fixture's fake network. Platform, transferVersion and the
// automaticScreenshots capability are the fields the screenshot-source test varies; port, lease
// and service version stay fixed.
Json announcement(const char* id, const char* name, const char* platform, int version, bool capable,
                  const char* key) {
  return Json{{"service", "kestrovane"},
              {"version", 1},
              {"type", "announce"},
              {"id", id},
              {"name", name},
              {"platform", platform},
              {"port", 9},
              {"publicKey", key},
              {"leaseMs", 60000},
              {"transferVersion", version},
              {"capabilities", capable ? Json::array({"automaticScreenshots"}) : Json::array()}};
}

// Until the host has told the device's name the row says so, and the dialog
// starts empty.
TEST(SettingsSection, TheDeviceNameReadsLoadingUntilItIsKnown) {
  ScreenRig rig;
  // Holds the host's reply to the device-name call, so the name stays unknown until the test
  // answers.
  std::unique_ptr<embedding::MethodResult> pending;
  rig.host().handle(platform_channel::kDeviceName,
                    [&](const embedding::MethodCall&, std::unique_ptr<embedding::MethodResult> result) {
                      pending = std::move(result);
                    });
  // Started by hand rather than with startOnMainScreen, so the screen is reached while the name
  // call is still open. The wait checks both that the call arrived and that the sidebar shows.
  rig.start();
  rig.finishSplash();
  ASSERT_TRUE(rig.waitFor([&] { return pending != nullptr && rig.showing("desktop-sidebar"); }));
  showSection(rig, "settings");
  EXPECT_EQ(shownValue(rig, "qa-device-name-setting"), "Loading…");
  openDialog(rig, "qa-device-name-setting");
  EXPECT_EQ(field(rig)->property("text").toString(), "");
  rig.click("qa-text-setting-cancel");
  rig.settle();

  // Answering the held call lets start-up complete; only then is waitForStart awaited.
  pending->success(embedding::Value("Desk PC"));
  ASSERT_TRUE(rig.waitForStart());
  rig.waitForFrame();
  EXPECT_EQ(shownValue(rig, "qa-device-name-setting"), "Desk PC");
}

// Each dialog opens with its value all selected, validates only on saving
// with the settings' own rules and messages, keeps to its length, and hands
// the controller the normalised text.
TEST(SettingsSection, TheTextDialogsValidateLimitAndNormalise) {
  // initial is the value selected on opening. invalid and message are a rejected text and its
  // error. typed is normalised on saving into saved, which stored reads back from the controller,
  // and shown is the row's text afterwards.
  struct Case {
    const char* row;
    const char* title;
    const char* initial;
    const char* prefix;  // or none
    int limit;
    const char* invalid;
    const char* message;
    const char* typed;
    const char* saved;
    std::function<QString(KestrovaneController&)> stored;
    const char* shown;
  };
  // The device name collapses runs of whitespace inside the text: "  Studio \t  laptop  " becomes
  // "Studio laptop". The folder name is trimmed and then shown after its prefix, as "Downloads /
  // Inbox".
  const std::vector<Case> cases = {
      {"qa-device-name-setting", "Device name", "Test PC", nullptr, 60, "   ", "Enter a device name.",
       "  Studio \t  laptop  ", "Studio laptop", [](KestrovaneController& c) { return c.settings().deviceName; },
       "Studio laptop"},
      {"qa-receive-folder-setting", "Receive folder", "Kestrovane", "Downloads / ", 48, "a/b",
       "Use a single folder name without /, \\ or :.", "  Inbox  ", "Inbox",
       [](KestrovaneController& c) { return c.settings().receiveFolderName; }, "Downloads / Inbox"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    ScreenRig rig;
    startOnSettings(rig);
    openDialog(rig, c.row);
    EXPECT_TRUE(rig.findText(c.title));
    QQuickItem* input = field(rig);
    EXPECT_EQ(input->property("selectedText").toString(), c.initial);
    EXPECT_EQ(rig.showing("qa-text-setting-prefix"), c.prefix != nullptr);
    if (c.prefix) EXPECT_EQ(rig.find("qa-text-setting-prefix")->property("text").toString(), c.prefix);

    // Typing replaces the selection, and stops at the limit; nothing is
    // checked while typing.
    rig.type(QString(c.limit + 5, QLatin1Char('x')));
    EXPECT_EQ(input->property("text").toString(), QString(c.limit, QLatin1Char('x')));
    EXPECT_FALSE(rig.showing("qa-text-setting-error"));

    // The invalid text is set straight on the field, and the error appears only after Save is
    // pressed, while the dialog stays open.
    input->setProperty("text", QString::fromUtf8(c.invalid));
    rig.click("qa-text-setting-save");
    rig.waitForFrame();
    ASSERT_TRUE(rig.showing("qa-text-setting-error"));
    EXPECT_EQ(rig.find("qa-text-setting-error")->property("text").toString(), c.message);
    EXPECT_TRUE(rig.showing("qa-text-setting-field"));

    // Enter in the field saves as the button does.
    rig.click(input);
    input->setProperty("text", QString::fromUtf8(c.typed));
    rig.pressKey(Qt::Key_Return);
    // The saved value is read from the controller, so the test waits for the save to land there
    // before checking that the dialog has closed.
    ASSERT_TRUE(rig.waitFor([&] { return c.stored(rig.controller()) == c.saved; }));
    rig.settle();
    EXPECT_FALSE(rig.showing("qa-text-setting-field"));
    EXPECT_EQ(shownValue(rig, c.row), c.shown);
  }
}

// Each opening takes the keyboard at once, 20 times in a row: what is typed
// straight away replaces the selected value, and Escape closes the dialog,
// whether the row, its Change button or the keyboard opened it, in both
// dialogs. (The real window's own focus: host/tests/desktop.)
TEST(SettingsSection, ATextDialogTakesTheKeyboardAtOnceEveryTime) {
  ScreenRig rig;
  startOnSettings(rig);
  const QStringList rows = {"qa-device-name-setting", "qa-receive-folder-setting"};
  // Rows alternate with i % 2 and ways of opening rotate with i % 3. Because 2 and 3 share no
  // factor, every row-and-way pair comes up within six rounds: i = 4 uses the device name row's
  // Change button, and i = 5 opens the folder row from the keyboard.
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    const QString row = rows[i % 2];
    switch (i % 3) {
      case 0: rig.click(row); break;
      case 1: rig.click(descendant(rig.find(row), "text", "Change")); break;
      default:
        // Focus with a tab reason stands in for keyboard navigation; Space then activates the row.
        QMetaObject::invokeMethod(rig.find(row), "forceActiveFocus", Q_ARG(Qt::FocusReason, Qt::TabFocusReason));
        rig.pressKey(Qt::Key_Space);
    }
    // A different text each round, so text left over from an earlier opening would show up in the
    // check.
    const QString typed = QString("name %1").arg(i);
    rig.type(typed);
    ASSERT_TRUE(rig.showing("qa-text-setting-field"));
    EXPECT_EQ(field(rig)->property("text").toString(), typed);
    rig.pressKey(Qt::Key_Escape);
    rig.settle();
    ASSERT_FALSE(rig.showing("qa-text-setting-field")) << "Escape closes it";
  }
  // Every round ends with Escape, so the device name keeps the fixture's "Test PC".
  EXPECT_EQ(rig.controller().settings().deviceName, "Test PC") << "nothing was saved";
}

// A name at the limit counts UTF-16 units, as the settings do: an emoji is two.
TEST(SettingsSection, TheNameLimitCountsUtf16Units) {
  ScreenRig rig;
  startOnSettings(rig);
  openDialog(rig, "qa-device-name-setting");
  // Four UTF-8 bytes make one character outside the Basic Multilingual Plane, which takes two
  // UTF-16 units.
  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
  rig.type(QString(58, QLatin1Char('a')));
  // 58 units plus two emoji would make 62, so only the first emoji fits and the text ends at
  // exactly 60 units.
  QMetaObject::invokeMethod(field(rig), "insert", Q_ARG(int, 58), Q_ARG(QString, emoji + emoji));
  EXPECT_EQ(field(rig)->property("text").toString(), QString(58, QLatin1Char('a')) + emoji);
}

TEST(SettingsSection, CancelCallsNothing) {
  for (const char* row : {"qa-device-name-setting", "qa-receive-folder-setting"}) {
    SCOPED_TRACE(row);
    ScreenRig rig;
    startOnSettings(rig);
    const KestrovaneSettings before = rig.controller().settings();
    openDialog(rig, row);
    rig.type("Other");
    // Calls are cleared after typing, so only calls made by cancelling are counted.
    rig.host().clearCalls();
    rig.click("qa-text-setting-cancel");
    rig.settle();
    EXPECT_FALSE(rig.showing("qa-text-setting-field"));
    EXPECT_TRUE(rig.host().calls().empty());
    EXPECT_EQ(rig.controller().settings(), before);
    // The settings file on disk is read as well, so a write made without a host call would still
    // be caught.
    EXPECT_FALSE(rig.fixture().readSupportFile(state_files::settingsFile).contains("Other"));
  }
}

// A tap on the row sends the negation of what it shows, and the row then
// shows what the controller stored.
TEST(SettingsSection, EachSwitchSendsTheNegatedValue) {
  struct Case {
    const char* row;
    const char* switchKey;
    std::function<bool(const KestrovaneSettings&)> value;
    const char* subtitleAfter;
  };
  for (const Case& c : {
           Case{"qa-visibility-row", "visibility-setting", [](const KestrovaneSettings& s) { return s.visible; },
                "Hidden from nearby devices"},
           Case{"qa-auto-accept-row", "auto-accept-setting",
                [](const KestrovaneSettings& s) { return s.autoAcceptTransfers; },
                "Accept incoming transfers without asking"},
           Case{"qa-launch-at-startup-row", "launch-at-startup-setting",
                [](const KestrovaneSettings& s) { return s.launchAtStartup; },
                "Keep Kestrovane available in the system tray"},
       }) {
    SCOPED_TRACE(c.row);
    ScreenRig rig;
    startOnSettings(rig);
    // The switch must match the stored value before the tap; the test then waits for the
    // controller to hold the negation.
    const bool before = c.value(rig.controller().settings());
    EXPECT_EQ(rig.find(c.switchKey)->property("value").toBool(), before);
    rig.click(c.row);
    ASSERT_TRUE(rig.waitFor([&] { return c.value(rig.controller().settings()) == !before; }));
    rig.settle();
    EXPECT_EQ(rig.find(c.switchKey)->property("value").toBool(), !before);
    EXPECT_EQ(shownValue(rig, c.row), c.subtitleAfter);
  }
}

TEST(SettingsSection, ScreenshotSourcesFollowTrustAndWhatIsNearby) {
  ScreenRig rig;
  // Two stored sources are written before start-up. "away" is never announced, so it shows as
  // offline. "moved" is announced with key BBBB rather than its stored "old-key", so it shows a
  // changed identity.
  KestrovaneSettings stored;
  stored.deviceName = "Test PC";
  stored.automaticScreenshotSources.set({"away", "Tablet", "key-a"});
  stored.automaticScreenshotSources.set({"moved", "Old phone", "old-key"});
  rig.fixture().writeSupportFile(state_files::settingsFile, state_files::encodeSettings(stored));
  startOnSettings(rig);
  // Of the four peers, "old" announces transferVersion 5 and "win" a windows platform. The check
  // below expects neither to get a toggle.
  rig.fixture().network.inject(announcement("new", "Pixel", "android", 6, true, "AAAA"), "10.9.0.5");
  rig.fixture().network.inject(announcement("moved", "Phone", "android", 6, true, "BBBB"), "10.9.0.6");
  rig.fixture().network.inject(announcement("old", "Old Android", "android", 5, true, "CCCC"), "10.9.0.7");
  rig.fixture().network.inject(announcement("win", "Laptop", "windows", 6, true, "DDDD"), "10.9.0.8");
  ASSERT_TRUE(rig.waitFor([&] { return rig.controller().peers().size() == 4; }));
  rig.waitForFrame();

  struct Row {
    const char* id;
    const char* title;
    const char* subtitle;
    bool on;
  };
  const auto check = [&](const std::vector<Row>& rows) {
    for (const Row& r : rows) {
      SCOPED_TRACE(r.id);
      QQuickItem* toggle = rig.find(QString("automatic-screenshot-source-") + r.id);
      ASSERT_TRUE(toggle && rig.showing(toggle));
      // The toggle sits three levels below the row item whose two texts are checked.
      QQuickItem* row = toggle->parentItem()->parentItem()->parentItem();
      EXPECT_EQ(textsIn(row), QStringList({r.title, r.subtitle}));
      EXPECT_EQ(toggle->property("value").toBool(), r.on);
    }
  };
  // check looks up each row by key, so the list's order is not the order on screen.
  check({{"moved", "Phone", "Identity changed · Select again", false},
         {"new", "Pixel", "Nearby Android device", false},
         {"away", "Tablet", "Selected · Offline", true}});
  for (const char* never : {"old", "win"}) EXPECT_FALSE(rig.find(QString("automatic-screenshot-source-") + never));

  // "away" is the third row listed; scrolling to it brings the other two rows into view as well.
  scrollTo(rig, "automatic-screenshot-source-away");
  for (const char* id : {"new", "moved"}) {
    rig.click(QString("automatic-screenshot-source-") + id);
    // Selecting "moved" again must store its newly announced key, so the wait requires a non-empty
    // key other than "old-key".
    ASSERT_TRUE(rig.waitFor([&] {
      const TrustedScreenshotDevice* trusted = rig.controller().automaticScreenshotSources().find(id);
      return trusted && !trusted->publicKey.isEmpty() && trusted->publicKey != "old-key";
    }));
  }
  // Deselecting the offline source removes it from settings. Since it is not nearby, its row
  // disappears altogether.
  rig.click("automatic-screenshot-source-away");
  ASSERT_TRUE(rig.waitFor([&] { return !rig.controller().automaticScreenshotSources().contains("away"); }));
  rig.waitForFrame();
  check({{"moved", "Phone", "Selected · Ready", true}, {"new", "Pixel", "Selected · Ready", true}});
  EXPECT_FALSE(rig.find("automatic-screenshot-source-away"));
  // With two sources selected, the empty-list text stays hidden.
  EXPECT_FALSE(rig.showing("qa-screenshot-sources-empty"));
}

TEST(SettingsSection, WithoutSourcesThePanelSaysWhereTheyComeFrom) {
  ScreenRig rig;
  startOnSettings(rig);
  // A fresh rig has no stored sources and no announced peers.
  ASSERT_TRUE(rig.showing("qa-screenshot-sources-empty"));
  EXPECT_EQ(rig.find("qa-screenshot-sources-empty")->property("text").toString(),
            "Open Kestrovane on an Android device to make it available.");
  EXPECT_TRUE(rig.findText("Saved to Downloads / Kestrovane / Screenshots"));
}

TEST(SettingsSection, TheBrowserReceiverStartsCopiesAndStops) {
  ScreenRig rig;
  startOnSettings(rig);
  scrollTo(rig, "qa-start-web-receiver");
  EXPECT_FALSE(rig.showing("qa-web-receiver-session"));
  EXPECT_EQ(rig.find("qa-web-receiver-subtitle")->property("text").toString(),
            "Create a temporary upload page on this Wi-Fi network.");
  rig.click("qa-start-web-receiver");
  ASSERT_TRUE(rig.waitFor([&] { return rig.showing("copy-web-receiver-code"); }));
  rig.settle();
  // A copy of the session taken once the copy button shows. The texts checked below are compared
  // with its url and code.
  const WebReceiverSession session = *rig.controller().webReceiverSession();
  EXPECT_EQ(rig.find("qa-web-receiver-url")->property("text").toString(), session.url);
  const QString code = rig.find("qa-web-receiver-code")->property("text").toString();
  // The shown code gets a space after its third character: "123456" shows as "123 456".
  EXPECT_EQ(code, session.code.left(3) + " " + session.code.mid(3));
  EXPECT_EQ(rig.find("qa-web-receiver-subtitle")->property("text").toString(),
            "Open this address on the sending device and enter the one-time code.");
  EXPECT_TRUE(rig.findText("Browser uploads use local HTTP. Only enable this on a network you trust."));

  struct Copy {
    const char* button;
    QString copied;
    const char* snack;
  };
  scrollTo(rig, "qa-stop-web-receiver");
  // The spy starts after scrolling, so it only counts snack bars raised by the copy clicks.
  QSignalSpy snacks(rig.mainScreen()->findChild<QObject*>("qa-snack-host"), SIGNAL(shown(QString)));
  for (const Copy& c : {Copy{"copy-web-receiver-code", session.code, "One-time code copied"},
                        Copy{"copy-web-receiver-address", session.url, "Address copied"}}) {
    SCOPED_TRACE(c.button);
    rig.click(c.button);
    ASSERT_TRUE(rig.waitFor([&] { return snacks.count() > 0; }));
    // takeFirst empties the spy, so the next button's wait needs a fresh confirmation.
    EXPECT_EQ(snacks.takeFirst().first().toString(), c.snack);
    const embedding::Value* arguments = rig.fixture().lastArguments(platform_channel::kWriteClipboardText);
    ASSERT_NE(arguments, nullptr);
    // The clipboard receives the code without the display space.
    EXPECT_EQ(controller_testing::textOf(&arguments->get<embedding::ValueMap>()->at("text")), c.copied);
  }

  rig.click("qa-stop-web-receiver");
  ASSERT_TRUE(rig.waitFor([&] { return !rig.controller().webReceiverSession(); }));
  rig.waitForFrame();
  EXPECT_TRUE(rig.showing("qa-start-web-receiver"));
  EXPECT_FALSE(rig.showing("qa-web-receiver-session"));
}

// The copy buttons stand on a box in the hover tint: hovering and keyboard
// focus must still change how they look.
TEST(SettingsSection, TheCopyButtonsShowHoverAndFocus) {
  ScreenRig rig;
  startOnSettings(rig);
  ASSERT_NO_FATAL_FAILURE(startBrowserReceiver(rig));
  for (const char* key : {"copy-web-receiver-address", "copy-web-receiver-code"}) {
    SCOPED_TRACE(key);
    QQuickItem* button = rig.find(key);
    // Inside the round tint, clear of the icon; and the box beside the button.
    const auto looks = [&] {
      const QImage picture = rig.grab();
      const QPoint inside = button->mapToScene(QPointF(5, button->height() / 2)).toPoint();
      const QPoint rim = button->mapToScene(QPointF(1, button->height() / 2)).toPoint();
      return std::make_pair(QColor(picture.pixel(inside)), QColor(picture.pixel(rim)));
    };
    // The box's colour as ARGB. A button at rest must match it exactly.
    const QColor box(0xFFF1F6FC);
    // Hovering the address moves the pointer off the button.
    rig.hover(rig.find("qa-web-receiver-url"));
    rig.settle();
    EXPECT_EQ(looks().first, box) << "at rest the button is the box";

    rig.hover(button);
    rig.settle();
    const QColor hovered = looks().first;
    // Only red and green are compared; together they must differ from the box by more than 24.
    EXPECT_GT(std::abs(hovered.red() - box.red()) + std::abs(hovered.green() - box.green()), 24)
        << hovered.name().toStdString();

    // The pointer leaves first, so only keyboard focus is left to change the button's look.
    rig.hover(rig.find("qa-web-receiver-url"));
    QMetaObject::invokeMethod(button, "forceActiveFocus", Q_ARG(Qt::FocusReason, Qt::TabFocusReason));
    rig.settle();
    // A tab focus reason is what makes visualFocus true.
    ASSERT_TRUE(button->property("visualFocus").toBool());
    EXPECT_EQ(looks().second, QColor(0xFF155EEF)) << "a brand-blue ring";
  }
}

// A copy that fails shows no confirmation; the controller's error text is
// what the person reads.
TEST(SettingsSection, AFailedCopyShowsNoConfirmation) {
  ScreenRig rig;
  // Set before start-up, so every clipboard write answers with an error.
  rig.fixture().answerError(platform_channel::kWriteClipboardText);
  startOnSettings(rig);
  ASSERT_NO_FATAL_FAILURE(startBrowserReceiver(rig));
  QSignalSpy snacks(rig.mainScreen()->findChild<QObject*>("qa-snack-host"), SIGNAL(shown(QString)));
  rig.click("copy-web-receiver-code");
  ASSERT_TRUE(rig.waitFor([&] { return snacks.count() > 0; }));
  EXPECT_EQ(snacks.takeFirst().first().toString(), "The one-time code could not be copied.");
  // The predicate never holds, so this is a plain 200 ms wait; a late success snack would land in
  // the spy.
  rig.waitFor([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_TRUE(snacks.isEmpty());
}

TEST(SettingsSection, TheFooterShowsTheVersionLabelWhenThereIsOne) {
  // With known true, the fixture's default version answer is used. With known false, the version
  // and build number are both empty and the footer is hidden.
  for (const bool known : {true, false}) {
    SCOPED_TRACE(known);
    ScreenRig rig;
    if (!known) {
      rig.host().answerValue(platform_channel::kAppVersion,
                             embedding::ValueMap{{"buildNumber", embedding::Value("")}, {"version", embedding::Value("")}});
    }
    startOnSettings(rig);
    EXPECT_EQ(rig.showing("app-version-footer"), known);
    // The label joins the version and the build number with a middle dot.
    if (known) EXPECT_EQ(rig.find("app-version-footer")->property("text").toString(), "Version 1.1.4 · Build 8");
  }
}

}  // namespace
