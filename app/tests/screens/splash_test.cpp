// The splash: its five values at the edges of their stretches, and the one
// completion after 1,850 ms that hands over to the main screen.
#include <QQuickItem>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "kestrovane_app.h"
#include "screens/splash/splash_timeline.h"
#include "tests/screens/support/screen_rig.h"

namespace {

using screen_testing::ScreenRig;
using namespace std::chrono_literals;

// Each case is a time as a fraction of the splash and the values expected there. A negative scale,
// ring, pulse or fade skips that check. The offset skips only on exactly -1, because real offsets
// are negative: at 0.48 the offset -9.0 is checked while the scale (-1) is not.
TEST(SplashTimeline, ValuesAtTheIntervalBoundaries) {
  struct Case {
    double t;
    double scale, offset, ring, pulse, fade;
  };
  const Case cases[] = {
      {0.0, 1.0, 0.0, 0.0, 0.0, 1.0},
      {0.24, 1.0, 0.0, -1, 0.0, 1.0},
      {0.30, 1.0, -1, -1, 0.0, 1.0},
      {0.38, -1, -1, -1, 0.0, 1.0},
      {0.45, 0.92, -1, -1, -1, 1.0},
      {0.48, -1, -9.0, -1, -1, 1.0},
      {0.55, -1, -1, 1.0, -1, 1.0},
      {0.72, 1.065, -1, 1.0, -1, 1.0},
      {0.76, -1, 7.0, 1.0, -1, 1.0},
      {0.82, -1, -1, 1.0, 1.0, -1},
      {0.9, -1, -1, 1.0, 1.0, -1},
      {1.0, 1.0, 0.0, 1.0, 1.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    const splash::SplashValues v = splash::valuesAt(c.t);
    // Scale, offset and fade are compared within 1e-3, ring and pulse within 1e-6.
    if (c.scale >= 0) EXPECT_NEAR(v.logoScale, c.scale, 1e-3);
    if (c.offset != -1) EXPECT_NEAR(v.logoOffset, c.offset, 1e-3);
    if (c.ring >= 0) EXPECT_NEAR(v.ringProgress, c.ring, 1e-6);
    if (c.pulse >= 0) EXPECT_NEAR(v.transferPulse, c.pulse, 1e-6);
    if (c.fade >= 0) EXPECT_NEAR(v.motionFade, c.fade, 1e-3);
  }
}

// Samples the stretches in steps of 0.005. leftmost and rightmost start at 0, so they only record
// swings past the centre, and largest starting at 0 is overtaken by the first positive scale.
TEST(SplashTimeline, TheLogoSwellsPastItsSizeAndSwingsFromLeftToRight) {
  double largest = 0, leftmost = 0, rightmost = 0;
  for (double t = 0.45; t <= 0.72; t += 0.005) largest = std::max(largest, splash::valuesAt(t).logoScale);
  for (double t = 0.48; t <= 0.76; t += 0.005) {
    leftmost = std::min(leftmost, splash::valuesAt(t).logoOffset);
    rightmost = std::max(rightmost, splash::valuesAt(t).logoOffset);
  }
  EXPECT_GT(largest, 1.0);
  EXPECT_LE(largest, 1.065 + 0.03);  // the back curve overshoots a little
  EXPECT_LE(leftmost, -9.0 + 1e-3);
  EXPECT_GE(rightmost, 7.0 - 1e-3);
  // Between the boundaries the pulse and ring move inside 0..1.
  EXPECT_GT(splash::valuesAt(0.6).transferPulse, 0.0);
  EXPECT_LT(splash::valuesAt(0.6).transferPulse, 1.0);
  EXPECT_GT(splash::valuesAt(0.3).ringProgress, 0.0);
  EXPECT_LT(splash::valuesAt(0.3).ringProgress, 1.0);
}

// The window check brackets the 1,850 ms completion: 1,840 ms is 10 ms before it and 1,870 ms is
// 20 ms after.
TEST(SplashScreen, CompletesOnceAfterItsTimeAndHandsOverToTheMainScreen) {
  ScreenRig rig;
  rig.start();
  QQuickItem* splash = rig.find("kestrovane-splash");
  ASSERT_NE(splash, nullptr);
  QSignalSpy completions(splash, SIGNAL(complete()));
  QObject* root = rig.app()->rootItem();

  rig.advance(1840ms);
  EXPECT_EQ(completions.count(), 0);
  EXPECT_FALSE(root->property("splashFinished").toBool());
  EXPECT_EQ(rig.mainScreen(), nullptr);
  rig.advance(30ms);
  EXPECT_EQ(completions.count(), 1);
  ASSERT_NE(rig.mainScreen(), nullptr);
  // The cross-fade: both show half-way through it, then only the main screen.
  rig.advance(160ms);
  EXPECT_TRUE(rig.showing("kestrovane-splash"));
  EXPECT_TRUE(rig.showing("nearby-screen"));
  rig.advance(200ms);
  // The count is still 1 after the fade, so finishing the cross-fade does not raise complete() a
  // second time.
  EXPECT_EQ(completions.count(), 1);
  EXPECT_EQ(rig.find("kestrovane-splash"), nullptr);
  EXPECT_TRUE(rig.showing("nearby-screen"));
}

}  // namespace
