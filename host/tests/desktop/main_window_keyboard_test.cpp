// The real program's main window under a real X server, driven with real
// clicks and keys (xdotool): a text dialog of Settings opened by a click
// takes what is typed straight away, and Escape closes it, also when the
// window itself gets the focus after the click, as a click-to-focus window
// manager gives it.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "tests/support/screen_probe_client.h"

namespace {

using namespace std::chrono_literals;

QString Xdotool(const QStringList& arguments) {
  QProcess xdotool;
  xdotool.start("xdotool", arguments);
  xdotool.waitForFinished(10'000);
  return QString::fromUtf8(xdotool.readAllStandardOutput()).trimmed();
}

class MainWindowKeyboard : public ::testing::Test {
 protected:
  void SetUp() override {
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
    const QString geometry = Xdotool({"getwindowgeometry", "--shell", window});
    const auto value = [&](const char* name) {
      return QRegularExpression(QString("%1=(\\d+)").arg(name)).match(geometry).captured(1).toInt();
    };
    origin = QPoint(value("X"), value("Y"));
  }

  void TearDown() override {
    program.terminate();
    if (!program.waitForFinished(10'000)) program.kill();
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

TEST_F(MainWindowKeyboard, ATextDialogTakesWhatIsTypedAtOnceAndEscapeClosesIt) {
  Click("qa-sidebar-settings");
  ASSERT_TRUE(screens.waitShowing("qa-device-name-setting"));
  const QStringList rows = {"qa-device-name-setting", "qa-receive-folder-setting"};
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    Click(rows[i % 2]);
    ASSERT_TRUE(screens.waitShowing("qa-text-setting-field"));
    // Every other time the window itself takes the focus right after the
    // click, as a window manager that focuses the frame does.
    if (i % 4 >= 2) {
      Xdotool({"windowfocus", window});
      // The program hands the focus on to its content; until the server has
      // done so, keys still go to the frame (a person's first key comes later).
      EXPECT_TRUE(screens.waitFor([&] { return Xdotool({"getwindowfocus"}) != window; }, 5s))
          << "the content takes the focus from the window";
    }
    // A person types once the dialog shows; the field has the keyboard by then.
    EXPECT_TRUE(screens.waitFor([&] { return screens.item("qa-text-setting-field").focused; }, 5s))
        << "the field takes the keyboard";
    const QString typed = QString("typed %1").arg(i);
    Xdotool({"type", "--delay", "15", typed});
    EXPECT_TRUE(screens.waitText("qa-text-setting-field", typed, 5s));
    Xdotool({"key", "Escape"});
    ASSERT_TRUE(screens.waitGone("qa-text-setting-field", 5s)) << "Escape closes the dialog";
  }
}

}  // namespace
