/*
 * Checks the desktop autostart entry in four ways. The program path is written into the Exec
 * value, and the test reads it back with a parser of the Desktop Entry rules and also has GLib's
 * `gio launch` start the entry. It checks which program path the entry names for an installed
 * layout, and that the entry is switched on and off under the config folder's
 * "autostart/Kestrovane.desktop". Finally it checks which existing files AutostartEnabled counts
 * as usable.
 */
#include "os/autostart.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include "tests/support/temporary_home.h"

namespace {

// Reads an Exec value back the way a desktop does: first the escapes of
// string values, then the quoting of arguments, then field codes (only "%%"
// may occur).
QStringList ParseExec(const QString& value) {
  // First pass: a backslash followed by s, n, t or r becomes a space, newline, tab or carriage
  // return; any other escaped character stands for itself, so "\\\\" gives one backslash.
  QString unescaped;
  for (qsizetype i = 0; i < value.size(); ++i) {
    if (value[i] == u'\\' && i + 1 < value.size()) {
      const QChar next = value[++i];
      unescaped += next == u's' ? QChar(u' ')
                   : next == u'n' ? QChar(u'\n')
                   : next == u't' ? QChar(u'\t')
                   : next == u'r' ? QChar(u'\r')
                                  : next;
    } else {
      unescaped += value[i];
    }
  }
  // Second pass: spaces outside quotes split arguments. `any` marks that an argument has begun, so
  // "" still gives an empty argument while runs of spaces give none.
  QStringList arguments;
  QString current;
  bool quoted = false;
  bool any = false;
  for (qsizetype i = 0; i < unescaped.size(); ++i) {
    const QChar c = unescaped[i];
    if (quoted) {
      if (c == u'"') {
        quoted = false;
      } else if (c == u'\\' && i + 1 < unescaped.size() &&
                 QStringLiteral("\"`$\\").contains(unescaped[i + 1])) {
        current += unescaped[++i];
      } else {
        EXPECT_NE(c, u'\\') << "a lone backslash inside quotes is undefined";
        current += c;
      }
    } else if (c == u'"') {
      quoted = any = true;
    } else if (c == u' ') {
      if (any) arguments.append(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  EXPECT_FALSE(quoted);
  if (any) arguments.append(current);
  for (QString& argument : arguments) {
    // Once "%%" is removed, any '%' left would be a field code. Each "%%" then becomes one '%'.
    EXPECT_FALSE(QString(argument).remove("%%").contains(u'%')) << "a field code in " << argument.toStdString();
    argument.replace("%%", "%");
  }
  return arguments;
}

TEST(AutostartExecValue, QuotesAwkwardProgramPaths) {
  const QString programs[] = {
      "/opt/Kestrovane/Kestrovane",
      "/home/a b/Kestrovane",
      "/home/\"quoted\"/Kestrovane",
      "/home/back\\slash/Kestrovane",
      "/home/$HOME/Kestrovane",
      "/home/`id`/Kestrovane",
      "/home/100%/%f/Kestrovane",
      "/home/it's; rm -rf ~ &/K*?",
      "/home/tab\there/new\nline/Kestrovane",
      "/home/\u00E9t\u00E9/Kestrovane",
  };
  for (const QString& program : programs) {
    // Expected outcome: a path containing '%' is run through "env" as the first word; every other
    // path comes back as the program itself followed by "--startup".
    const QStringList expected = program.contains(u'%') ? QStringList{"env", program, "--startup"}
                                                        : QStringList{program, "--startup"};
    EXPECT_EQ(ParseExec(os::AutostartExecValue(program)), expected) << program.toStdString();
  }
  // Pinned forms: the Desktop Entry rules need four backslashes for one.
  EXPECT_EQ(os::AutostartExecValue("/a b/K"), QStringLiteral("\"/a b/K\" --startup"));
  // Traced: the value on disk is env "/a\\\\b\\$c%%d" --startup. The first pass gives
  // "/a\\b\$c%%d", the quote pass gives /a\b$c%%d, and the field pass gives /a\b$c%d.
  EXPECT_EQ(os::AutostartExecValue("/a\\b$c%d"), QStringLiteral("env \"/a\\\\\\\\b\\\\$c%%d\" --startup"));
}

// The entry as GLib's launcher reads and starts it (`gio launch`): a program
// at each awkward path, which writes where it was started from and with what,
// and which is started no more once it is gone.
TEST(Autostart, GLibStartsTheEntryFromAnyProgramPath) {
  // Unlike the desktop tests, a missing gio fails this test rather than skipping it.
  const QString gio = QStandardPaths::findExecutable("gio");
  ASSERT_FALSE(gio.isEmpty()) << "gio (scripts/install-deps installs it)";
  QTemporaryDir root;
  const QString marker = root.filePath("started");
  const QString relativePaths[] = {
      "plain/Kestrovane",        "a b/Kestrovane",     "100%/%f/%%/Kestrovane", "\"quoted\" $HOME `id`/Kestrovane",
      "back\\slash/Kestrovane",  "it's; rm -rf ~ &/K*?", "new\nline\ttab/Kestrovane", "\u00E9t\u00E9/Kestrovane",
  };
  for (const QString& relative : relativePaths) {
    const QString program = root.filePath(relative);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(program).path()));
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes $0 and each argument on its own line to the file named by
    // KV_AUTOSTART_MARKER, so a right start leaves the program path then "--startup".
    script.write("#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$KV_AUTOSTART_MARKER\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString config = root.filePath("config");
    ASSERT_TRUE(os::SetAutostart(config, true, program));
    // Removed so output from the previous path cannot pass for this one.
    QFile::remove(marker);

    const auto gioLaunch = [&] {
      QProcess launch;
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.insert("KV_AUTOSTART_MARKER", marker);
      launch.setProcessEnvironment(environment);
      launch.setProcessChannelMode(QProcess::MergedChannels);
      launch.start(gio, {"launch", os::AutostartEntryPath(config)});
      EXPECT_TRUE(launch.waitForFinished(30'000));
      return std::make_pair(launch.exitCode(), launch.readAll());
    };
    const auto [exitCode, output] = gioLaunch();
    EXPECT_EQ(exitCode, 0) << relative.toStdString() << ": " << output.toStdString();
    // gio returns once it has started the program, which then writes.
    QDeadlineTimer deadline(30'000);
    while (!QFile::exists(marker) && !deadline.hasExpired()) QThread::msleep(20);
    // The file can exist before it is fully written, so it is read again until its last line
    // appears; both waits share one 30-second deadline.
    QByteArray written;
    while (!written.endsWith("--startup\n") && !deadline.hasExpired()) {
      written = test_support::ReadTestFile(marker);
      QThread::msleep(20);
    }
    EXPECT_EQ(QString::fromUtf8(written), program + "\n--startup\n") << relative.toStdString();

    // Removed, the program is no longer started (TryExec names it).
    ASSERT_TRUE(QFile::remove(program));
    // With the program gone, gio must exit non-zero.
    EXPECT_NE(gioLaunch().first, 0) << relative.toStdString();
  }
}

TEST(Autostart, NamesTheInstalledProgramByItsLink) {
  QTemporaryDir root;
  // Per the cases below: the running program is named by bin/Kestrovane only when that is a link
  // resolving to it. A bin link that leads elsewhere, a bin copy, a program outside this layout or
  // a missing program each keep the running path.
  const QString installed = root.filePath("usr/lib/kestrovane/Kestrovane");
  ASSERT_TRUE(test_support::WriteTestFile(installed, "program"));
  ASSERT_TRUE(QDir().mkpath(root.filePath("usr/bin")));
  // A relative target, resolved from usr/bin, leads to the installed program.
  ASSERT_TRUE(QFile::link("../lib/kestrovane/Kestrovane", root.filePath("usr/bin/Kestrovane")));
  ASSERT_TRUE(test_support::WriteTestFile(root.filePath("other/lib/kestrovane/Kestrovane"), "program"));
  ASSERT_TRUE(QDir().mkpath(root.filePath("other/bin")));
  ASSERT_TRUE(QFile::link(installed, root.filePath("other/bin/Kestrovane")));
  ASSERT_TRUE(test_support::WriteTestFile(root.filePath("copy/lib/kestrovane/Kestrovane"), "program"));
  ASSERT_TRUE(test_support::WriteTestFile(root.filePath("copy/bin/Kestrovane"), "program"));
  ASSERT_TRUE(test_support::WriteTestFile(root.filePath("build/Kestrovane"), "program"));

  const struct {
    const char* running;
    const char* named;
  } cases[] = {
      {"usr/lib/kestrovane/Kestrovane", "usr/bin/Kestrovane"},
      {"other/lib/kestrovane/Kestrovane", "other/lib/kestrovane/Kestrovane"},  // its link leads elsewhere
      {"copy/lib/kestrovane/Kestrovane", "copy/lib/kestrovane/Kestrovane"},    // a copy, no link
      {"build/Kestrovane", "build/Kestrovane"},
      {"missing/lib/kestrovane/Kestrovane", "missing/lib/kestrovane/Kestrovane"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(os::AutostartProgram(root.filePath(c.running)), root.filePath(c.named)) << c.running;
  }
}

TEST(Autostart, SwitchesOnAndOff) {
  QTemporaryDir config;
  const QString entry = os::AutostartEntryPath(config.path());
  const QString program = "/home/a b/$x/Kestrovane";

  EXPECT_FALSE(os::AutostartEnabled(config.path()));
  // Switching off with no entry still succeeds.
  EXPECT_TRUE(os::SetAutostart(config.path(), false, program)) << "no entry to remove";

  ASSERT_TRUE(os::SetAutostart(config.path(), true, program));
  EXPECT_TRUE(os::AutostartEnabled(config.path()));
  QFile file(entry);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
  EXPECT_TRUE(text.contains("\nType=Application\n"));
  EXPECT_TRUE(text.contains("\nExec=" + os::AutostartExecValue(program) + "\n"));
  // TryExec holds the raw path, with no quoting or escaping.
  EXPECT_TRUE(text.contains("\nTryExec=/home/a b/$x/Kestrovane\n"));
  EXPECT_TRUE(text.contains("\nIcon=app.kestrovane.Kestrovane\n")) << "the installed icon";
  EXPECT_TRUE(text.contains("\nComment=Send files, folders and text to devices on your network\n"));
  // After writing, no file with ".new" appended to the entry's name is left beside it.
  EXPECT_FALSE(QFile::exists(entry + ".new"));
  file.close();

  ASSERT_TRUE(os::SetAutostart(config.path(), true, "/other/Kestrovane")) << "replaces the entry";
  // Enabling again replaces the entry, leaving a single file.
  EXPECT_EQ(QDir(config.path() + "/autostart").entryList(QDir::Files), QStringList{"Kestrovane.desktop"});

  EXPECT_TRUE(os::SetAutostart(config.path(), false, program));
  EXPECT_FALSE(QFile::exists(entry));
  EXPECT_FALSE(os::AutostartEnabled(config.path()));

  // An empty program or an empty config path fails, and no entry is written.
  EXPECT_FALSE(os::SetAutostart(config.path(), true, QString()));
  EXPECT_FALSE(QFile::exists(entry));
  EXPECT_FALSE(os::SetAutostart(QString(), true, program));
}

TEST(Autostart, CountsOnlyAUsableEntry) {
  QTemporaryDir config;
  ASSERT_TRUE(QDir().mkpath(config.path() + "/autostart"));
  const struct {
    const char* content;
    bool enabled;
  } cases[] = {
      {"[Desktop Entry]\nExec=\"/k\" --startup\n", true},
      {"[Desktop Entry]\nExec = /k\n", true},
      {"[Desktop Entry]\nExec=\n", false},
      {"[Desktop Entry]\nName=Kestrovane\n", false},
      {"[Desktop Entry]\nExec=/k\nHidden=true\n", false},
      {"[Other]\nExec=/k\n", false},
      {"", false},
  };
  for (const auto& c : cases) {
    QFile file(os::AutostartEntryPath(config.path()));
    // Truncate makes each case replace the previous content entirely.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(c.content);
    file.close();
    EXPECT_EQ(os::AutostartEnabled(config.path()), c.enabled) << c.content;
  }
}

}  // namespace
