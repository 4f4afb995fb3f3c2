// The desktop status, notifications and the shell's triggers through the
// host state.
#include <QEvent>
#include <QPushButton>
#include <QThread>

#include "base/main_window.h"
#include "base/share_handoff.h"
#include "channel/channel_values.h"
#include "os/notifications.h"
#include "shell/status_window.h"
#include "shell/tray_icon.h"
#include "tests/channel/handler_fixture.h"
#include "tests/support/fake_dbus_services.h"
#include "tests/support/private_bus.h"

namespace {

using embedding::Value;
using embedding::ValueList;
using embedding::ValueMap;
using embedding::testing::runFor;
using embedding::testing::runUntil;
using test_support::FakeNotifications;

// Builds one transfer entry; `progress` defaults to a double, and callers can pass another type to
// see it rejected.
ValueMap ItemMap(const std::string& title, Value progress = 0.25) {
  return {{"id", "t1"},          {"title", title},        {"item", "a.txt"},
          {"stateKey", "waiting"}, {"progressLabel", "1 KB"}, {"progress", progress}};
}

// Counts the events of one type that reach a window.
class EventCounter : public QObject {
 public:
  explicit EventCounter(QEvent::Type type) : type(type) {}
  bool eventFilter(QObject*, QEvent* event) override {
    // Adds 1 only for the watched type; returning false lets every event still reach the window.
    count += event->type() == type;
    return false;
  }
  QEvent::Type type;
  int count = 0;
};

class ShellRequests : public test_support::HandlerFixture {};

TEST_F(ShellRequests, ReadsTheDesktopStatusAsItIsSent) {
  // Until the first update, the status reports the device as visible.
  EXPECT_TRUE(handler->desktopStatus().visible) << "a visible device until the first update";

  ASSERT_TRUE(Call("updateDesktopShell", ValueMap{{"visible", true},
                                                  {"activeTransfer", ItemMap("Sending to Ann")},
                                                  {"recentTransfers", ValueList{ItemMap("1"), ItemMap("2"), ItemMap("3"),
                                                                                ItemMap("4"), ItemMap("5")}}})
                  .isSuccess());
  const shell::DesktopStatus& status = handler->desktopStatus();
  EXPECT_TRUE(status.visible);
  ASSERT_TRUE(status.activeTransfer);
  EXPECT_EQ(status.activeTransfer->title, "Sending to Ann");
  EXPECT_EQ(status.activeTransfer->item, "a.txt");
  EXPECT_EQ(status.activeTransfer->stateKey, "waiting");
  EXPECT_EQ(status.activeTransfer->progressLabel, "1 KB");
  EXPECT_EQ(status.activeTransfer->progress, 0.25);
  // Of the five recent transfers sent, three are kept.
  ASSERT_EQ(status.recentTransfers.size(), 3u);
  EXPECT_EQ(status.recentTransfers[2].title, "3") << "the first three";

  const auto response = Call("updateDesktopShell", ValueMap{{"activeTransfer", Value()},
                                                            {"recentTransfers", ValueList{"text", ItemMap("a", std::int32_t{1}),
                                                                                          ItemMap("b"), ItemMap("c"), ItemMap("d")}}});
  EXPECT_TRUE(response.isSuccess());
  EXPECT_TRUE(response.value.isNull());
  // A null activeTransfer clears the active entry.
  EXPECT_FALSE(status.visible) << "no \"visible\": not visible";
  EXPECT_FALSE(status.activeTransfer);
  ASSERT_EQ(status.recentTransfers.size(), 3u);
  EXPECT_EQ(status.recentTransfers[0].title, "a") << "the string is passed over";
  EXPECT_EQ(status.recentTransfers[0].progress, 0) << "only a double is a progress";
  EXPECT_EQ(status.recentTransfers[2].title, "c");

  // A non-map argument still succeeds and resets the status to not visible with no recent
  // transfers.
  EXPECT_TRUE(Call("updateDesktopShell", Value("not a map")).isSuccess());
  EXPECT_FALSE(status.visible);
  EXPECT_TRUE(status.recentTransfers.empty());
  // The popup holds the same status as the handler.
  EXPECT_EQ(handler->statusPopup()->status().recentTransfers.size(), 0u) << "the window shows the same";
}

TEST(TrayTip, NamesTheActiveTransfersProgress) {
  shell::DesktopStatus status;
  // Without an active transfer the tip is the bare name; with one, " - " and its label follow,
  // even when the label is empty.
  EXPECT_EQ(shell::TrayTip(status), "Kestrovane");
  status.activeTransfer = shell::ShellTransferItem{};
  EXPECT_EQ(shell::TrayTip(status), "Kestrovane - ");
  status.activeTransfer->progressLabel = "2 MB of 4 MB \u00B7 50%";
  EXPECT_EQ(shell::TrayTip(status), "Kestrovane - 2 MB of 4 MB \u00B7 50%");
  status.activeTransfer->progressLabel = QString(200, QChar('x'));
  // The prefix "Kestrovane - " is 13 units, so 114 of the 200 x's fit.
  EXPECT_EQ(shell::TrayTip(status), "Kestrovane - " + QString(114, QChar('x'))) << "127 units";
}

TEST_F(ShellRequests, NotificationsAreCutToTheirLimits) {
  const QString emoji = QString::fromUtf16(u"\U0001F600");
  struct Case {
    std::string title;
    std::string body;
    QString shownTitle;
    QString shownBody;
  };
  const Case cases[] = {
      {std::string(100, 't'), std::string(300, 'b'), QString(63, 't'), QString(255, 'b')},
      {std::string(63, 't'), std::string(255, 'b'), QString(63, 't'), QString(255, 'b')},
      {std::string(62, 't') + emoji.toStdString(), "", QString(62, 't'), ""},
      {"caf\xC3\xA9", "\xff", QStringLiteral("caf\u00E9"), ""},
  };
  std::vector<FakeNotifications::Call> expected;
  for (const Case& c : cases) {
    EXPECT_TRUE(Call("showNotification", ValueMap{{"id", "x"}, {"title", c.title}, {"body", c.body}}).isSuccess());
    expected.push_back({true, c.shownTitle, c.shownBody});
  }
  EXPECT_TRUE(Call("clearNotification", ValueMap{{"id", "x"}}).isSuccess());
  // Clearing is recorded as a call with the flag false and no text.
  expected.push_back({false, {}, {}});
  EXPECT_EQ(fakes.notifications->calls, expected);
}

// The host state with services that reach fakes on a private bus.
class PrivateBusHandler : public ::testing::Test {
 protected:
  // Every test here needs the private bus running.
  void SetUp() override { ASSERT_TRUE(bus.started()); }
  os::BusProvider HostBus() {
    // Each use of the provider opens a new connection named "host" on the private bus.
    return [this] { return std::optional<QDBusConnection>(bus.Connect("host")); };
  }
  // No main window is passed in these tests.
  void Start(HostServices services) { handler.emplace(engine, nullptr, std::move(services)); }

  test_support::PrivateBus bus;
  test_support::FakeEngine engine;
  test_support::FakeServices fakes;
  std::optional<PlatformHandler> handler;
};

TEST_F(PrivateBusHandler, NotificationsReachTheDesktopsNotificationServer) {
  test_support::FakeNotificationServer server;
  ASSERT_TRUE(server.Register(bus.Connect("service")));
  HostServices services = fakes.bundle();
  // Real D-Bus notifications replace the fake, so the same limits are checked against the server.
  services.notifications = std::make_shared<os::DBusNotifications>(HostBus());
  Start(services);

  handler->ShowNotification(QString(70, 'T'), QString(256, 'B'));
  ASSERT_TRUE(runUntil([&] { return server.notified.size() == 1; }));
  EXPECT_EQ(server.notified[0].summary, QString(63, 'T'));
  EXPECT_EQ(server.notified[0].body, QString(255, 'B'));
  // The pause gives the server's reply time to reach the host before the next call, which the
  // replaces id checked below depends on.
  runFor(std::chrono::milliseconds(50));
  handler->ShowNotification("Second", "replaces the first");
  ASSERT_TRUE(runUntil([&] { return server.notified.size() == 2; }));
  // The second notification replaces id 1, the first one's.
  EXPECT_EQ(server.notified[1].replaces, 1u);
  runFor(std::chrono::milliseconds(50));
  handler->ClearNotification();
  ASSERT_TRUE(runUntil([&] { return server.closed.size() == 1; }));
  EXPECT_EQ(server.closed[0], 1u);
}

TEST_F(ShellRequests, EveryIconInteractionAsksForADiscoveryRecovery) {
  shell::TrayIcon* tray = handler->tray();
  ASSERT_NE(tray, nullptr);
  // Clicks that open no window (which would count as the program becoming
  // active as well).
  for (auto reason : {QSystemTrayIcon::Context, QSystemTrayIcon::MiddleClick, QSystemTrayIcon::Unknown}) {
    emit tray->icon()->activated(reason);
  }
  emit tray->menu()->aboutToShow();
  EXPECT_EQ(RecoveryRequests(4), 4u);
}

TEST_F(ShellRequests, AClickTogglesTheStatusWindowAndTheMenuClosesIt) {
  shell::TrayIcon* tray = handler->tray();
  shell::StatusWindow* popup = handler->statusPopup();
  ASSERT_NE(popup, nullptr);
  EXPECT_FALSE(popup->isVisible()) << "created hidden";

  emit tray->icon()->activated(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(popup->isVisible());
  // The size grows with the content: 188 high when empty, 394 with an active transfer and three
  // recent ones.
  EXPECT_EQ(popup->size(), QSize(320, 188));

  // While it shows, an update re-sizes it.
  Call("updateDesktopShell", ValueMap{{"visible", true}, {"activeTransfer", ItemMap("A")},
                                      {"recentTransfers", ValueList{ItemMap("1"), ItemMap("2"), ItemMap("3")}}});
  EXPECT_TRUE(popup->isVisible());
  EXPECT_EQ(popup->size(), QSize(320, 394));

  // A second Trigger hides the popup again.
  emit tray->icon()->activated(QSystemTrayIcon::Trigger);
  EXPECT_FALSE(popup->isVisible());
  Call("updateDesktopShell", ValueMap{{"visible", true}});
  EXPECT_FALSE(popup->isVisible()) << "a hidden window stays hidden";

  emit tray->icon()->activated(QSystemTrayIcon::Trigger);
  ASSERT_TRUE(popup->isVisible());
  emit tray->menu()->aboutToShow();
  EXPECT_FALSE(popup->isVisible()) << "hidden before the menu opens";
}

TEST_F(ShellRequests, OpenShowsTheMainWindowAndQuitClosesItForGood) {
  EventCounter quits(QuitCloseEvent::EventType());
  window.installEventFilter(&quits);
  shell::StatusWindow* popup = handler->statusPopup();

  emit handler->tray()->icon()->activated(QSystemTrayIcon::Trigger);
  ASSERT_TRUE(popup->isVisible());
  popup->openButton()->click();
  EXPECT_FALSE(popup->isVisible());
  EXPECT_TRUE(window.isVisible());
  // At least two requests by then, as the click and the opening each can cause one.
  EXPECT_GE(RecoveryRequests(2), 2u);

  window.hide();
  emit handler->tray()->icon()->activated(QSystemTrayIcon::DoubleClick);
  EXPECT_TRUE(window.isVisible()) << "a double click opens it too";
  window.hide();
  handler->tray()->openAction()->trigger();
  EXPECT_TRUE(window.isVisible()) << "and the menu's Open";
  window.hide();
  ASSERT_TRUE(fakes.notifications->activated);
  fakes.notifications->activated();
  EXPECT_TRUE(window.isVisible()) << "and a click on a notification";

  handler->tray()->quitAction()->trigger();
  // The quit event comes through the event loop, hence the wait; both the menu's Quit and the
  // popup's Quit send one.
  ASSERT_TRUE(runUntil([&] { return quits.count == 1; }));
  emit handler->tray()->icon()->activated(QSystemTrayIcon::Trigger);
  ASSERT_TRUE(popup->isVisible());
  popup->quitButton()->click();
  EXPECT_FALSE(popup->isVisible());
  EXPECT_TRUE(runUntil([&] { return quits.count == 2; }));
}

TEST_F(ShellRequests, AnAcceptedHandOffHidesTheStatusWindowAndShowsTheMainWindow) {
  emit handler->tray()->icon()->activated(QSystemTrayIcon::Trigger);
  ASSERT_TRUE(handler->statusPopup()->isVisible());
  SharedContent content;
  content.text = QStringLiteral("hi");
  ShareHandOffEvent handOff(ShareHandOffRecord{kShareHandOffTag, BuildShareHandOffPayload(content)});
  // An accepted hand-off returns true, hides the popup, shows the main window and sends one
  // kSharedEntries event.
  EXPECT_TRUE(handler->HandlePlatformMessage(&handOff));
  EXPECT_FALSE(handler->statusPopup()->isVisible());
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(Events(platform_channel::kSharedEntries, 1).size(), 1u);
}

TEST_F(ShellRequests, TheProgramBecomingActiveAsksForADiscoveryRecovery) {
  const std::size_t before = RecoveryRequests();
  QWidget other;
  other.show();
  other.activateWindow();
  // Waits for one request beyond the count taken before another window became active.
  EXPECT_GT(RecoveryRequests(before + 1), before);
}

TEST_F(PrivateBusHandler, AWakeUpAsksForADiscoveryRecovery) {
  test_support::FakeLogind logind;
  ASSERT_TRUE(logind.Register(bus.Connect("logind")));
  fakes.systemBus = HostBus();
  Start(fakes.bundle());
  int recoveries = 0;
  // This fixture has no channel of its own, so the test opens the application end and counts only
  // recovery requests.
  embedding::MethodChannel app(engine.pair.app(), platform_channel::kName);
  app.setMethodCallHandler([&](const embedding::MethodCall& call, std::unique_ptr<embedding::MethodResult>) {
    recoveries += call.method == platform_channel::kDiscoveryRecoveryRequested;
  });
  runFor(std::chrono::milliseconds(50));
  logind.PrepareForSleep(true);
  // A sleep followed by a wake-up should ask for exactly one recovery.
  logind.PrepareForSleep(false);
  EXPECT_TRUE(runUntil([&] { return recoveries == 1; }));
  // The extra wait checks that no second request follows.
  runFor(std::chrono::milliseconds(100));
  EXPECT_EQ(recoveries, 1);
}

}  // namespace
