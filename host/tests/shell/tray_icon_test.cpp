// The notification-area icon's menu and clicks, and its return after the
// desktop's tray watcher restarts (on a private session bus).
#include "shell/tray_icon.h"

#include <QAction>
#include <QThread>

#include <gtest/gtest.h>

#include "embedding/testing/wait.h"
#include "tests/support/fake_dbus_services.h"
#include "tests/support/private_bus.h"

namespace {

using embedding::testing::runUntil;

// How often a signal was sent.
template <class Signal>
std::shared_ptr<int> Count(shell::TrayIcon* tray, Signal signal) {
  // The counter is shared with the slot, so it stays valid for as long as the connection lasts.
  // The tray is the context object, so the connection ends when the tray is destroyed.
  auto count = std::make_shared<int>(0);
  QObject::connect(tray, signal, tray, [count] { ++*count; });
  return count;
}

os::BusProvider NoBus() {
  // A provider that yields no connection, so the icon runs without a session bus.
  return [] { return std::optional<QDBusConnection>(); };
}

TEST(TrayIcon, HasTheProductsIconTipAndMenu) {
  shell::TrayIcon tray(NoBus());
  EXPECT_FALSE(tray.icon()->icon().isNull());
  EXPECT_EQ(tray.tip(), "Kestrovane");
  const QList<QAction*> actions = tray.menu()->actions();
  ASSERT_EQ(actions.size(), 3);
  EXPECT_EQ(actions[0]->text(), "Open Kestrovane");
  EXPECT_TRUE(actions[1]->isSeparator());
  EXPECT_EQ(actions[2]->text(), "Quit Kestrovane");
  EXPECT_EQ(tray.menu()->defaultAction(), actions[0]) << "shown bold";
  EXPECT_EQ(tray.icon()->contextMenu(), tray.menu());
}

TEST(TrayIcon, TurnsEachInteractionIntoItsRequest) {
  shell::TrayIcon tray(NoBus());
  const auto interacted = Count(&tray, &shell::TrayIcon::interacted);
  const auto toggled = Count(&tray, &shell::TrayIcon::toggleRequested);
  const auto opened = Count(&tray, &shell::TrayIcon::openRequested);
  const auto quit = Count(&tray, &shell::TrayIcon::quitRequested);
  const auto menu = Count(&tray, &shell::TrayIcon::menuAboutToShow);

  struct Case {
    QSystemTrayIcon::ActivationReason reason;
    int toggles;
    int opens;
  };
  // The counts are running totals. Only Trigger asks for a toggle and only DoubleClick asks to
  // open, while every reason counts as an interaction.
  const Case cases[] = {{QSystemTrayIcon::Trigger, 1, 0},
                        {QSystemTrayIcon::DoubleClick, 1, 1},
                        {QSystemTrayIcon::Context, 1, 1},
                        {QSystemTrayIcon::MiddleClick, 1, 1},
                        {QSystemTrayIcon::Unknown, 1, 1}};
  int interactions = 0;
  for (const Case& c : cases) {
    emit tray.icon()->activated(c.reason);
    EXPECT_EQ(*interacted, ++interactions) << c.reason;
    EXPECT_EQ(*toggled, c.toggles) << c.reason;
    EXPECT_EQ(*opened, c.opens) << c.reason;
  }
  // Showing the menu also counts as an interaction, and the open action raises the open count to
  // 2.
  emit tray.menu()->aboutToShow();
  EXPECT_EQ(*menu, 1);
  EXPECT_EQ(*interacted, ++interactions);
  tray.openAction()->trigger();
  EXPECT_EQ(*opened, 2);
  tray.quitAction()->trigger();
  EXPECT_EQ(*quit, 1);
}

TEST(TrayIcon, IsNotAddedWithoutATray) {
  shell::TrayIcon tray(NoBus());
  EXPECT_FALSE(tray.Ensure()) << "the offscreen platform has no tray";
  EXPECT_FALSE(tray.added());
  EXPECT_TRUE(tray.Geometry().isEmpty());
}

TEST(TrayIcon, AsksToBeAddedAgainWhenTheTrayWatcherComesBack) {
  test_support::PrivateBus bus;
  ASSERT_TRUE(bus.started());
  // Each call connects the icon to the private bus under the name "host".
  shell::TrayIcon tray([&] { return std::optional<QDBusConnection>(bus.Connect("host")); });
  const auto restarted = Count(&tray, &shell::TrayIcon::trayRestarted);

  QThread serviceThread;
  serviceThread.start();
  for (int round = 1; round <= 2; ++round) {
    // Each round brings a new watcher up on its own connection, and the icon must report a restart
    // each time.
    auto* watcher = new test_support::FakeTrayWatcher;
    watcher->moveToThread(&serviceThread);
    QDBusConnection service = bus.Connect(QStringLiteral("watcher%1").arg(round));
    // Exported from its own thread, where its bus helpers have to live.
    bool registered = false;
    // A blocking queued call waits until the watcher's thread has finished, so registered can be
    // read safely. It also ensures the watcher is deleted before the next round starts.
    QMetaObject::invokeMethod(watcher, [&] { registered = watcher->Register(service); }, Qt::BlockingQueuedConnection);
    ASSERT_TRUE(registered);
    EXPECT_TRUE(runUntil([&] { return *restarted == round; })) << "round " << round;
    QMetaObject::invokeMethod(watcher, [&] {
      watcher->Unregister(service);
      delete watcher;
    }, Qt::BlockingQueuedConnection);
  }
  // The service thread is stopped and joined before the bus goes away.
  serviceThread.quit();
  serviceThread.wait();
}

}  // namespace
