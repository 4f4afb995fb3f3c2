// The real program's main window under a real X server, driven with real
// clicks and keys (xdotool): a text dialog of Settings opened by a click
// takes what is typed straight away, and Escape closes it, also when the
// window itself gets the focus after the click, as a click-to-focus window
// manager gives it.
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

}  // namespace
