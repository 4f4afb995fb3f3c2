// The real program's main window under a real X server, driven with real
// clicks and keys (xdotool): a text dialog of Settings opened by a click
// takes what is typed straight away, and Escape closes it, also when the
// window itself gets the focus after the click, as a click-to-focus window
// manager gives it; Tab and Shift+Tab from the server go round the main
// screen with the focus ring.
#include "tests/desktop/program_window.h"

namespace {

using namespace std::chrono_literals;
using desktop_testing::Xdotool;

class MainWindowKeyboard : public desktop_testing::ProgramWindow {
 protected:
  void SetUp() override { StartProgram(); }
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

TEST_F(MainWindowKeyboard, TabGoesRoundTheMainScreenWithTheRingAndShiftTabGoesBack) {
  // Visibility is off: "Refresh nearby devices" is greyed out and no stop.
  const QStringList stops = {"qa-sidebar-nearby",   "qa-sidebar-activity", "qa-sidebar-files",
                             "qa-sidebar-settings", "qa-sidebar-about",    "qa-sidebar-nearby"};
  // The window has the keyboard, as a window manager gives it; the program
  // hands it on to its content.
  Xdotool({"windowfocus", window});
  ASSERT_TRUE(screens.waitFor([&] { return Xdotool({"getwindowfocus"}) != window; }, 5s));
  const auto reached = [&](const QString& key) {
    return screens.waitFor(
        [&] {
          const auto ring = screens.item("focus-ring");
          const auto stop = screens.item(key);
          return stop.focused && ring.showing && ring.area.contains(stop.area);
        },
        5s);
  };
  for (const QString& stop : stops) {
    Xdotool({"key", "Tab"});
    EXPECT_TRUE(reached(stop)) << stop.toStdString();
  }
  Xdotool({"key", "shift+Tab"});
  EXPECT_TRUE(reached("qa-sidebar-about"));
}

}  // namespace
