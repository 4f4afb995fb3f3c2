// The real program's first window on the test's screen of 1280 x 800: the
// 1280 x 720 of the window (times the scale) at 10,10 does not fit there, so
// it opens inside the screen instead of running off its right edge.
#include "tests/desktop/program_window.h"

inline void PrintTo(const QRect& r, std::ostream* out) {
  *out << r.width() << " x " << r.height() << " at " << r.x() << "," << r.y();
}

namespace {

struct Scale {
  const char* factor;
  QRect expected;  // in the server's pixels
};
void PrintTo(const Scale& scale, std::ostream* out) { *out << "scale " << scale.factor; }

class MainWindowPlacement : public desktop_testing::ProgramWindow, public ::testing::WithParamInterface<Scale> {};

TEST_P(MainWindowPlacement, OpensInsideTheScreen) {
  QProcessEnvironment scale;
  scale.insert("QT_SCALE_FACTOR", GetParam().factor);
  StartProgram(scale);
  if (IsSkipped() || HasFatalFailure()) return;
  EXPECT_EQ(WindowGeometry(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Scales, MainWindowPlacement,
                         ::testing::Values(
                             // As wide as the screen: moved to its left edge.
                             Scale{"1", QRect(0, 10, 1280, 720)},
                             // 2560 x 1440 would not fit: the whole screen.
                             Scale{"2", QRect(0, 0, 1280, 800)}),
                         [](const auto& info) { return std::string("Scale") + info.param.factor; });

}  // namespace
