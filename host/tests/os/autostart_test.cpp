#include "os/autostart.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace {

// Reads an Exec value back the way a desktop does: first the escapes of
// string values, then the quoting of arguments, then field codes (only "%%"
// may occur).
QStringList ParseExec(const QString& value) {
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
    EXPECT_EQ(ParseExec(os::AutostartExecValue(program)), (QStringList{program, "--startup"}))
        << program.toStdString();
  }
  // Pinned forms: the Desktop Entry rules need four backslashes for one.
  EXPECT_EQ(os::AutostartExecValue("/a b/K"), QStringLiteral("\"/a b/K\" --startup"));
  EXPECT_EQ(os::AutostartExecValue("/a\\b$c%d"), QStringLiteral("\"/a\\\\\\\\b\\\\$c%%d\" --startup"));
}

TEST(Autostart, SwitchesOnAndOff) {
  QTemporaryDir config;
  const QString entry = os::AutostartEntryPath(config.path());
  const QString program = "/home/a b/$x/Kestrovane";

  EXPECT_FALSE(os::AutostartEnabled(config.path()));
  EXPECT_TRUE(os::SetAutostart(config.path(), false, program)) << "no entry to remove";

  ASSERT_TRUE(os::SetAutostart(config.path(), true, program));
  EXPECT_TRUE(os::AutostartEnabled(config.path()));
  QFile file(entry);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
  EXPECT_TRUE(text.contains("\nType=Application\n"));
  EXPECT_TRUE(text.contains("\nExec=" + os::AutostartExecValue(program) + "\n"));
  EXPECT_FALSE(QFile::exists(entry + ".new"));
  file.close();

  ASSERT_TRUE(os::SetAutostart(config.path(), true, "/other/Kestrovane")) << "replaces the entry";
  EXPECT_EQ(QDir(config.path() + "/autostart").entryList(QDir::Files), QStringList{"Kestrovane.desktop"});

  EXPECT_TRUE(os::SetAutostart(config.path(), false, program));
  EXPECT_FALSE(QFile::exists(entry));
  EXPECT_FALSE(os::AutostartEnabled(config.path()));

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
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(c.content);
    file.close();
    EXPECT_EQ(os::AutostartEnabled(config.path()), c.enabled) << c.content;
  }
}

}  // namespace
