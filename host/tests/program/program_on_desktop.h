// The real program in a desktop session of the test's own (desktop_main:
// Xvfb and a private session bus): on a host of its own (a network
// namespace), with a tray watcher, a notification server and a screen saver
// faked on the bus, and peers on other hosts. A test ends the program as a
// user or the session would and looks at how it ended.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "models/json_fwd.h"
#include "tests/support/fake_dbus_services.h"
#include "tests/support/netns.h"
#include "tests/support/program_on_host.h"
#include "tests/support/tray_host.h"

namespace program_testing {

using namespace std::chrono_literals;

// The ways the program is asked to end.
enum class QuitWay { trayMenu, statusWindow, terminate, hangUp };
const char* Describe(QuitWay way);

// How one run of the program ended, and what it left behind.
struct Ending {
  bool ended = false;
  std::optional<int> exitCode;  // none when a signal ended it
  int signal = 0;
  QStringList sanitizerReports;
  bool lockReleased = false;
  bool socketGone = false;

  bool clean() const { return ended && exitCode == 0 && sanitizerReports.isEmpty() && lockReleased && socketGone; }
  // For the tally: "exit 0", "signal 11", "still running", and what it left.
  QString Text() const;
};

// A visible top-level window of the X server.
struct ScreenWindow {
  quint32 id = 0;
  QRect geometry;
};
// The visible top-level windows whose title is exactly `title`.
QList<ScreenWindow> VisibleWindows(const QString& title);
// A real click (the X server's test input) at a point of the screen.
void ClickAt(QPoint point);
// What a window manager sends when the user closes the window (its title
// bar's close button): WM_DELETE_WINDOW.
void AskToClose(quint32 window);
// What the screen shows now in `area`.
QImage Screenshot(const QRect& area);
// test-output/program/<name>.png in the build folder.
QString PicturePath(const QString& name);

class ProgramOnDesktop : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A tray watcher on the bus, so that the program's icon is a
  // StatusNotifierItem; without one (and without an embedded tray) the
  // desktop has no notification area.
  void AddTray();
  // A peer host linked to the program's, with the link from each side shaped
  // to `rate` (tc's notation, "80mbit") when given.
  QString AddPeerHost(const QString& label, const std::optional<QString>& rate = std::nullopt);
  // The program's address as its peers reach it.
  QString deskAddress() const { return _deskAddress; }

  // Starts the program (the setup's files are written before the first
  // start only) and waits until it listens for transfers and, with a tray,
  // until its icon is there.
  ::testing::AssertionResult StartProgram(netns_testing::ProgramOnHost::Setup setup);
  quint16 transferPort() const { return _transferPort; }
  ::testing::AssertionResult Quit(QuitWay way);
  // Waits for the program to end; records the ending in the tally.
  Ending WaitForEnd(const QString& tallyName, std::chrono::milliseconds limit = 60s);

  // The status window as a click on the icon opens it, next to the pointer.
  std::optional<ScreenWindow> OpenStatusWindow();
  // The status window where it is now: it grows and moves as transfers
  // come and go.
  std::optional<ScreenWindow> ShownStatusWindow();
  std::optional<QString> trayItem() const { return _trayItem; }

  // A peer program (bench/kestrovane-peer) on `host`, keeping its files in
  // a folder named after `name`.
  std::unique_ptr<netns_testing::Node> StartPeer(const QString& host, const QString& name, QStringList arguments);
  QString peerFolder(const QString& name) const;

  QString root() const { return _root.path(); }
  netns_testing::ProgramOnHost& program() { return *_program; }

  test_support::FakeNotificationServer notifications;
  test_support::FakeScreenSaver screenSaver;

 private:
  QTemporaryDir _root;
  std::unique_ptr<netns_testing::Lan> _lan;
  QString _desk;
  QString _deskAddress;
  int _links = 0;
  std::unique_ptr<netns_testing::ProgramOnHost> _program;
  quint16 _transferPort = 0;
  QThread _trayThread;
  std::unique_ptr<test_support::TrayWatcher> _tray;
  std::size_t _trayItems = 0;
  std::optional<QString> _trayItem;
};

// Every run's ending, by name, printed when the process ends: the quit tests'
// tally.
void Tally(const QString& name, const Ending& ending);

}  // namespace program_testing
