// The status window: its size, its place next to the icon, its painting
// (probed pixel by pixel at 96 and 144 DPI) and its buttons.
#include "shell/status_window.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPushButton>

#include "embedding/testing/wait.h"

namespace {

using shell::DesktopStatus;
using shell::ScaleDips;
using shell::ShellTransferItem;

// Expected colours, compared exactly with pixels probed away from anti-aliased edges.
const QRgb kWhite = qRgb(0xFF, 0xFF, 0xFF);
const QRgb kLine = qRgb(0xE2, 0xE8, 0xF0);
const QRgb kBand = qRgb(0xF8, 0xFA, 0xFC);
const QRgb kBar = qRgb(0x15, 0x5E, 0xEF);
const QRgb kAccent = qRgb(0x25, 0x63, 0xEB);
const QRgb kGreen = qRgb(0x22, 0xC5, 0x5E);
const QRgb kSlate = qRgb(0x94, 0xA3, 0xB8);
const QRgb kRed = qRgb(0xDC, 0x26, 0x26);

ShellTransferItem Item(const QString& stateKey, double progress = 0) {
  return {"Sending to Ann's laptop", "holiday.jpg + 2 more", stateKey, "4.2 MB \u00B7 Complete", progress};
}

// recent takes 0 to 3 items, whose states run complete, failed, cancelled in that order.
DesktopStatus Status(bool active, int recent, bool visible = true) {
  DesktopStatus status;
  status.visible = visible;
  if (active) {
    status.activeTransfer = ShellTransferItem{"Receiving from Ben's PC", "report.pdf", "transferring",
                                              "1.1 MB of 2.2 MB \u00B7 50%", 0.5};
  }
  const char* states[] = {"complete", "failed", "cancelled"};
  for (int i = 0; i < recent; ++i) status.recentTransfers.push_back(Item(states[i]));
  return status;
}

// The image is sized from the window's DIP width and height scaled to dpi, and filled black first,
// so any pixel the painter leaves alone cannot pass for white.
QImage Paint(const DesktopStatus& status, int dpi) {
  const QSize pixels(ScaleDips(shell::kStatusWindowWidth, dpi), ScaleDips(shell::StatusWindowHeight(status), dpi));
  QImage image(pixels, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter painter(&image);
  shell::PaintStatusWindow(painter, status, dpi, pixels);
  return image;
}

TEST(StatusWindowSize, GrowsWithItsContent) {
  struct Case {
    bool active;
    int recent;
    int height;
  };
  // Heights in DIPs at 96 DPI do not simply add up. An active item alone adds 38 and one recent
  // row adds 18, yet both together add 110, and each further recent row adds 48 (206 to 302).
  const Case cases[] = {{false, 0, 188}, {true, 0, 226}, {false, 1, 206},
                        {true, 3, 394},  {false, 3, 302}, {true, 1, 298}};
  for (const Case& c : cases) {
    EXPECT_EQ(shell::StatusWindowHeight(Status(c.active, c.recent)), c.height) << c.active << " " << c.recent;
    const QImage image = Paint(Status(c.active, c.recent), 96);
    EXPECT_EQ(image.size(), QSize(320, c.height));
  }
  // At 144 DPI every length is 1.5 times larger: 320 becomes 480 and 188 becomes 282.
  EXPECT_EQ(Paint(Status(false, 0), 144).size(), QSize(480, 282));
  // 206 × 120 / 96 is 257.5, which rounds up to 258 instead of being cut to 257.
  EXPECT_EQ(ScaleDips(206, 120), 258) << "rounded as the layout's lengths are";
}

TEST(StatusWindowPlace, OpensNextToTheIconInsideTheWorkArea) {
  struct Case {
    const char* what;
    QRect icon;
    QRect work;
    QPoint origin;
  };
  const QSize size(320, 188);
  const QRect bottomPanel(0, 0, 1920, 1040);
  const QRect topPanel(0, 32, 1920, 1048);
  // The window's right edge lines up with the icon's right edge (x plus width), and the window
  // sits 8 above the icon's top or 8 below its bottom. For example, 1824 − 320 gives 1504 and 1050
  // − 8 − 188 gives 854. When above would leave the work area it goes below, so the cursor at 10
  // gives 11 + 8 = 19. Where neither fits, it is clamped into the work area: 1080 − 188 gives 892,
  // and x is kept between 0 and 1600.
  const Case cases[] = {
      {"panel at the bottom: above, 8 over it", {1800, 1050, 24, 24}, bottomPanel, {1504, 854}},
      {"panel at the top: below, 8 under it", {1800, 4, 24, 24}, topPanel, {1504, 36}},
      {"at the right edge", {1910, 1050, 24, 24}, bottomPanel, {1600, 854}},
      {"at the left edge", {0, 1050, 24, 24}, bottomPanel, {0, 854}},
      {"no icon rectangle: the cursor's point", {500, 500, 1, 1}, bottomPanel, {181, 304}},
      {"cursor at the top", {500, 10, 1, 1}, bottomPanel, {181, 19}},
      {"below would leave the screen", {100, 4, 24, 1030}, topPanel, {0, 892}},
      {"second screen", {3100, 1005, 24, 24}, {1920, 0, 1280, 1000}, {2804, 809}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shell::StatusWindowOrigin(c.icon, c.work, size, 8), c.origin) << c.what;
  }
}

class StatusWindowPaint : public ::testing::TestWithParam<int> {
 protected:
  int dpi() const { return GetParam(); }
  // Scales a DIP length to pixels at the test's DPI, so each probe below lands in the same place
  // at 96 and 144.
  int Px(int dips) const { return ScaleDips(dips, dpi()); }
  // The centre of a dot drawn at (x DIPs, y pixels) of `size` DIPs.
  QPoint DotCentre(int x, int y, int size) const { return {Px(x) + Px(size) / 2, y + Px(size) / 2}; }
};

// The header separator lies 52 DIPs down and is one pixel thick, and it stops short of a 6-DIP
// margin on both sides. The bottom band starts 82 DIPs above the bottom with a line at its top and
// another 41 DIPs into it. A one-pixel frame runs round the whole window.
TEST_P(StatusWindowPaint, ShowsVisibilitySeparatorsAndTheBand) {
  for (const bool visible : {true, false}) {
    const QImage image = Paint(Status(false, 0, visible), dpi());
    const int height = image.height();
    EXPECT_EQ(image.pixel(DotCentre(14, Px(22), 7)), visible ? kGreen : kSlate);
    EXPECT_EQ(image.pixel(Px(100), Px(52)), kLine) << "header separator";
    EXPECT_EQ(image.pixel(Px(6), Px(52)), kWhite) << "separators keep the margin";
    EXPECT_EQ(image.pixel(image.width() - Px(6), Px(52)), kWhite);
    EXPECT_EQ(image.pixel(Px(100), Px(52) + 1), kWhite);
    EXPECT_EQ(image.pixel(Px(6), height - Px(20)), kBand);
    EXPECT_EQ(image.pixel(Px(6), height - Px(82) - 1), kWhite) << "the band starts 82 DIPs above the bottom";
    EXPECT_EQ(image.pixel(Px(100), height - Px(82)), kLine);
    EXPECT_EQ(image.pixel(Px(100), height - Px(82) + Px(41)), kLine);
    EXPECT_EQ(image.pixel(Px(100), height - Px(82) + Px(41) + 1), kBand);
    EXPECT_EQ(image.pixel(0, height / 2), kLine) << "frame";
  }
}

TEST_P(StatusWindowPaint, FillsTheProgressTrackByTheClampedProgress) {
  struct Case {
    double progress;
    double filledShare;
  };
  // Progress is clamped to 0 through 1 before drawing, and NaN counts as 0.
  const Case cases[] = {{0, 0},    {0.5, 0.5}, {1.5, 1}, {-0.2, 0}, {1, 1},
                        {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const Case& c : cases) {
    DesktopStatus status = Status(true, 0);
    status.activeTransfer->progress = c.progress;
    const QImage image = Paint(status, dpi());
    const int left = Px(12);
    const int right = image.width() - Px(12);
    const int y = Px(52) + Px(66);
    // The fill ends at left plus the truncated share of the track. At 96 DPI the track runs from
    // 12 to 308, so a half share ends at 12 + 148 = 160.
    const int edge = left + static_cast<int>(std::trunc(c.filledShare * (right - left)));
    for (int x = left; x < right; x += 7) {
      EXPECT_EQ(image.pixel(x, y), x < edge ? kBar : kLine) << "progress " << c.progress << " at x " << x;
    }
    EXPECT_EQ(image.pixel(right, y), kWhite);
    // The track covers the rows from 64 to 67 DIPs under the separator, so 63 stays white and 67
    // is inked.
    EXPECT_EQ(image.pixel(left, Px(52) + Px(63)), kWhite) << "the track is 4 DIPs high";
    EXPECT_NE(image.pixel(left, Px(52) + Px(67)), kWhite);
  }
}

TEST_P(StatusWindowPaint, ColoursEachRecentItemsDotByItsState) {
  const std::pair<const char*, QRgb> states[] = {{"complete", kGreen}, {"failed", kRed},       {"cancelled", kSlate},
                                                 {"waiting", kAccent}, {"transferring", kAccent}, {"", kAccent}};
  for (const bool active : {false, true}) {
    // The six states are painted as two windows of three recent rows each.
    for (std::size_t first = 0; first < std::size(states); first += 3) {
      DesktopStatus status = Status(active, 0);
      for (std::size_t i = first; i < first + 3; ++i) status.recentTransfers.push_back(Item(states[i].first));
      const QImage image = Paint(status, dpi());
      // Recent rows start at the header separator, or 92 DIPs below it when an active item comes
      // first.
      const int t = Px(52) + (active ? Px(92) : 0);
      if (active) {
        EXPECT_EQ(image.pixel(Px(100), t), kLine) << "separator between active and recent";
      }
      for (int row = 0; row < 3; ++row) {
        // Each row is 48 DIPs tall after a 24-DIP gap, and its 6-DIP dot sits 20 DIPs into the
        // row. Any state other than complete, failed or cancelled, including an empty one, gets
        // the accent colour.
        const int r = t + Px(24) + row * Px(48);
        EXPECT_EQ(image.pixel(DotCentre(14, r + Px(20), 6)), states[first + row].second)
            << "state '" << states[first + row].first << "'";
      }
    }
  }
}

TEST_P(StatusWindowPaint, CutsALongTitleAtTheRightMargin) {
  DesktopStatus status = Status(false, 1);
  status.recentTransfers[0].title = QString(300, QChar('W'));
  const QImage image = Paint(status, dpi());
  const int r = Px(52) + Px(24);
  int inked = 0;
  // The title's rows must carry some ink before the 12-DIP right margin and none after it, which
  // shows the text is clipped and not wrapped or omitted.
  for (int y = r + Px(2); y < r + Px(25); ++y) {
    for (int x = Px(30); x < image.width() - Px(12); ++x) inked += image.pixel(x, y) != kWhite;
    for (int x = image.width() - Px(12); x < image.width() - 1; ++x) {
      ASSERT_EQ(image.pixel(x, y), kWhite) << "text past the margin at " << x << "," << y;
    }
  }
  EXPECT_GT(inked, 0);
}

// Each painting test runs at 96 and at 144 DPI.
INSTANTIATE_TEST_SUITE_P(Dpi, StatusWindowPaint, ::testing::Values(96, 144));

class StatusWindowButtons : public ::testing::Test {
 protected:
  int opened = 0;
  int quit = 0;
  bool hiddenAtQuit = false;
  // The quit callback records whether the window was already hidden at the moment the callback
  // ran.
  shell::StatusWindow window{[this] { ++opened; }, [this] {
                               ++quit;
                               hiddenAtQuit = !window.isVisible();
                             }};
};

TEST_F(StatusWindowButtons, LieInTheBandAndOpenOrQuit) {
  window.SetStatus(Status(true, 3));
  window.Place(QRect(1000, 700, 24, 24));
  ASSERT_TRUE(window.isVisible());
  EXPECT_EQ(window.size(), QSize(320, 394));
  // The band starts at 394 − 82 = 312. The open button sits 6 DIPs into it and the quit button 46
  // DIPs in, each 30 high and 320 − 2 × 12 = 296 wide.
  EXPECT_EQ(window.openButton()->geometry(), QRect(12, 394 - 82 + 6, 296, 30));
  EXPECT_EQ(window.quitButton()->geometry(), QRect(12, 394 - 82 + 46, 296, 30));
  EXPECT_EQ(window.openButton()->text(), "Open Kestrovane");
  EXPECT_EQ(window.quitButton()->text(), "Quit Kestrovane");
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));

  window.openButton()->click();
  EXPECT_EQ(opened, 1);
  window.quitButton()->click();
  EXPECT_EQ(quit, 1);
  EXPECT_TRUE(hiddenAtQuit) << "hidden before the program is told to quit";
}

TEST_F(StatusWindowButtons, HidesWhenItLosesActivationOrIsClosed) {
  // An empty icon rectangle still places and shows the window.
  window.Place(QRect());
  ASSERT_TRUE(window.isVisible());
  // The window must first become active, because hiding is tied to losing activation afterwards.
  ASSERT_TRUE(embedding::testing::runUntil([&] { return window.isActiveWindow(); }));
  QWidget other;
  other.show();
  other.activateWindow();
  EXPECT_TRUE(embedding::testing::runUntil([&] { return !window.isVisible(); })) << "a click elsewhere";

  window.Place(QRect());
  // Closing hides the window.
  window.close();
  EXPECT_FALSE(window.isVisible());
}

// Pictures of the four states as the desktop shows the window, kept for a
// person to look at. Run at the scale of the screen (QT_SCALE_FACTOR).
TEST(StatusWindowPictures, ShowEachState) {
  // Output goes under KV_BUILD_DIR, or the temporary folder when that variable is unset.
  const QString folder = qEnvironmentVariable("KV_BUILD_DIR", QDir::tempPath()) + "/test-output/status-window";
  ASSERT_TRUE(QDir().mkpath(folder));
  const qreal ratio = qApp->devicePixelRatio();
  // The DPI follows the screen's device pixel ratio, so a ratio of 1.5 gives 144.
  const int dpi = qRound(96 * ratio);
  const std::pair<const char*, DesktopStatus> states[] = {
      {"nothing", Status(false, 0)},
      {"active-only", Status(true, 0)},
      {"recent-only", Status(false, 3, false)},
      {"both", Status(true, 3)},
  };
  for (const auto& [name, status] : states) {
    // No button is clicked here, so both callbacks are left empty.
    shell::StatusWindow window({}, {});
    window.SetStatus(status);
    window.Place(QRect(600, 700, 24, 24));
    const QImage image = window.grab().toImage();
    EXPECT_EQ(image.size(), QSize(ScaleDips(320, dpi), ScaleDips(shell::StatusWindowHeight(status), dpi))) << name;
    EXPECT_EQ(image.pixel(ScaleDips(14, dpi) + ScaleDips(7, dpi) / 2, ScaleDips(22, dpi) + ScaleDips(7, dpi) / 2),
              status.visible ? kGreen : kSlate)
        << name;
    EXPECT_EQ(image.pixel(ScaleDips(6, dpi), image.height() - ScaleDips(20, dpi)), kBand) << name;
    // The ratio is written into the file name, so pictures taken at different scales sit side by
    // side.
    const QString file = QStringLiteral("%1/%2@%3x.png").arg(folder, name).arg(ratio);
    EXPECT_TRUE(image.save(file)) << file.toStdString();
  }
}

}  // namespace
