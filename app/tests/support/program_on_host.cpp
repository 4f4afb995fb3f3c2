/*
 * Runs the program inside a namespace host through `env`, with a home folder that is prepared once
 * and reused across restarts. start() prepares the home on its first successful call only, builds
 * the `env` argument list (variables to unset and set, then the binary and its arguments), keeps
 * that list from before the probe's preload so share() can start a second instance on the same
 * home and desktop, and then, with the probe, connects to it over its socket file. stop() drops
 * the probe connection before ending the node. listeningPorts() and storedHistory() inspect the
 * running process and its files from outside.
 */
#include "tests/support/program_on_host.h"

#include <signal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "controllers/state_file_rules.h"

namespace netns_testing {
namespace {

// The build folder, taken from the environment; both the program binary and the probe library are
// looked up under it.
QString buildDirectory() { return qEnvironmentVariable("KV_BUILD_DIR"); }

// True only when the file opened and every byte was written, so a short write counts as a failure.
bool write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

QString ProgramOnHost::home(const QString& relative) const { return _folder + QLatin1Char('/') + relative; }

::testing::AssertionResult ProgramOnHost::_prepareHome(const Setup& setup) {
  // mkpath makes intermediate folders too, so "data/Kestrovane" also creates "data"; Downloads is
  // the folder that user-dirs.dirs names as the download directory.
  for (const char* folder : {"runtime", "config", "cache", "data/Kestrovane", "Downloads"}) {
    if (!QDir().mkpath(home(QString::fromLatin1(folder)))) {
      return ::testing::AssertionFailure() << "cannot make " << home(QString::fromLatin1(folder)).toStdString();
    }
  }
  // The XDG base directory rules want the runtime folder to be owner-only (0700); the result of
  // this call is not checked.
  QFile::setPermissions(home(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // Offscreen, a screen large enough for the window as it opens (the
  // platform's own is 800 x 800, and the window fits itself into its screen).
  bool written = write(home(QStringLiteral("config/user-dirs.dirs")), "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n") &&
                 write(supportFolder() + QStringLiteral("/settings.json"), setup.settings) &&
                 write(home(QStringLiteral("screen.json")), R"({"screens": [{"name": "screen", "width": 1920, "height": 1080}]})");
  // Chained after the other writes, so it is skipped once an earlier write has failed.
  if (!setup.deviceId.isEmpty()) {
    written = written && write(supportFolder() + QLatin1Char('/') + state_files::deviceFile,
                               state_files::encodeDeviceId(setup.deviceId));
  }
  if (!written) return ::testing::AssertionFailure() << "cannot write the settings into " << _folder.toStdString();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ProgramOnHost::start(const Setup& setup) {
  // _prepared is set only after a successful preparation, so a failed one is retried at the next
  // start, while a later start with a different Setup keeps the settings and device id written the
  // first time.
  if (!_prepared) {
    if (auto prepared = _prepareHome(setup); !prepared) return prepared;
    _prepared = true;
  }
  // These are arguments to `env`: "-u NAME" unsets a variable and "NAME=VALUE" sets one.
  // WAYLAND_DISPLAY is removed in both modes so that Qt does not pick Wayland.
  QStringList environment{QStringLiteral("-u"), QStringLiteral("WAYLAND_DISPLAY")};
  if (setup.desktop) {
    environment << QStringLiteral("QT_QPA_PLATFORM=xcb");
  } else {
    // Offscreen runs lose the session bus and the X display, and the offscreen platform reads the
    // screen size from screen.json, which _prepareHome wrote.
    environment << QStringLiteral("-u") << QStringLiteral("DBUS_SESSION_BUS_ADDRESS") << QStringLiteral("-u")
                << QStringLiteral("DISPLAY")
                << QStringLiteral("QT_QPA_PLATFORM=offscreen:configfile=") + home(QStringLiteral("screen.json"));
  }
  // setup.environment comes after the defaults, so a test's NAME=VALUE for the same name overrides
  // them.
  environment << QStringLiteral("HOME=") + home()
              << QStringLiteral("XDG_RUNTIME_DIR=") + home(QStringLiteral("runtime"))
              << QStringLiteral("XDG_CONFIG_HOME=") + home(QStringLiteral("config"))
              << QStringLiteral("XDG_DATA_HOME=") + home(QStringLiteral("data"))
              << QStringLiteral("XDG_CACHE_HOME=") + home(QStringLiteral("cache")) << setup.environment;
  // Copied before the probe's variables are added, so share() starts its second instance without
  // the preload.
  _environment = environment;
  // A socket file: reachable from the test outside the program's namespace.
  const QString socket = probeSocket();
  if (setup.probe) {
    environment << QStringLiteral("LD_PRELOAD=") + buildDirectory() + QStringLiteral("/tests/libkv_screen_probe.so")
                << QStringLiteral("KV_SCREEN_PROBE=") + socket;
  }
  // `<<` appends the binary and its arguments to the local list itself, and that list is what Node
  // receives.
  _node = std::make_unique<Node>(_host, QStringLiteral("env"),
                                 environment << buildDirectory() + QStringLiteral("/Kestrovane") << setup.arguments);
  // With the probe, the result is that of connect(); _screens stays set even when connecting
  // failed, so hasScreens() is true either way.
  if (!setup.probe) return ::testing::AssertionSuccess();
  _screens = std::make_unique<probe_testing::ProgramScreens>(socket);
  return _screens->connect();
}

::testing::AssertionResult ProgramOnHost::share(const QStringList& paths) {
  // Needs an earlier start(), because _environment is filled only there; without it the second
  // instance would run without the home and XDG overrides.
  Node second(_host, QStringLiteral("env"),
              QStringList(_environment) << buildDirectory() + QStringLiteral("/Kestrovane") << QStringLiteral("--share-target")
                             << paths);
  if (!second.waitForExit(std::chrono::seconds(30))) {
    return ::testing::AssertionFailure() << "the second start did not hand over and end";
  }
  return ::testing::AssertionSuccess();
}

// The probe connection is closed before the program is asked to end. The result of the wait is
// ignored and the node is dropped regardless. A second call, including the one from the
// destructor, returns at the null check.
void ProgramOnHost::stop() {
  _screens.reset();
  if (!_node) return;
  _node->signal(SIGTERM);
  _node->waitForExit(std::chrono::seconds(10));
  _node.reset();
}

QList<quint16> ProgramOnHost::listeningPorts() const {
  if (!_node) return {};
  const QString process = QStringLiteral("/proc/%1").arg(_node->processId());
  // Its sockets by inode, then the listening ones of its namespace among them.
  QSet<QByteArray> owned;
  for (const QFileInfo& link : QDir(process + QStringLiteral("/fd")).entryInfoList(QDir::System)) {
    // A target such as "socket:[12345]" is cut at its last slash; mid(8) drops "socket:[" and
    // chopped(1) drops "]", which leaves "12345", the same form as the inode column of net/tcp.
    const QString target = link.symLinkTarget().section(QLatin1Char('/'), -1);
    if (target.startsWith(QLatin1String("socket:["))) owned.insert(target.mid(8).chopped(1).toLatin1());
  }
  // /proc/<pid>/net/tcp shows the table of that process's network namespace, so this reads the
  // host's sockets rather than the test's.
  QFile table(process + QStringLiteral("/net/tcp"));
  if (!table.open(QIODevice::ReadOnly)) return {};
  QList<quint16> ports;
  // "sl local_address rem_address st ... inode": 0A is LISTEN.
  for (const QByteArray& line : table.readAll().split('\n').mid(1)) {
    // simplified() collapses the runs of spaces used for alignment, so every line splits into the
    // same field positions: 1 is the local address, 3 the state and 9 the inode.
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() > 9 && fields[3] == "0A" && owned.contains(fields[9])) {
      // The local address is hex "address:port"; for "0100007F:1F90" the port 1F90 parses in base
      // 16 to 8080.
      ports.append(fields[1].split(':').value(1).toUShort(nullptr, 16));
    }
  }
  return ports;
}

// A missing file and one that fails to parse both give an empty list, so a test polls until the
// records appear.
QList<TransferRecord> ProgramOnHost::storedHistory() const {
  QFile file(supportFolder() + QLatin1Char('/') + state_files::historyFile);
  if (!file.open(QIODevice::ReadOnly)) return {};
  try {
    return state_files::readHistory(file.readAll());
  } catch (...) {
    return {};  // between two writes
  }
}

}  // namespace netns_testing
