// The built program on the test's desktop (desktop_main: Xvfb and a session
// bus of its own), in a home of its own, with the screen probe: its main
// window as the X server has it, and real input through xdotool.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "tests/support/screen_probe_client.h"

namespace desktop_testing {

using namespace std::chrono_literals;

inline QString Xdotool(const QStringList& arguments) {
  QProcess xdotool;
  xdotool.start("xdotool", arguments);
  xdotool.waitForFinished(10'000);
  return QString::fromUtf8(xdotool.readAllStandardOutput()).trimmed();
}

class ProgramWindow : public ::testing::Test {
 protected:
  // Starts the program with `variables` added to its environment and waits
  // for its main window; skips without a built program or xdotool.
  void StartProgram(const QProcessEnvironment& variables = {}) {
    const QString build = qEnvironmentVariable("KV_BUILD_DIR");
    if (build.isEmpty() || !QFileInfo::exists(build + "/Kestrovane")) GTEST_SKIP() << "no built program";
    if (QProcess::execute("xdotool", {"version"}) != 0) GTEST_SKIP() << "no xdotool";
    for (const char* folder : {"data/Kestrovane", "config", "cache", "Downloads", "runtime"}) {
      QDir().mkpath(home.filePath(folder));
    }
    QFile::setPermissions(home.filePath("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile settings(home.filePath("data/Kestrovane/settings.json"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(R"({"deviceName": "Desk", "visible": false})");
    settings.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_DATA_HOME", home.filePath("data"));
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    environment.insert("XDG_CACHE_HOME", home.filePath("cache"));
    // Its own instance lock: a copy running elsewhere would take this start over.
    environment.insert("XDG_RUNTIME_DIR", home.filePath("runtime"));
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("LD_PRELOAD", build + "/tests/libkv_screen_probe.so");
    environment.insert("KV_SCREEN_PROBE", home.filePath("probe"));
    environment.insert(variables);
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(build);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(build + "/Kestrovane", {});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(screens.connect());
    ASSERT_TRUE(screens.waitShowing("nearby-screen", 60s));
    // The window shows at its first frame; its X id and where it stands.
    for (int i = 0; i < 100 && window.isEmpty(); ++i) {
      window = Xdotool({"search", "--onlyvisible", "--name", "^Kestrovane$"}).section('\n', 0, 0);
      if (window.isEmpty()) QThread::msleep(100);
    }
    ASSERT_FALSE(window.isEmpty());
    origin = WindowGeometry().topLeft();
  }

  void TearDown() override {
    program.terminate();
    if (!program.waitForFinished(10'000)) program.kill();
  }

  // The main window's place and size on the screen, in the server's pixels.
  QRect WindowGeometry() const {
    const QString geometry = Xdotool({"getwindowgeometry", "--shell", window});
    const auto value = [&](const char* name) {
      return QRegularExpression(QString("%1=(-?\\d+)").arg(name)).match(geometry).captured(1).toInt();
    };
    return QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
  }

  // A real click at the middle of the item.
  void Click(const QString& key) {
    ASSERT_TRUE(screens.waitShowing(key));
    const QRectF area = screens.item(key).area;
    ASSERT_FALSE(area.isEmpty()) << key.toStdString();
    const QPoint at = origin + area.center().toPoint();
    Xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
  }

  QTemporaryDir home;
  QProcess program;
  probe_testing::ProgramScreens screens{home.filePath("probe")};
  QString window;
  QPoint origin;
};

}  // namespace desktop_testing
