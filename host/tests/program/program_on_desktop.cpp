/*
 * Runs the real program in a test desktop session on a network-namespace host, and drives and
 * reads the X server through xdotool and xcb. SetUp registers the fake notification and
 * screen-saver services, builds the Lan with the desk host and the program, and starts the tray
 * thread. TearDown undoes this with the program stopped first. StartProgram comes after SetUp and
 * any AddTray or AddPeerHost it relies on, and waits for a listening port and, with a tray, a
 * fresh tray registration. WaitForEnd checks what the ended run left behind and adds it to a tally
 * printed when the process exits.
 */
#include "tests/program/program_on_desktop.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include <xcb/xcb.h>

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <nlohmann/json.hpp>

#include "embedding/testing/wait.h"
#include "startup/single_instance.h"

namespace program_testing {

namespace {

using embedding::testing::runUntil;

// PicturePath and StartPeer both build their paths on this folder.
QString BuildDirectory() { return qEnvironmentVariable("KV_BUILD_DIR"); }

// Waits up to ten seconds and returns only standard output; the exit status is not looked at, so
// callers read an empty result as nothing found.
QString RunTool(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  process.waitForFinished(10000);
  return QString::fromUtf8(process.readAllStandardOutput());
}

// The sanitizers write their reports into files beside the program's home
// instead of mixing them into its output.
QString WithReportFile(const char* variable, const QString& path) {
  // The separator is added only when options already exist: ASAN_OPTIONS=detect_leaks=1 becomes
  // ASAN_OPTIONS=detect_leaks=1:log_path=<path>, and an unset variable gives
  // ASAN_OPTIONS=log_path=<path>.
  const QString options = qEnvironmentVariable(variable);
  return QString::fromLatin1(variable) + QLatin1Char('=') + options + (options.isEmpty() ? "" : ":") +
         QStringLiteral("log_path=") + path;
}

// Counts endings by run name, then by ending text; both maps are sorted, so the printout is
// ordered. The destructor prints at static destruction, when the process exits, and prints nothing
// if no run was tallied.
struct TallyPrinter {
  std::map<QString, std::map<QString, int>> counts;
  ~TallyPrinter() {
    if (counts.empty()) return;
    std::fprintf(stderr, "\nQuit tally (run, how it ended: times):\n");
    for (const auto& [name, endings] : counts) {
      for (const auto& [text, count] : endings) {
        std::fprintf(stderr, "  %s: %s: %d\n", qPrintable(name), qPrintable(text), count);
      }
    }
  }
};

// A function-local static, built on first use and destroyed at exit after every test has run.
TallyPrinter& TallyCounts() {
  static TallyPrinter printer;
  return printer;
}

}  // namespace

// The switch has no default, so a value outside the four enumerators falls through to "?".
const char* Describe(QuitWay way) {
  switch (way) {
    case QuitWay::trayMenu:
      return "Quit in the tray menu";
    case QuitWay::statusWindow:
      return "Quit in the status window";
    case QuitWay::terminate:
      return "SIGTERM";
    case QuitWay::hangUp:
      return "SIGHUP";
  }
  return "?";
}

// A set exit code wins; otherwise the run counts as ended by a signal. A held lock or a leftover
// socket is reported only for ended runs, since a running program still has them. For example,
// exit 0 with a report and the lock held reads "exit 0 + sanitizer report + lock held".
QString Ending::Text() const {
  QString text = !ended     ? QStringLiteral("still running")
                 : exitCode ? QStringLiteral("exit %1").arg(*exitCode)
                            : QStringLiteral("signal %1").arg(signal);
  if (!sanitizerReports.isEmpty()) text += QStringLiteral(" + sanitizer report");
  if (ended && !lockReleased) text += QStringLiteral(" + lock held");
  if (ended && !socketGone) text += QStringLiteral(" + socket left");
  return text;
}

void Tally(const QString& name, const Ending& ending) { ++TallyCounts().counts[name][ending.Text()]; }

// The title is escaped and anchored with ^ and $, so only exact titles match, and --maxdepth 1
// keeps to the root's direct children; each id then costs one geometry call.
QList<ScreenWindow> VisibleWindows(const QString& title) {
  QList<ScreenWindow> windows;
  const QString ids =
      RunTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--maxdepth"), QStringLiteral("1"),
                                          QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                          QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')});
  for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    // X=.. Y=.. WIDTH=.. HEIGHT=.., one a line.
    const QString shell =
        RunTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
    std::map<QString, int> values;
    for (const QString& line : shell.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
      // A key missing from the output reads as 0 through operator[], so a window without a HEIGHT
      // line gets height 0.
      values[line.section(QLatin1Char('='), 0, 0)] = line.section(QLatin1Char('='), 1).toInt();
    }
    windows.append({id.toUInt(), QRect(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"])});
  }
  return windows;
}

// Moving and clicking in one xdotool call makes the click land where the pointer was just put.
void ClickAt(QPoint point) {
  RunTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(point.x()),
                                      QString::number(point.y()), QStringLiteral("click"), QStringLiteral("1")});
}

// Sent straight to the window on the application's own X connection; off X11 the test fails and
// nothing is sent.
void AskToClose(quint32 window) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  if (connection == nullptr) {
    ADD_FAILURE() << "no X connection";
    return;
  }
  // Interns the atom, creating it if absent (only_if_exists is 0); a failed request gives
  // XCB_ATOM_NONE. xcb allocates the reply with malloc, hence free.
  const auto atom = [&](const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply != nullptr ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return value;
  };
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = atom("WM_PROTOCOLS");
  event.data.data32[0] = atom("WM_DELETE_WINDOW");
  // The second word of a WM_PROTOCOLS message is its timestamp.
  event.data.data32[1] = XCB_CURRENT_TIME;
  // An empty event mask delivers the event to the client that created the window; the flush is
  // needed because xcb buffers requests.
  xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
  xcb_flush(connection);
}

QImage Screenshot(const QRect& area) {
  // Window 0 is the root, so this grabs that part of the whole screen in screen coordinates,
  // including any windows lying on top.
  return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

QString PicturePath(const QString& name) {
  const QString folder = BuildDirectory() + QStringLiteral("/test-output/program");
  // mkpath also succeeds when the folder already exists, so each call may repeat it.
  QDir().mkpath(folder);
  return folder + QLatin1Char('/') + name + QStringLiteral(".png");
}

void ProgramOnDesktop::SetUp() {
  // Skips the whole fixture where network namespaces are unavailable, since the Lan below needs
  // them.
  NETNS_SKIP_UNLESS_AVAILABLE();
  ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "no desktop session (desktop_main starts one)";
  // Each fake uses its own named bus connection, so TearDown can disconnect each one by name.
  ASSERT_TRUE(notifications.Register(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "kv-notifications")));
  ASSERT_TRUE(screenSaver.Register(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "kv-screen-saver")));
  _lan = std::make_unique<netns_testing::Lan>();
  _desk = _lan->addHost(QStringLiteral("desk"));
  _program = std::make_unique<netns_testing::ProgramOnHost>(_desk, root() + QStringLiteral("/desk"));
  // Started even without a tray; AddTray hands this thread to the watcher, and TearDown quits and
  // waits for it.
  _trayThread.start();
}

void ProgramOnDesktop::TearDown() {
  // The programs end before their namespaces go.
  if (_program) _program->stop();
  _program.reset();
  // The watcher goes before its thread stops, and the Lan goes last, once nothing runs in its
  // namespaces.
  _tray.reset();
  _trayThread.quit();
  _trayThread.wait();
  _lan.reset();
  for (const char* connection : {"kv-notifications", "kv-screen-saver"}) {
    QDBusConnection::disconnectFromBus(QString::fromLatin1(connection));
  }
}

void ProgramOnDesktop::AddTray() {
  _tray = std::make_unique<test_support::TrayWatcher>(_trayThread, QStringLiteral("kv-tray-watcher"));
  ASSERT_TRUE(_tray->registered());
}

QString ProgramOnDesktop::AddPeerHost(const QString& label, const std::optional<QString>& rate) {
  const QString host = _lan->addHost(label);
  const QString subnet = QStringLiteral("10.79.%1").arg(30 + _links);
  const QString deskDevice = QStringLiteral("eth%1").arg(++_links);
  _lan->link(_desk, deskDevice, subnet + QStringLiteral(".1/24"), host, QStringLiteral("eth1"),
             subnet + QStringLiteral(".2/24"));
  if (_deskAddress.isEmpty()) _deskAddress = subnet + QStringLiteral(".1");
  if (rate) {
    for (const auto& [side, device] : {std::pair{_desk, deskDevice}, std::pair{host, QStringLiteral("eth1")}}) {
      // Puts a token-bucket filter on both ends of the link, run inside each namespace, so traffic
      // is shaped in each direction; a failing tc is a non-fatal expectation.
      const int status = QProcess::execute(
          QStringLiteral("ip"),
          {QStringLiteral("netns"), QStringLiteral("exec"), side, QStringLiteral("tc"), QStringLiteral("qdisc"),
           QStringLiteral("add"), QStringLiteral("dev"), device, QStringLiteral("root"), QStringLiteral("tbf"),
           QStringLiteral("rate"), *rate, QStringLiteral("burst"), QStringLiteral("64kb"), QStringLiteral("latency"),
           QStringLiteral("50ms")});
      EXPECT_EQ(status, 0) << "tc could not shape " << device.toStdString();
    }
  }
  return host;
}

::testing::AssertionResult ProgramOnDesktop::StartProgram(netns_testing::ProgramOnHost::Setup setup) {
  // Forces desktop mode and points both sanitizers' logs at the program's sanitizer home before
  // the start.
  setup.desktop = true;
  const QString reports = _program->home(QStringLiteral("sanitizer"));
  setup.environment << WithReportFile("ASAN_OPTIONS", reports) << WithReportFile("UBSAN_OPTIONS", reports);
  if (auto started = _program->start(setup); !started) return started;
  QList<quint16> ports;
  // Stops polling once ports appear or the program exits; an exit leaves the list empty, which
  // fails at once rather than after 90 seconds. The first port becomes the transfer port.
  if (!runUntil([&] { return !(ports = _program->listeningPorts()).isEmpty() || _program->node().waitForExit(0ms); },
                90s) ||
      ports.isEmpty()) {
    return ::testing::AssertionFailure() << "the program did not come to listen for transfers";
  }
  _transferPort = ports.first();
  if (_tray) {
    // Compares against the registrations already counted, so each start must add a new one; the
    // newest registration's first element becomes the item that Quit and OpenStatusWindow use.
    const bool registered = runUntil([&] { return _tray->Registrations().size() > _trayItems; }, 30s);
    if (!registered) return ::testing::AssertionFailure() << "the program's icon did not come to the tray";
    _trayItems = _tray->Registrations().size();
    _trayItem = _tray->Registrations().back().first;
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ProgramOnDesktop::Quit(QuitWay way) {
  switch (way) {
    case QuitWay::trayMenu:
      // The tray and status-window ways only make the click, so success here does not mean the
      // program ended; WaitForEnd checks that.
      if (!_trayItem || !test_support::ClickTrayMenuEntry(*_trayItem, QStringLiteral("Quit Kestrovane"))) {
        return ::testing::AssertionFailure() << "the tray menu's Quit could not be clicked";
      }
      break;
    case QuitWay::statusWindow: {
      const std::optional<ScreenWindow> popup = OpenStatusWindow();
      if (!popup) return ::testing::AssertionFailure() << "the status window did not open";
      // The lower of the two buttons in the band at its bottom.
      ClickAt(QPoint(popup->geometry.center().x(), popup->geometry.bottom() - 20));
      break;
    }
    case QuitWay::terminate:
      _program->node().signal(SIGTERM);
      break;
    case QuitWay::hangUp:
      _program->node().signal(SIGHUP);
      break;
  }
  return ::testing::AssertionSuccess();
}

std::optional<ScreenWindow> ProgramOnDesktop::OpenStatusWindow() {
  if (!_trayItem) return std::nullopt;
  // The same fixed point goes to Activate as its x and y.
  const QPoint pointer(1100, 700);
  RunTool(QStringLiteral("xdotool"),
          {QStringLiteral("mousemove"), QString::number(pointer.x()), QString::number(pointer.y())});
  test_support::CallTrayItem(*_trayItem, QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"),
                             {pointer.x(), pointer.y()});
  std::optional<ScreenWindow> popup;
  runUntil(
      [&] {
        popup = ShownStatusWindow();
        return popup.has_value();
      },
      10s);
  return popup;
}

// Tells the status window from the main window by a width of exactly 320, and the last match wins;
// WindowOrigin in the list tests takes wider windows as the main one.
std::optional<ScreenWindow> ProgramOnDesktop::ShownStatusWindow() {
  std::optional<ScreenWindow> popup;
  for (const ScreenWindow& window : VisibleWindows(QStringLiteral("Kestrovane"))) {
    if (window.geometry.width() == 320) popup = window;
  }
  return popup;
}

Ending ProgramOnDesktop::WaitForEnd(const QString& tallyName, std::chrono::milliseconds limit) {
  Ending ending;
  netns_testing::Node& node = _program->node();
  // Taking the single-instance lock in the runtime home succeeds only if the ended program let it
  // go; it is released at once so that a later start can take it.
  ending.ended = runUntil([&] { return node.waitForExit(0ms); }, limit);
  if (ending.ended) {
    ending.exitCode = node.exitCode();
    ending.signal = node.endingSignal();
    SingleInstanceLock lock(_program->home(QStringLiteral("runtime")));
    ending.lockReleased = lock.Acquire() == SingleInstanceLock::State::acquired;
    lock.Release();
    ending.socketGone = !QFileInfo::exists(lock.socketPath());
  } else {
    // A run that overstays the limit is killed so the next step never meets it; its ending keeps
    // ended false and reads "still running".
    node.kill();
  }
  // Each report is shown once, then taken away for the next run.
  const QDir home(_program->home());
  // Each file named sanitizer* in the program's home fails the test with its contents, and is then
  // deleted.
  ending.sanitizerReports = home.entryList({QStringLiteral("sanitizer*")}, QDir::Files);
  for (const QString& report : std::as_const(ending.sanitizerReports)) {
    QFile file(home.filePath(report));
    file.open(QIODevice::ReadOnly);
    ADD_FAILURE() << tallyName.toStdString() << ": " << file.readAll().toStdString();
    file.remove();
  }
  // Tallied for every ending, including killed runs.
  Tally(tallyName, ending);
  return ending;
}

std::unique_ptr<netns_testing::Node> ProgramOnDesktop::StartPeer(const QString& host, const QString& name,
                                                                 QStringList arguments) {
  // The caller's arguments follow --folder and --name, and the peer binary comes from the build
  // folder's bench directory.
  return std::make_unique<netns_testing::Node>(
      host, BuildDirectory() + QStringLiteral("/bench/kestrovane-peer"),
      QStringList{QStringLiteral("--folder"), peerFolder(name), QStringLiteral("--name"), name} + arguments);
}

QString ProgramOnDesktop::peerFolder(const QString& name) const { return root() + QStringLiteral("/peer-") + name; }

}  // namespace program_testing
