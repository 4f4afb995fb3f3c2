// The notification-area icon under a real X server: as a StatusNotifierItem
// with a (fake) tray watcher on the session bus, and docked in a real
// embedded tray (trayer) with its menu opened by a real click. Qt decides once
// per process which kind of tray it uses, so each test needs a process of its
// own (as ctest runs them).
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include "channel/platform_handler.h"
#include "embedding/method_channel.h"
#include "embedding/platform_channel.h"
#include "embedding/testing/wait.h"
#include "shell/status_window.h"
#include "shell/tray_icon.h"
#include "tests/support/fake_dbus_services.h"
#include "tests/support/fake_engine.h"
#include "tests/support/fake_services.h"
#include "tests/support/tray_host.h"

namespace {

using namespace std::chrono_literals;
using embedding::testing::runFor;
using embedding::testing::runUntil;

QString OutputFolder() {
  const QString folder = qEnvironmentVariable("KV_BUILD_DIR", QDir::tempPath()) + "/test-output/tray";
  QDir().mkpath(folder);
  return folder;
}

// The host state with its icon, and the events it sends.
class DesktopHost {
 public:
  DesktopHost() {
    app.setMethodCallHandler([this](const embedding::MethodCall& call, std::unique_ptr<embedding::MethodResult>) {
      recoveries += call.method == platform_channel::kDiscoveryRecoveryRequested;
    });
  }
  test_support::FakeEngine engine;
  test_support::FakeServices fakes;
  QWidget window;
  PlatformHandler handler{engine, &window, fakes.bundle()};
  embedding::MethodChannel app{engine.pair.app(), platform_channel::kName};
  int recoveries = 0;
};

TEST(TrayOnDesktop, IsAStatusNotifierItemThatComesBackToANewWatcher) {
  QThread serviceThread;
  serviceThread.start();
  auto watcher = std::make_unique<test_support::TrayWatcher>(serviceThread, "watcher-1");
  ASSERT_TRUE(watcher->registered());

  DesktopHost host;
  shell::TrayIcon* tray = host.handler.tray();
  ASSERT_NE(tray, nullptr);
  EXPECT_TRUE(tray->added());
  ASSERT_TRUE(runUntil([&] { return watcher->Registrations().size() == 1; }));
  const QString item = watcher->Registrations()[0].first;
  EXPECT_EQ(item, watcher->Registrations()[0].second) << "the item is named by its connection";
  EXPECT_EQ(test_support::TrayItemToolTipTitle(item), "Kestrovane");

  host.handler.UpdateDesktopShell(nullptr);
  embedding::ValueMap active{{"progressLabel", "1 MB of 2 MB \u00B7 50%"}};
  embedding::ValueMap status{{"visible", true}, {"activeTransfer", active}};
  host.handler.UpdateDesktopShell(&status);
  EXPECT_EQ(test_support::TrayItemToolTipTitle(item), "Kestrovane - 1 MB of 2 MB \u00B7 50%");

  // What a tray host does with the item: every one asks for a recovery.
  const int before = host.recoveries;
  ASSERT_TRUE(test_support::CallTrayItem(item, "org.kde.StatusNotifierItem", "SecondaryActivate", {0, 0}));
  ASSERT_TRUE(test_support::CallTrayItem(item, "org.kde.StatusNotifierItem", "ContextMenu", {0, 0}));
  EXPECT_TRUE(runUntil([&] { return host.recoveries >= before + 2; }));
  ASSERT_TRUE(test_support::CallTrayItem(item, "org.kde.StatusNotifierItem", "Activate", {0, 0}));
  EXPECT_TRUE(runUntil([&] { return host.handler.statusPopup()->isVisible(); })) << "a click opens the status window";
  ASSERT_TRUE(test_support::CallTrayItem(item, "org.kde.StatusNotifierItem", "Activate", {0, 0}));
  EXPECT_TRUE(runUntil([&] { return !host.handler.statusPopup()->isVisible(); })) << "and the next one closes it";

  // The panel restarts: its new watcher gets the icon again, with the plain tip.
  watcher.reset();
  runFor(100ms);
  watcher = std::make_unique<test_support::TrayWatcher>(serviceThread, "watcher-2");
  ASSERT_TRUE(watcher->registered());
  ASSERT_TRUE(runUntil([&] { return watcher->Registrations().size() == 1; }));
  EXPECT_TRUE(tray->added());
  EXPECT_EQ(test_support::TrayItemToolTipTitle(watcher->Registrations()[0].first), "Kestrovane");

  watcher.reset();
  serviceThread.quit();
  serviceThread.wait();
}

TEST(TrayOnDesktop, DocksInAnEmbeddedTrayAndOpensItsMenuOnARightClick) {
  QProcess trayer;
  trayer.start("trayer", {"--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "120",
                          "--height", "32", "--SetDockType", "true", "--transparent", "false", "--tint", "0x334155"});
  ASSERT_TRUE(trayer.waitForStarted(5000)) << "trayer (scripts/install-deps installs it)";
  ASSERT_TRUE(runUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10s));

  DesktopHost host;
  shell::TrayIcon* tray = host.handler.tray();
  ASSERT_TRUE(tray->Ensure());
  // Docked once the panel has moved to the bottom edge.
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  ASSERT_TRUE(runUntil([&] { return tray->Geometry().top() > screen.height() - 40; }, 10s))
      << "docked at " << tray->Geometry().top();
  runFor(300ms);
  const QRect icon = tray->Geometry();

  const QPoint centre = icon.center();
  const auto click = [&](const QString& button) {
    QProcess::execute("xdotool", {"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click",
                                  button});
  };
  click("3");
  ASSERT_TRUE(runUntil([&] { return tray->menu()->isVisible(); })) << "the menu opens";
  runFor(300ms);
  const QImage menuShot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  EXPECT_TRUE(menuShot.save(OutputFolder() + "/embedded-tray-menu.png"));
  EXPECT_GE(host.recoveries, 1);

  tray->menu()->hide();
  runFor(200ms);
  click("1");
  ASSERT_TRUE(runUntil([&] { return host.handler.statusPopup()->isVisible(); })) << "a click opens the status window";
  runFor(300ms);
  const QRect popup = host.handler.statusPopup()->geometry();
  EXPECT_EQ(popup.bottom() + 1, icon.top() - 8) << "above the icon, 8 over it";
  EXPECT_EQ(popup.right(), icon.right()) << "right-aligned with it";
  const QImage popupShot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  EXPECT_TRUE(popupShot.save(OutputFolder() + "/embedded-tray-status-window.png"));

  trayer.terminate();
  trayer.waitForFinished(5000);
}

}  // namespace
