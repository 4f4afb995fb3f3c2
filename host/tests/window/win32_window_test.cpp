// Where the main window opens: its size and place where they fit the
// screen's available area, shrunk and moved inside it where they do not.
#include "window/win32_window.h"

#include <gtest/gtest.h>

namespace {

struct Placement {
  const char* what;
  QRect wanted;
  QRect area;
  QRect expected;
};

class FitIntoAreaTest : public ::testing::TestWithParam<Placement> {};

TEST_P(FitIntoAreaTest, KeepsWhatFitsAndShrinksAndMovesTheRest) {
  const Placement& placement = GetParam();
  EXPECT_EQ(FitIntoArea(placement.wanted, placement.area), placement.expected) << placement.what;
}

// 1280 x 720 at 10,10 in device-independent pixels, as the program asks.
const QRect kMainWindow(10, 10, 1280, 720);

INSTANTIATE_TEST_SUITE_P(
    Screens, FitIntoAreaTest,
    ::testing::Values(
        Placement{"a 1920 x 1080 screen", kMainWindow, QRect(0, 0, 1920, 1080), kMainWindow},
        Placement{"a 1280-wide screen: moved left, not cut", kMainWindow, QRect(0, 0, 1280, 1024), QRect(0, 10, 1280, 720)},
        Placement{"1600 x 1000 at a scale of 2 is 800 x 500", kMainWindow, QRect(0, 0, 800, 500), QRect(0, 0, 800, 500)},
        Placement{"a panel on top: below it", kMainWindow, QRect(0, 32, 1920, 1048), QRect(10, 32, 1280, 720)},
        Placement{"a panel at the bottom: above it", kMainWindow, QRect(0, 0, 1366, 728), QRect(10, 8, 1280, 720)},
        Placement{"a second screen to the left", kMainWindow, QRect(-1024, 0, 1024, 768), QRect(-1024, 10, 1024, 720)},
        Placement{"no screen at all", kMainWindow, QRect(), kMainWindow}),
    [](const auto& info) { return std::to_string(info.index); });

}  // namespace
