// The icon painter: every icon inks where its lines run and nowhere else, at
// two sizes; values outside the set paint wifi; and only a change of icon or
// colour paints again.
#include <algorithm>
#include <cmath>

#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include "screens/theme/icons/tabler_icon.h"
#include "screens/theme/icons/tabler_icon_data.h"
#include "tests/screens/support/screen_rig.h"

namespace {

using screen_testing::ScreenRig;

// width and height are set as well as size because paint() draws within the item's geometry. The
// image starts transparent, so each pixel's alpha is the ink covering it, with no window involved.
QImage paintIcon(int icon, int size, QColor color = Qt::black) {
  TablerIcon item;
  item.setSize(size);
  item.setWidth(size);
  item.setHeight(size);
  item.setIcon(icon);
  item.setColor(color);
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  item.paint(&painter);
  painter.end();
  return image;
}

// scale is pixels per view-box unit. A point (px, py) falls in pixel (floor(px · scale), floor(py
// · scale)), and points outside the image read as alpha 0, that is, not inked.
int alphaAt(const QImage& image, QPointF viewBoxPoint) {
  const double scale = image.width() / tabler_icons::viewBox;
  // The pixel the point falls in.
  const QPoint p(static_cast<int>(std::floor(viewBoxPoint.x() * scale)), static_cast<int>(std::floor(viewBoxPoint.y() * scale)));
  if (!image.rect().contains(p)) return 0;
  return qAlpha(image.pixel(p));
}

double distanceToSegment(QPointF p, QPointF a, QPointF b) {
  const QPointF ab = b - a;
  const double length = QPointF::dotProduct(ab, ab);
  // t is the projection of p onto ab, clamped to [0, 1] so points beyond either end measure to
  // that end. A zero-length segment measures to a. For example, a = (0, 0), b = (4, 0) and p = (6,
  // 3) give t = 24 / 16 = 1.5, clamped to 1, so the distance is √(2² + 3²) ≈ 3.61.
  const double t = length == 0 ? 0 : std::clamp(QPointF::dotProduct(p - a, ab) / length, 0.0, 1.0);
  const QPointF d = p - (a + t * ab);
  return std::hypot(d.x(), d.y());
}

// How far the point (view-box units) is from where the pen runs: the lines,
// or the disc of a dot.
double distanceToDrawing(const tabler_icons::Drawing& drawing, const QList<QPolygonF>& polylines, QPointF p) {
  double best = 1e9;
  for (const QPolygonF& polyline : polylines) {
    for (qsizetype k = 0; k + 1 < polyline.size(); ++k) best = std::min(best, distanceToSegment(p, polyline[k], polyline[k + 1]));
  }
  for (const tabler_icons::Dot& dot : drawing.dots) {
    const QPointF d = p - dot.centre;
    // Inside a dot's disc the distance is 0, not negative.
    best = std::min(best, std::max(0.0, std::hypot(d.x(), d.y()) - dot.radius));
  }
  return best;
}

class IconInk : public ::testing::TestWithParam<int> {};

TEST_P(IconInk, InkFollowsTheLinesAndNothingElse) {
  const int size = GetParam();
  const double scale = size / tabler_icons::viewBox;
  for (int i = 0; i < tabler_icons::count; ++i) {
    const auto icon = static_cast<TablerIconData>(i);
    SCOPED_TRACE(tabler_icons::name(icon).toStdString());
    const QImage image = paintIcon(i, size);
    const tabler_icons::Drawing& drawing = tabler_icons::drawing(icon);
    const QList<QPolygonF> polylines = drawing.lines.toSubpathPolygons();
    // If the drawing had no lines, both checks below would pass without testing anything.
    ASSERT_FALSE(polylines.isEmpty());

    // Along every line, at its points and half-way between them, and on every dot.
    int sampled = 0, inked = 0;
    const auto sample = [&](QPointF p) {
      ++sampled;
      // Above 96 counts as inked and at most 24 counts as empty. Values between the two are left
      // to neither check.
      inked += alphaAt(image, p) > 96 ? 1 : 0;
    };
    for (const QPolygonF& polyline : polylines) {
      for (qsizetype k = 0; k < polyline.size(); ++k) {
        sample(polyline[k]);
        if (k + 1 < polyline.size()) sample((polyline[k] + polyline[k + 1]) / 2);
      }
    }
    for (const tabler_icons::Dot& dot : drawing.dots) sample(dot.centre);
    // 95% of the samples must be inked, so a few samples on faint pixels are tolerated.
    EXPECT_GE(inked, sampled * 95 / 100) << inked << " of " << sampled << " points along the lines inked";

    // Nowhere farther than half the stroke and a pixel of smoothing.
    const double reach = tabler_icons::strokeWidth / 2 + 1.0 / scale;
    int stray = 0;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        if (qAlpha(image.pixel(x, y)) <= 24) continue;
        // Each pixel is measured from its centre, (x + 0.5, y + 0.5), taken back to view-box
        // units.
        if (distanceToDrawing(drawing, polylines, QPointF(x + 0.5, y + 0.5) / scale) > reach) ++stray;
      }
    }
    EXPECT_EQ(stray, 0) << "pixels inked away from the lines";
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, IconInk, ::testing::Values(24, 48));

// Points that tell the drawings apart: where the lines must run, and the
// insides that stay empty because nothing is ever filled.
TEST(IconDrawings, TellingPointsAreInkedOrEmpty) {
  struct Case {
    TablerIconData icon;
    QPointF point;
    bool inked;
  };
  const Case cases[] = {
      {TablerIconData::activityHeartbeat, {9, 3.6}, true},
      {TablerIconData::activityHeartbeat, {12, 12}, true},
      {TablerIconData::x, {12, 12}, true},
      {TablerIconData::x, {12, 7}, false},
      {TablerIconData::check, {10, 17}, true},
      {TablerIconData::playerPlay, {11, 12}, false},
      {TablerIconData::playerPlay, {7, 12}, true},
      {TablerIconData::clipboard, {12, 14}, false},
      {TablerIconData::search, {11, 11}, false},
      {TablerIconData::search, {18.5, 18.5}, true},
      {TablerIconData::settings, {12, 12}, false},
      {TablerIconData::settings, {15, 12}, true},
      {TablerIconData::wifi, {12, 18}, true},
      {TablerIconData::wifi, {12, 13.6}, true},
      {TablerIconData::deviceTablet, {12, 18}, true},
      {TablerIconData::deviceTablet, {12, 10}, false},
      {TablerIconData::infoCircle, {12, 14}, true},
      {TablerIconData::history, {12, 3}, true},
      {TablerIconData::history, {3, 6.5}, true},
      {TablerIconData::transfer, {17, 7.4}, true},
      {TablerIconData::archive, {12, 12}, true},
      {TablerIconData::archive, {12, 16}, false},
  };
  for (const int size : {24, 48}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(tabler_icons::name(c.icon).toStdString() + " at " + std::to_string(size));
      const QImage image = paintIcon(static_cast<int>(c.icon), size);
      const int alpha = alphaAt(image, c.point);
      if (c.inked) EXPECT_GT(alpha, 96) << c.point.x() << "," << c.point.y();
      else EXPECT_LT(alpha, 24) << c.point.x() << "," << c.point.y();
    }
  }
}

TEST(IconDrawings, ValuesOutsideTheSetPaintWifi) {
  const QImage wifi = paintIcon(static_cast<int>(TablerIconData::wifi), 48);
  for (const int value : {-1, 38, 1000}) {
    // Whole images are compared, so each out-of-range value must paint exactly what wifi paints.
    EXPECT_EQ(paintIcon(value, 48), wifi) << value;
  }
  // Radar painting differently shows the comparison above could fail, so it is not true of every
  // icon.
  EXPECT_NE(paintIcon(static_cast<int>(TablerIconData::radar), 48), wifi);
  EXPECT_EQ(tabler_icons::textForm(TablerIconData::radar), "TablerIconData.radar");
}

TEST(IconDrawings, StrokeScalesWithTheSize) {
  // The same drawing at 48 is the one at 24 twice as large: its ink covers
  // four times the area, give or take the smoothing at the edges.
  for (int i = 0; i < tabler_icons::count; ++i) {
    // The area sums each pixel's alpha as a fraction of 255. Doubling the size should give 4 times
    // the area, and ±0.6 allows for the edge smoothing.
    const auto area = [](const QImage& image) {
      double sum = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) sum += qAlpha(image.pixel(x, y)) / 255.0;
      return sum;
    };
    const double small = area(paintIcon(i, 24));
    const double large = area(paintIcon(i, 48));
    EXPECT_NEAR(large / small, 4.0, 0.6) << tabler_icons::name(static_cast<TablerIconData>(i)).toStdString();
  }
}

class CountingIcon final : public TablerIcon {
 public:
  // The override counts each call and then paints as usual, so the test sees every repaint.
  void paint(QPainter* painter) override {
    ++paints;
    TablerIcon::paint(painter);
  }
  int paints = 0;
};

TEST(IconRepaint, OnlyANewIconOrColourPaintsAgain) {
  ScreenRig rig(QSize(200, 200));
  CountingIcon icon;
  icon.setSize(24);
  icon.setWidth(24);
  icon.setHeight(24);
  // Parenting the icon to the content item puts it in the window's scene. The first frame must
  // then paint it at least once before the steps start counting.
  icon.setParentItem(rig.window().contentItem());
  ASSERT_TRUE(rig.waitForFrame());
  ASSERT_GE(icon.paints, 1);

  struct Step {
    const char* what;
    std::function<void()> change;
    bool paints;
  };
  // The steps run in order and rely on the state earlier steps left. "the same icon" expects wifi
  // to be showing already, and 41 follows 40, which already paints wifi.
  const Step steps[] = {
      {"nothing changed", [] {}, false},
      {"the same icon", [&] { icon.setIcon(static_cast<int>(TablerIconData::wifi)); }, false},
      {"the same colour", [&] { icon.setColor(Qt::black); }, false},
      {"another colour", [&] { icon.setColor(QColor(0xFF155EEF)); }, true},
      {"another icon", [&] { icon.setIcon(static_cast<int>(TablerIconData::radar)); }, true},
      {"a value outside the set", [&] { icon.setIcon(40); }, true},
      {"another value that also paints wifi", [&] { icon.setIcon(41); }, false},
  };
  for (const Step& step : steps) {
    icon.paints = 0;
    step.change();
    rig.waitForFrame();
    // Two frames are waited so a repaint the change scheduled has had a chance to happen.
    rig.waitForFrame();
    EXPECT_EQ(icon.paints > 0, step.paints) << step.what;
  }
  // The icon is taken out of the scene before this local object is destroyed.
  icon.setParentItem(nullptr);
}

}  // namespace
