// The installed program as a desktop and a person meet it: `make install`
// lays out its tree and `make uninstall` removes it, the desktop's validators
// take its entries and metainfo, no file type opens with it, GLib's launcher
// (`gio launch`) starts it from its desktop entry under an X server of this
// test's own (desktop_main.cpp) with a private home, a launch of the file
// managers' "Send to" entry with a file and a folder hands them to the
// running copy, and `make package` gives a Debian package that lintian
// passes and apt installs and removes. The screen probe reads the screens;
// pictures of the X screen go to test-output/installed.
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <xcb/xcb.h>

#include "os/autostart.h"
#include "os/desktop_entry_values.h"
#include "tests/support/kestrovane_process.h"
#include "tests/support/screen_probe_client.h"
#include "tests/support/temporary_home.h"

namespace {

using namespace std::chrono_literals;
using probe_testing::ProgramScreens;

const QString kId = QStringLiteral(KV_APPLICATION_ID);

QString buildDir() { return qEnvironmentVariable("KV_BUILD_DIR"); }
QString outputFolder() { return buildDir() + QStringLiteral("/test-output/installed"); }

struct Ran {
  int exitCode = -1;  // -1: did not end in time, or crashed
  QString output;
};

// A command run to its end, its output merged. Make's own variables stay
// out, so a `make` run from a test under `make test` is a plain one.
Ran run(const QString& program, const QStringList& arguments,
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(),
        std::chrono::milliseconds limit = 120s) {
  for (const char* name : {"MAKEFLAGS", "MFLAGS", "MAKELEVEL", "MAKEOVERRIDES"}) environment.remove(name);
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  Ran ran;
  if (process.waitForFinished(int(limit.count())) && process.exitStatus() == QProcess::NormalExit) {
    ran.exitCode = process.exitCode();
  } else {
    process.kill();
    process.waitForFinished();
  }
  ran.output = QString::fromUtf8(process.readAll());
  return ran;
}

QString pathWithPrefix(const QString& bin) { return bin + u':' + qEnvironmentVariable("PATH"); }

// Every file and link below `root`, relative to it (folders left out); links
// as "path -> target".
QStringList filesBelow(const QString& root) {
  QStringList files;
  for (const QString& path : test_support::ListTree(root)) {
    const QFileInfo info(root + u'/' + path);
    if (info.isSymLink()) {
      const std::string target = std::filesystem::read_symlink(QFile::encodeName(info.filePath()).toStdString());
      files.append(path + QStringLiteral(" -> ") + QFile::decodeName(target.c_str()));
    } else if (!info.isDir()) {
      files.append(path);
    }
  }
  return files;
}

// The desktop entries below a prefix: the menu entry, then the "Send to" of
// Thunar, of Dolphin, of Nemo and of the FileManager-Actions readers.
QStringList entriesBelow(const QString& prefix) {
  return {prefix + QStringLiteral("/share/applications/") + kId + QStringLiteral(".desktop"),
          prefix + QStringLiteral("/share/Thunar/sendto/") + kId + QStringLiteral(".desktop"),
          prefix + QStringLiteral("/share/kio/servicemenus/") + kId + QStringLiteral(".desktop"),
          prefix + QStringLiteral("/share/nemo/actions/") + kId + QStringLiteral(".nemo_action"),
          prefix + QStringLiteral("/share/file-manager/actions/") + kId + QStringLiteral(".desktop")};
}

// What `prefix` (without its leading "/") holds once installed; `make
// install` adds its record of it.
enum class Installer { makeInstall, package };
QStringList expectedFiles(const QString& prefix, Installer installer) {
  QStringList files = {
      prefix + QStringLiteral("/bin/Kestrovane -> ../lib/kestrovane/Kestrovane"),
      prefix + QStringLiteral("/lib/kestrovane/Kestrovane"),
      prefix + QStringLiteral("/lib/kestrovane/libkvembedding.so"),
      prefix + QStringLiteral("/lib/kestrovane/data/libapp.so"),
      prefix + QStringLiteral("/share/metainfo/") + kId + QStringLiteral(".metainfo.xml"),
      prefix + QStringLiteral("/share/man/man1/Kestrovane.1.gz"),
      prefix + QStringLiteral("/share/doc/kestrovane/copyright"),
      prefix + QStringLiteral("/share/doc/kestrovane/changelog.gz"),
  };
  files += entriesBelow(prefix);
  if (installer == Installer::makeInstall) files.append(prefix + QStringLiteral("/lib/kestrovane/installed-files"));
  const QString assets = QStringLiteral(KV_SOURCE_DIR "/app/assets");
  QDirIterator it(assets, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) files.append(prefix + QStringLiteral("/lib/kestrovane/data/assets/") + QDir(assets).relativeFilePath(it.next()));
  for (const QString& size : QStringLiteral(KV_ICON_SIZES).split(u' ')) {
    files.append(QStringLiteral("%1/share/icons/hicolor/%2x%2/apps/%3.png").arg(prefix, size, kId));
  }
  files.sort();
  return files;
}

// The keys of a desktop entry's main group.
QMap<QString, QString> desktopEntryKeys(const QString& path) {
  QMap<QString, QString> keys;
  bool inMain = false;
  for (const QString& line : QString::fromUtf8(test_support::ReadTestFile(path)).split(u'\n')) {
    if (line.startsWith(u'[')) {
      inMain = line == QStringLiteral("[Desktop Entry]");
    } else if (inMain && line.contains(u'=')) {
      keys.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
    }
  }
  return keys;
}

// The build laid out below `destdir` as `make install` does, without make;
// with no `destdir`, in place under `prefix`.
::testing::AssertionResult installInto(const QString& destdir, const QString& prefix = QStringLiteral("/usr/local")) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("DESTDIR");
  if (!destdir.isEmpty()) environment.insert("DESTDIR", destdir);
  const Ran ran = run("cmake", {"--install", buildDir(), "--prefix", prefix}, environment);
  if (ran.exitCode == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "cmake --install: " << ran.output.toStdString();
}

// Processes in the process group `group` that have not ended.
bool groupRuns(pid_t group) {
  QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
  while (it.hasNext()) {
    const QString stat = QString::fromLatin1(test_support::ReadTestFile(it.next() + QStringLiteral("/stat")));
    // pid (comm) state ppid pgrp ...
    const QStringList fields = stat.mid(stat.lastIndexOf(u')') + 2).split(u' ');
    if (fields.size() > 2 && fields[0] != QStringLiteral("Z") && fields[2].toInt() == group) return true;
  }
  return false;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const QDeadlineTimer deadline(limit);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QThread::msleep(50);
  }
  return true;
}

// A picture of the whole X screen, as a person at it sees the window; with
// the probe, once the window's frames have come to rest (that picture of
// the window alone is kept too).
void pictureOfTheScreen(const QString& name, ProgramScreens* screens = nullptr) {
  QDir().mkpath(outputFolder());
  if (screens) EXPECT_TRUE(screens->picture(outputFolder() + u'/' + name + QStringLiteral("-window.png")));
  const QString path = outputFolder() + u'/' + name + QStringLiteral(".png");
  EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(path)) << path.toStdString();
}

// The program's settings before its start: not visible, so that the copies
// these tests start neither announce themselves nor list other copies.
void hideOnTheNetwork(const test_support::ProgramSandbox& sandbox) {
  EXPECT_TRUE(test_support::WriteTestFile(sandbox.root() + QStringLiteral("/data/Kestrovane/settings.json"),
                                          R"({"deviceName": "Installed", "visible": false})"));
}

// The installed tree as `make install` stages it below DESTDIR, and the
// desktop's validators on what it installed.
TEST(InstalledTree, MakeInstallLaysOutTheProgramUnderItsPrefix) {
  QTemporaryDir destdir;
  const Ran install = run("make", {"-C", KV_SOURCE_DIR, "install", "BUILD=" + buildDir(), "DESTDIR=" + destdir.path()},
                          QProcessEnvironment::systemEnvironment(), 300s);
  ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();
  EXPECT_FALSE(install.output.contains(QStringLiteral("Building"))) << "installing compiles nothing: "
                                                                    << install.output.toStdString();
  EXPECT_EQ(filesBelow(destdir.path()), expectedFiles(QStringLiteral("usr/local"), Installer::makeInstall))
      << "and nothing outside the prefix";

  const QString prefix = destdir.path() + QStringLiteral("/usr/local");
  for (const QString& size : QStringLiteral(KV_ICON_SIZES).split(u' ')) {
    const QImage icon(QStringLiteral("%1/share/icons/hicolor/%2x%2/apps/%3.png").arg(prefix, size, kId));
    EXPECT_EQ(icon.size(), QSize(size.toInt(), size.toInt())) << size.toStdString();
    EXPECT_TRUE(icon.hasAlphaChannel());
  }

  // Below /usr/local, the entries start the program by its name, on PATH.
  for (const QString& entry : entriesBelow(prefix)) {
    const QString text = QString::fromUtf8(test_support::ReadTestFile(entry));
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=Kestrovane --share-target %F\n"))) << entry.toStdString();
  }
  const QString entry = entriesBelow(prefix).first();
  const QMap<QString, QString> keys = desktopEntryKeys(entry);
  EXPECT_EQ(keys.value("Icon"), kId) << "the icon theme's name of the installed icons";
  EXPECT_FALSE(keys.contains("MimeType")) << "no file type opens with it";

  // Debian 12's validator knows the Desktop Entry rules only up to 1.4, and
  // SingleMainWindow came with 1.5: that one complaint is all it may say.
  // Thunar's "Send to" is a desktop entry as well.
  for (const QString& validatedEntry : {entry, entriesBelow(prefix)[1]}) {
    const Ran validated = run("desktop-file-validate", {validatedEntry});
    for (const QString& line : validated.output.split(u'\n', Qt::SkipEmptyParts)) {
      EXPECT_TRUE(line.contains(QStringLiteral("key \"SingleMainWindow\"")) && line.contains(QStringLiteral("\"X-\"")))
          << line.toStdString();
    }
    EXPECT_NE(validated.exitCode, -1) << "desktop-file-validate (scripts/install-deps installs it)";
  }
  const QString metainfo = prefix + QStringLiteral("/share/metainfo/") + kId + QStringLiteral(".metainfo.xml");
  const Ran appstream = run("appstreamcli", {"validate", "--no-net", metainfo});
  EXPECT_EQ(appstream.exitCode, 0) << appstream.output.toStdString();
  // The tree as a whole: the metainfo's launchable is the installed entry.
  const Ran tree = run("appstreamcli", {"validate-tree", "--no-net", prefix});
  EXPECT_EQ(tree.exitCode, 0) << tree.output.toStdString();

  // Staged the same way, `make uninstall` takes it all away again.
  const Ran uninstall = run("make", {"-C", KV_SOURCE_DIR, "uninstall", "DESTDIR=" + destdir.path()});
  ASSERT_EQ(uninstall.exitCode, 0) << uninstall.output.toStdString();
  EXPECT_EQ(filesBelow(destdir.path()), QStringList());
  EXPECT_FALSE(QFileInfo::exists(prefix + QStringLiteral("/lib/kestrovane")));
}

// A desktop as GLib and xdg-utils see it when only this install is there:
// its data folders and the MIME database, not the programs and preferences of
// this machine, and no desktop of a kind xdg-utils would ask instead.
QProcessEnvironment onlyTheInstall(const QString& root, const QString& prefix) {
  QDir().mkpath(root + QStringLiteral("/system"));
  QFile::link("/usr/share/mime", root + QStringLiteral("/system/mime"));
  QProcessEnvironment desktop = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                           "GNOME_DESKTOP_SESSION_ID", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    desktop.remove(name);
  }
  // A program started from there finds no copy running elsewhere.
  QDir().mkpath(root + QStringLiteral("/runtime"));
  QFile::setPermissions(root + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  desktop.insert("XDG_RUNTIME_DIR", root + QStringLiteral("/runtime"));
  desktop.insert("XDG_DATA_HOME", root + QStringLiteral("/no-user-data"));
  desktop.insert("XDG_DATA_DIRS", prefix + QStringLiteral("/share:") + root + QStringLiteral("/system"));
  desktop.insert("XDG_CONFIG_HOME", root + QStringLiteral("/no-user-config"));
  desktop.insert("XDG_CONFIG_DIRS", root + QStringLiteral("/no-system-config"));
  return desktop;
}

// On a desktop that sets no defaults, GLib (`gio mime`, which file managers
// ask for "Open with" and xdg-open's default) and xdg-utils (`xdg-mime query
// default`) name no program of this install for a folder or a file of any
// common kind, once `make install` has put it in place (in place, not
// staged: the install makes the menu's cache).
TEST(InstalledTree, NoFileTypeOrFolderOpensWithIt) {
  QTemporaryDir root;
  const QString prefix = root.filePath("prefix");
  ASSERT_TRUE(installInto(QString(), prefix));
  QProcessEnvironment desktop = onlyTheInstall(root.path(), prefix);
  desktop.insert("PATH", pathWithPrefix(prefix + QStringLiteral("/bin")));
  QString lookups;
  const char* const types[] = {
      "inode/directory", "text/plain",      "image/png",
      "application/pdf", "application/zip", "application/octet-stream",  // a file of no known type
  };
  for (const char* type : types) {
    const Ran mime = run("gio", {"mime", type}, desktop);
    EXPECT_EQ(mime.exitCode, 0) << mime.output.toStdString();
    EXPECT_FALSE(mime.output.contains(kId)) << type << ": " << mime.output.toStdString();
    const Ran query = run("xdg-mime", {"query", "default", type}, desktop);
    EXPECT_NE(query.exitCode, -1) << "xdg-mime (scripts/install-deps installs xdg-utils)";
    EXPECT_FALSE(query.output.contains(kId)) << type << ": " << query.output.toStdString();
    lookups += QStringLiteral("$ gio mime %1\n%2$ xdg-mime query default %1\n%3\n")
                   .arg(QString::fromLatin1(type), mime.output, query.output);
  }
  QDir().mkpath(outputFolder());
  test_support::WriteTestFile(outputFolder() + QStringLiteral("/gio-mime.txt"), lookups.toUtf8());
}

// For one user (PREFIX=~/.local, its bin/ not on the session's PATH) every
// entry names the program by its full path, quoted as a home folder with a
// space needs, so GLib loads the entry and starts it anyway. `make
// uninstall` then takes away all of it, leaves what else is there, and no
// menu cache that still lists the entry.
TEST(InstalledTree, ForOneUserTheEntriesNameTheProgramInFullAndUninstallLeavesNothing) {
  QTemporaryDir root;
  const QString prefix = root.filePath("home of ann/.local");
  const Ran install = run("make", {"-C", KV_SOURCE_DIR, "install", "BUILD=" + buildDir(), "PREFIX=" + prefix},
                          QProcessEnvironment::systemEnvironment(), 300s);
  ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();
  const QString exec = QStringLiteral("\nExec=") + os::DesktopExecProgram(prefix + QStringLiteral("/bin/Kestrovane")) +
                       QStringLiteral(" --share-target %F\n");
  for (const QString& entry : entriesBelow(prefix)) {
    EXPECT_TRUE(QString::fromUtf8(test_support::ReadTestFile(entry)).contains(exec)) << entry.toStdString();
  }
  // The program, started without a display, ends at once.
  const Ran launched = run("gio", {"launch", entriesBelow(prefix).first()}, onlyTheInstall(root.path(), prefix));
  EXPECT_EQ(launched.exitCode, 0) << "GLib found the program: " << launched.output.toStdString();

  // What else is there stays: another program's entry, and the menu's cache,
  // made again without this entry (here it lists it as an earlier install's
  // cache did).
  const QString applications = prefix + QStringLiteral("/share/applications");
  ASSERT_TRUE(test_support::WriteTestFile(applications + QStringLiteral("/other.desktop"),
                                          "[Desktop Entry]\nType=Application\nName=Other\nExec=true %F\n"
                                          "MimeType=text/plain;\n"));
  ASSERT_TRUE(test_support::WriteTestFile(applications + QStringLiteral("/mimeinfo.cache"),
                                          "[MIME Cache]\ntext/plain=" + kId.toUtf8() + ".desktop;other.desktop;\n"));
  const Ran uninstall = run("make", {"-C", KV_SOURCE_DIR, "uninstall", "PREFIX=" + prefix});
  ASSERT_EQ(uninstall.exitCode, 0) << uninstall.output.toStdString();
  EXPECT_EQ(filesBelow(prefix), (QStringList{"share/applications/mimeinfo.cache", "share/applications/other.desktop"}));
  EXPECT_FALSE(QFileInfo::exists(prefix + QStringLiteral("/lib/kestrovane")));
  EXPECT_TRUE(QFileInfo(prefix + QStringLiteral("/bin")).isDir()) << "the prefix's own folders stay";
  const QString cache = QString::fromUtf8(test_support::ReadTestFile(applications + QStringLiteral("/mimeinfo.cache")));
  EXPECT_FALSE(cache.contains(kId)) << cache.toStdString();
  EXPECT_TRUE(cache.contains(QStringLiteral("other.desktop"))) << cache.toStdString();

  // The other entry gone too, no cache is left behind.
  ASSERT_TRUE(run("make", {"-C", KV_SOURCE_DIR, "install", "BUILD=" + buildDir(), "PREFIX=" + prefix},
                  QProcessEnvironment::systemEnvironment(), 300s).exitCode == 0);
  ASSERT_TRUE(QFile::remove(applications + QStringLiteral("/other.desktop")));
  ASSERT_EQ(run("make", {"-C", KV_SOURCE_DIR, "uninstall", "PREFIX=" + prefix}).exitCode, 0);
  EXPECT_EQ(filesBelow(prefix), QStringList());
  EXPECT_FALSE(QFileInfo::exists(applications));

  // Nothing was installed there now: it says so and fails.
  const Ran again = run("make", {"-C", KV_SOURCE_DIR, "uninstall", "PREFIX=" + prefix});
  EXPECT_NE(again.exitCode, 0);
  EXPECT_TRUE(again.output.contains(QStringLiteral("was not installed here"))) << again.output.toStdString();
}

// The metainfo's screenshot names a picture that the screens program renders.
TEST(InstalledTree, TheMetainfoScreenshotIsAPictureOfTheScreensProgram) {
  const QString metainfo = QString::fromUtf8(
      test_support::ReadTestFile(buildDir() + QStringLiteral("/packaging/") + kId + QStringLiteral(".metainfo.xml")));
  EXPECT_TRUE(metainfo.contains(QStringLiteral("/") + QStringLiteral(KV_SCREENSHOT) + QStringLiteral("</image>")));
  QTemporaryDir pictures;
  const Ran rendered = run(buildDir() + QStringLiteral("/tests/kv_screens"), {pictures.path(), KV_SCREENSHOT_STATE});
  ASSERT_EQ(rendered.exitCode, 0) << rendered.output.toStdString();
  EXPECT_EQ(QImage(pictures.filePath(KV_SCREENSHOT)).size(), QSize(1280, 720)) << rendered.output.toStdString();
}

// The startup-notification messages that reach the X server's root window,
// which a desktop reads to end a launch's feedback.
class StartupMessages {
 public:
  StartupMessages() : connection(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(connection)) return;
    root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    begin = atom("_NET_STARTUP_INFO_BEGIN");
    more = atom("_NET_STARTUP_INFO");
  }
  ~StartupMessages() { xcb_disconnect(connection); }

  bool waitFor(const QString& message, std::chrono::milliseconds limit = 30s) {
    return waitUntil(
        [&] {
          read();
          return messages.contains(message);
        },
        limit);
  }

 private:
  xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return value;
  }

  // Pieces of 20 bytes, the first sent as _NET_STARTUP_INFO_BEGIN, up to a NUL.
  void read() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
      if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
        const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
        if (message->type == begin) pending.clear();
        if (message->type == begin || message->type == more) {
          const QByteArray piece(reinterpret_cast<const char*>(message->data.data8), 20);
          const qsizetype end = piece.indexOf('\0');
          pending += piece.left(end < 0 ? 20 : end);
          if (end >= 0) messages.append(QString::fromUtf8(pending));
        }
      }
      std::free(event);
    }
  }

  xcb_connection_t* connection;
  xcb_window_t root = 0;
  xcb_atom_t begin = XCB_ATOM_NONE, more = XCB_ATOM_NONE;
  QByteArray pending;
  QStringList messages;
};

// The program installed below a staging folder whose path holds a "%" and a
// space, started as the desktop starts it.
class InstalledProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    stage = sandbox.root() + QStringLiteral("/stage 100%");
    ASSERT_TRUE(installInto(stage));
    prefix = stage + QStringLiteral("/usr/local");
    entry = prefix + QStringLiteral("/share/applications/") + kId + QStringLiteral(".desktop");
    log = sandbox.root() + QStringLiteral("/program.log");
    probeSocket = sandbox.root() + QStringLiteral("/probe");
    file = sandbox.root() + QStringLiteral("/work/holiday notes.txt");
    ASSERT_TRUE(test_support::WriteTestFile(file, "the ferry leaves at nine"));
    hideOnTheNetwork(sandbox);

    environment = sandbox.environment;
    for (const char* name : {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS"}) environment.insert(name, qEnvironmentVariable(name));
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("HOME", sandbox.root());
    environment.insert("PATH", pathWithPrefix(prefix + QStringLiteral("/bin")));
    environment.insert("XDG_DATA_DIRS", prefix + QStringLiteral("/share:/usr/share"));
    environment.insert("LD_PRELOAD", buildDir() + QStringLiteral("/tests/libkv_screen_probe.so"));
    environment.insert("KV_SCREEN_PROBE", probeSocket);
  }

  void TearDown() override {
    if (HasFailure()) {
      pictureOfTheScreen(QStringLiteral("failed-") +
                         QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
      std::fprintf(stderr, "the program's log:\n%s\n", test_support::ReadTestFile(log).constData());
    }
    // Whatever the launches started, in their own process groups.
    for (const pid_t group : groups) ::kill(-group, SIGTERM);
    for (const pid_t group : groups) {
      if (!waitUntil([&] { return !groupRuns(group); }, 10s)) ::kill(-group, SIGKILL);
    }
  }

  // `gio launch` of a desktop entry, in a process group of its own that the
  // started program keeps; its output and the program's go to the log.
  // With a `startupId`, as a launcher that shows launch feedback starts it
  // (X11 startup notification).
  pid_t launch(const QString& desktopEntry, const QStringList& files = {}, const QString& startupId = {}) {
    QProcess gio;
    QProcessEnvironment launcher = environment;
    if (!startupId.isEmpty()) launcher.insert("DESKTOP_STARTUP_ID", startupId);
    gio.setProcessEnvironment(launcher);
    gio.setWorkingDirectory(sandbox.root() + QStringLiteral("/work"));
    gio.setStandardOutputFile(log, QIODevice::Append);
    gio.setProcessChannelMode(QProcess::MergedChannels);
    gio.setChildProcessModifier([] { ::setsid(); });
    gio.start(QStringLiteral("gio"), QStringList{"launch", desktopEntry} + files);
    const auto group = pid_t(gio.processId());
    if (group > 0) groups.append(group);
    EXPECT_TRUE(gio.waitForFinished(60'000));
    EXPECT_EQ(gio.exitCode(), 0) << test_support::ReadTestFile(log).toStdString();
    return group;
  }

  QString programLog() const { return QString::fromUtf8(test_support::ReadTestFile(log)); }

  bool logHas(const QString& text, std::chrono::milliseconds limit = 60s) const {
    return waitUntil([&] { return programLog().contains(text); }, limit);
  }

  // The program's top-level X window, found by the class that the entry's
  // StartupWMClass names, once it is mapped.
  QString mappedWindow() {
    const QString windowClass = desktopEntryKeys(entry).value("StartupWMClass");
    EXPECT_FALSE(windowClass.isEmpty());
    QString window;
    waitUntil(
        [&] {
          const Ran found = run("xdotool", {"search", "--onlyvisible", "--class", "^" + windowClass + "$"});
          window = found.output.split(u'\n', Qt::SkipEmptyParts).value(0);
          return !window.isEmpty();
        },
        60s);
    return window;
  }

  QString selectedFileKey(const QString& path) const {
    return QStringLiteral("selected-file-") + path + u'-' + QFileInfo(path).fileName();
  }

  test_support::ProgramSandbox sandbox;
  QString stage, prefix, entry, log, probeSocket, file;
  QProcessEnvironment environment;
  QList<pid_t> groups;
};

TEST_F(InstalledProgram, StartsFromItsMenuEntryAndTakesWhatASendToEntryHandsIt) {
  // From the menu: the entry's %F gives no paths, a plain start.
  launch(entry);
  const QString window = mappedWindow();
  ASSERT_FALSE(window.isEmpty()) << "no window of the entry's StartupWMClass";
  EXPECT_EQ(run("xdotool", {"getwindowname", window}).output.trimmed(), QStringLiteral("Kestrovane"));
  ProgramScreens screens(probeSocket);
  ASSERT_TRUE(screens.connect());
  ASSERT_TRUE(screens.waitShowing(QStringLiteral("nearby-screen"), 60s));
  EXPECT_TRUE(programLog().contains(QStringLiteral("product icon: ") + kId)) << "the installed theme's icon";
  EXPECT_FALSE(programLog().contains(QStringLiteral("could not read the shared content")));
  EXPECT_FALSE(screens.item(selectedFileKey(file)).found);
  pictureOfTheScreen(QStringLiteral("menu-start"), &screens);

  // Thunar's "Send To" entry, started as Thunar starts it (through GLib)
  // with a file and a folder: a second start that hands them over, and ends
  // the launch feedback that the file manager started for it, since it shows
  // no window that would.
  const QString folder = sandbox.root() + QStringLiteral("/work/Trip");
  ASSERT_TRUE(test_support::WriteTestFile(folder + QStringLiteral("/map.txt"), "north"));
  StartupMessages startup;
  const pid_t sendTo = launch(entriesBelow(prefix)[1], {file, folder}, QStringLiteral("send-to-1_TIME1000"));
  EXPECT_TRUE(waitUntil([&] { return !groupRuns(sendTo); }, 60s)) << "the second start ends";
  EXPECT_TRUE(startup.waitFor(QStringLiteral("remove: ID=send-to-1_TIME1000")));
  EXPECT_TRUE(logHas(QStringLiteral("share hand-off accepted")));
  ASSERT_TRUE(screens.waitShowing(selectedFileKey(file), 60s));
  ASSERT_TRUE(screens.waitShowing(QStringLiteral("selected-file-") + folder + QStringLiteral("-Trip"), 60s));
  pictureOfTheScreen(QStringLiteral("send-to"), &screens);

  // Launch at startup, switched on in Settings, names the installed link;
  // GLib starts that entry although the path holds a "%", and the start is
  // the quiet one that leaves the running copy alone.
  ASSERT_TRUE(screens.click(QStringLiteral("qa-sidebar-settings")));
  ASSERT_TRUE(screens.reveal(QStringLiteral("launch-at-startup-setting")));
  ASSERT_TRUE(screens.click(QStringLiteral("launch-at-startup-setting")));
  const QString autostart = os::AutostartEntryPath(sandbox.root() + QStringLiteral("/config"));
  ASSERT_TRUE(waitUntil([&] { return QFile::exists(autostart); }, 30s));
  EXPECT_EQ(desktopEntryKeys(autostart).value("Exec"), os::AutostartExecValue(prefix + QStringLiteral("/bin/Kestrovane")));
  pictureOfTheScreen(QStringLiteral("launch-at-startup"), &screens);
  const qsizetype connections = programLog().count(QStringLiteral("hand-off connection"));
  const pid_t quiet = launch(autostart);
  EXPECT_TRUE(waitUntil([&] { return !groupRuns(quiet); }, 60s)) << "the start from the autostart entry ends";
  EXPECT_EQ(programLog().count(QStringLiteral("hand-off connection")), connections);
}

// Help, the version and an unknown option, with the copy started hidden in
// the notification area as at login: each answers, and the copy's window
// stays hidden, where a plain second start brings it up.
TEST_F(InstalledProgram, HelpVersionAndUnknownOptionsLeaveTheRunningCopysWindowAsItWas) {
  const QString config = sandbox.root() + QStringLiteral("/config");
  ASSERT_TRUE(os::SetAutostart(config, true, prefix + QStringLiteral("/bin/Kestrovane")));
  launch(os::AutostartEntryPath(config));
  ASSERT_TRUE(logHas(QStringLiteral("main window stays hidden at the first frame")));
  const auto visible = [&] {
    return !run("xdotool", {"search", "--onlyvisible", "--class", "^Kestrovane$"}).output.trimmed().isEmpty();
  };
  ASSERT_FALSE(visible());
  const struct {
    const char* option;
    int exitCode;
    const char* out;
  } cases[] = {{"--help", 0, "Usage: Kestrovane"}, {"--version", 0, "Kestrovane " KV_VERSION}, {"--bogus", 2, ""}};
  for (const auto& c : cases) {
    const Ran answered = run(prefix + QStringLiteral("/bin/Kestrovane"), {c.option}, environment);
    EXPECT_EQ(answered.exitCode, c.exitCode) << c.option;
    EXPECT_TRUE(answered.output.startsWith(QString::fromLatin1(c.out))) << answered.output.toStdString();
  }
  QThread::msleep(500);
  EXPECT_FALSE(visible()) << "the hidden window was brought up";
  EXPECT_FALSE(programLog().contains(QStringLiteral("hand-off connection")));
  pictureOfTheScreen(QStringLiteral("after-help-version-bogus"));

  EXPECT_EQ(run(prefix + QStringLiteral("/bin/Kestrovane"), {}, environment).exitCode, 0);
  EXPECT_TRUE(waitUntil(visible, 30s)) << "a plain second start shows the window";
  pictureOfTheScreen(QStringLiteral("after-a-plain-second-start"));
}

TEST_F(InstalledProgram, AFirstStartWithAFileHasItSelectedWhenTheMainScreenShows) {
  launch(entry, {file});
  ASSERT_FALSE(mappedWindow().isEmpty());
  ProgramScreens screens(probeSocket);
  ASSERT_TRUE(screens.connect());
  ASSERT_TRUE(screens.waitShowing(QStringLiteral("nearby-screen"), 60s));
  // Delivered at the first frame, while the splash still shows.
  EXPECT_TRUE(screens.item(selectedFileKey(file)).showing);
  const QString shown = programLog();
  EXPECT_LT(shown.indexOf(QStringLiteral("main window shown at the first frame")),
            shown.indexOf(QStringLiteral("sharedEntries with 1 entries")))
      << shown.toStdString();
  EXPECT_FALSE(shown.contains(QStringLiteral("hand-off connection")));
  pictureOfTheScreen(QStringLiteral("first-start-with-a-file"), &screens);
}

QString probeLibrary() { return buildDir() + QStringLiteral("/tests/libkv_screen_probe.so"); }

// The packages on this machine, installed or half so (all but those not
// installed and those of which only configuration files are left).
QStringList installedPackages() {
  const Ran listed = run("dpkg-query", {"-W", "-f=${db:Status-Abbrev} ${Package}\n"});
  QStringList names;
  for (const QString& line : listed.output.split(u'\n', Qt::SkipEmptyParts)) {
    if (line.size() > 1 && line[1] != u'n' && line[1] != u'c') names.append(line.section(u' ', -1));
  }
  return names;
}

// The installed packages that `package` depends on, itself included, and
// those every Debian machine has (essential, or of priority required): what
// a machine has once apt has installed it.
QStringList dependencyClosure(const QString& package) {
  const Ran listed = run("apt-cache", {"depends", "--recurse", "--installed", "--no-recommends", "--no-suggests",
                                       "--no-conflicts", "--no-breaks", "--no-replaces", "--no-enhances", package});
  QStringList names;
  for (const QString& line : listed.output.split(u'\n', Qt::SkipEmptyParts)) {
    if (!line.startsWith(u' ')) names.append(line.section(u':', 0, 0));
  }
  const Ran base = run("dpkg-query", {"-W", "-f=${Essential} ${Priority} ${Package}\n"});
  for (const QString& line : base.output.split(u'\n', Qt::SkipEmptyParts)) {
    if (line.startsWith(QStringLiteral("yes ")) || line.contains(QStringLiteral(" required "))) {
      names.append(line.section(u' ', -1));
    }
  }
  return names;
}

// A path without its leading /usr: with /usr merged, dpkg knows a library
// as /lib/... that the loader opened as /usr/lib/..., or the other way round.
QString withoutUsr(const QString& path) { return path.startsWith(QStringLiteral("/usr/")) ? path.mid(4) : path; }

// The package that owns each of `paths`, keyed by the path withoutUsr();
// paths that no package owns are missing.
QMap<QString, QString> owners(const QStringList& paths) {
  QStringList asked;
  for (const QString& path : paths) asked << path << (path.startsWith(QStringLiteral("/usr/")) ? path.mid(4) : "/usr" + path);
  const Ran found = run("dpkg-query", QStringList{"-S"} + asked);
  QMap<QString, QString> owner;
  for (const QString& line : found.output.split(u'\n', Qt::SkipEmptyParts)) {
    // "libqt6gui6:amd64: /usr/lib/...", or "a, b: /usr/share/..." for a path that several share
    const qsizetype colon = line.indexOf(QStringLiteral(": /"));
    if (colon < 0 || line.startsWith(QStringLiteral("diversion "))) continue;
    owner.insert(withoutUsr(line.mid(colon + 2)), line.left(colon).section(u',', 0, 0).section(u':', 0, 0).trimmed());
  }
  return owner;
}

// The files of the shared libraries that `binaries` load, links resolved as
// in /proc/PID/maps (and withoutUsr()).
QSet<QString> librariesOf(const QStringList& binaries) {
  QSet<QString> libraries;
  for (const QString& binary : binaries) {
    for (const QString& line : run("ldd", {binary}).output.split(u'\n', Qt::SkipEmptyParts)) {
      // "\tlibQt6Test.so.6 => /lib/x86_64-linux-gnu/libQt6Test.so.6 (0x...)"
      const QString path = line.section(QStringLiteral("=> "), 1).section(QStringLiteral(" ("), 0, 0);
      if (path.startsWith(u'/')) libraries.insert(withoutUsr(QFileInfo(path).canonicalFilePath()));
    }
  }
  return libraries;
}

// `make package`: the .deb, what dpkg-deb shows of it, and then (as root)
// apt installs it into this machine, /usr/bin/Kestrovane shows its screens
// and apt removes it again. One test, so the package is made once; a machine
// that has the package installed already keeps it.
TEST(DebianPackage, HoldsTheInstalledTreeAndAptInstallsRunsAndRemovesIt) {
  QTemporaryDir output;
  const Ran package = run("make", {"-C", KV_SOURCE_DIR, "package", "BUILD=" + buildDir(), "PACKAGE_DIR=" + output.path()},
                          QProcessEnvironment::systemEnvironment(), 300s);
  ASSERT_EQ(package.exitCode, 0) << package.output.toStdString();
  EXPECT_FALSE(package.output.contains(QStringLiteral("Building"))) << "packaging compiles nothing";
  const QStringList debs = QDir(output.path()).entryList({"*.deb"}, QDir::Files);
  ASSERT_EQ(debs.size(), 1) << package.output.toStdString();
  const QString deb = output.filePath(debs.first());

  const Ran info = run("dpkg-deb", {"--field", deb, "Package", "Version", "Depends"});
  ASSERT_EQ(info.exitCode, 0) << info.output.toStdString();
  EXPECT_TRUE(info.output.contains(QStringLiteral("Package: kestrovane\n"))) << info.output.toStdString();
  EXPECT_TRUE(info.output.contains(QStringLiteral("Version: " KV_VERSION "\n"))) << info.output.toStdString();
  const QStringList depends = info.output.section(QStringLiteral("Depends: "), 1).trimmed().split(QStringLiteral(", "));
  QStringList names;
  for (const QString& depend : depends) names.append(depend.section(u' ', 0, 0));
  // From the libraries it links (dpkg-shlibdeps), and loaded at run time.
  for (const char* name : {"libqt6quick6", "libqt6widgets6", "libqt6dbus6", "libssl3", "libc6",
                           "qml6-module-qtquick-controls", "qml6-module-qtquick-layouts", "fonts-roboto-unhinted"}) {
    EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << name << " in " << info.output.toStdString();
  }

  const Ran contents = run("dpkg-deb", {"--contents", deb});
  ASSERT_EQ(contents.exitCode, 0) << contents.output.toStdString();
  QStringList files;
  for (const QString& line : contents.output.split(u'\n', Qt::SkipEmptyParts)) {
    // "-rwxr-xr-x root/root  1234 2026-01-01 00:00 ./usr/bin/..."
    const QString path = line.section(QRegularExpression(QStringLiteral("\\s+")), 5);
    if (!line.startsWith(u'd')) files.append(path.mid(2));
  }
  files.sort();
  EXPECT_EQ(files, expectedFiles(QStringLiteral("usr"), Installer::package));

  // lintian at its default level (errors and warnings) finds nothing, and
  // its notes show the programs hardened: relocations read-only and bound at
  // load time, position independent. (Its note on fortified functions stays:
  // with clang, glibc's C++ headers leave the checks to the compiler's own
  // built-ins, __memcpy_chk and the like, which lintian does not count.) The
  // package's changelog names the version it packages.
  const Ran lintian = run("lintian", {"--display-info", deb});
  ASSERT_NE(lintian.exitCode, -1) << "lintian (scripts/install-deps installs it)";
  QDir().mkpath(outputFolder());
  test_support::WriteTestFile(outputFolder() + QStringLiteral("/lintian.txt"), lintian.output.toUtf8());
  for (const QString& line : lintian.output.split(u'\n', Qt::SkipEmptyParts)) {
    EXPECT_FALSE(line.startsWith(QStringLiteral("E: ")) || line.startsWith(QStringLiteral("W: ")))
        << line.toStdString();
    for (const char* tag : {"hardening-no-bindnow", "hardening-no-relro", "hardening-no-pie"}) {
      EXPECT_FALSE(line.contains(QLatin1String(tag))) << line.toStdString();
    }
  }
  const Ran changelog = run("dpkg-parsechangelog", {"-l", KV_SOURCE_DIR "/packaging/changelog", "-S", "Version"});
  EXPECT_EQ(changelog.output.trimmed(), QStringLiteral(KV_VERSION)) << "packaging/changelog needs an entry for it";

  if (::geteuid() != 0) GTEST_SKIP() << "installing the package needs root";
  if (run("dpkg-query", {"-W", "-f=${Status}", "kestrovane"}).output.contains(QStringLiteral("installed"))) {
    GTEST_SKIP() << "kestrovane is installed on this machine already";
  }
  QProcessEnvironment apt = QProcessEnvironment::systemEnvironment();
  apt.insert("DEBIAN_FRONTEND", "noninteractive");
  // Whatever the installation brings along goes again with the package, so
  // the machine is left as it was found.
  struct Removal {
    QProcessEnvironment apt;
    QStringList before = installedPackages();
    ~Removal() {
      QStringList added;
      for (const QString& name : installedPackages()) {
        if (!before.contains(name)) added.append(name);
      }
      if (added.isEmpty()) return;
      const Ran removed = run("apt-get", QStringList{"purge", "-y", "-o", "DPkg::Lock::Timeout=120"} + added, apt, 300s);
      EXPECT_EQ(removed.exitCode, 0) << removed.output.toStdString();
      EXPECT_EQ(installedPackages(), before);
      EXPECT_FALSE(QFileInfo::exists("/usr/bin/Kestrovane"));
      EXPECT_FALSE(QFileInfo::exists("/usr/lib/kestrovane"));
    }
  } removal{apt};
  const Ran installed = run("apt-get", {"install", "-y", "--no-install-recommends", "-o", "DPkg::Lock::Timeout=120", deb},
                            apt, 300s);
  ASSERT_EQ(installed.exitCode, 0) << installed.output.toStdString();

  test_support::ProgramSandbox sandbox;
  hideOnTheNetwork(sandbox);
  QProcessEnvironment environment = sandbox.environment;
  environment.insert("HOME", sandbox.root());
  environment.insert("LD_PRELOAD", probeLibrary());
  environment.insert("KV_SCREEN_PROBE", sandbox.root() + QStringLiteral("/probe"));
  QProcess program;
  program.setProcessEnvironment(environment);
  program.setProcessChannelMode(QProcess::MergedChannels);
  program.start(QStringLiteral("/usr/bin/Kestrovane"));
  ASSERT_TRUE(program.waitForStarted());
  ProgramScreens screens(sandbox.root() + QStringLiteral("/probe"));
  EXPECT_TRUE(screens.connect());
  EXPECT_TRUE(screens.waitShowing(QStringLiteral("nearby-screen"), 60s));
  for (const char* section : {"activity", "files", "settings", "about"}) {
    EXPECT_TRUE(screens.click(QStringLiteral("qa-sidebar-") + QLatin1String(section)));
  }
  EXPECT_TRUE(screens.picture(outputFolder() + QStringLiteral("/from-the-package-offscreen.png")));
  // (Offscreen, Qt looks in no icon theme: the themed icon is checked under
  // the X server above.)

  // Every file the program has loaded (libraries, QML modules, plugins,
  // fonts) comes from a package that installing this one brings along, so
  // that apt on a fresh machine gives it all. Files that no package owns
  // (caches) and those only the screen probe loads are left out.
  QStringList loaded;
  for (const QString& line : QString::fromUtf8(test_support::ReadTestFile(
                                 QStringLiteral("/proc/%1/maps").arg(program.processId())))
                                 .split(u'\n', Qt::SkipEmptyParts)) {
    const QString path = line.section(QRegularExpression(QStringLiteral("\\s+")), 5);
    if (path.startsWith(u'/') && !loaded.contains(path)) loaded.append(path);
  }
  const QStringList probeOnly = librariesOf({probeLibrary()}).subtract(
      librariesOf({"/usr/lib/kestrovane/Kestrovane", "/usr/lib/kestrovane/data/libapp.so"})).values();
  const QStringList needed = dependencyClosure("kestrovane");
  const QMap<QString, QString> owner = owners(loaded);
  EXPECT_TRUE(owner.contains(withoutUsr(QStringLiteral("/usr/lib/kestrovane/data/libapp.so")))) << "dpkg-query -S";
  for (const QString& path : loaded) {
    const QString package = owner.value(withoutUsr(path));
    if (package.isEmpty() || probeOnly.contains(withoutUsr(path))) continue;
    EXPECT_TRUE(needed.contains(package)) << path.toStdString() << " comes from " << package.toStdString()
                                          << ", which the package does not depend on";
  }
  program.kill();
  program.waitForFinished();
}

}  // namespace
