/*
 * Maps a splash progress t in 0..1 to five animation values through pure functions, so any t gives
 * the same numbers every time. Values built with sequence split 0..1 into weighted, eased steps.
 * Values built with interval ease once between two fractions of t. SplashTimeline recomputes all
 * five whenever t changes and announces them with one signal.
 */
#include "screens/splash/splash_timeline.h"

#include <algorithm>
#include <initializer_list>

#include <QEasingCurve>
#include <QPointF>

namespace splash {
namespace {

// The standard easing curves, as cubic Bézier timing functions.
QEasingCurve bezier(double x1, double y1, double x2, double y2) {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
  return curve;
}

const QEasingCurve& easeInCubic() { static const QEasingCurve c = bezier(0.55, 0.055, 0.675, 0.19); return c; }
const QEasingCurve& easeOutCubic() { static const QEasingCurve c = bezier(0.215, 0.61, 0.355, 1.0); return c; }
const QEasingCurve& easeInOutCubic() { static const QEasingCurve c = bezier(0.645, 0.045, 0.355, 1.0); return c; }
const QEasingCurve& easeOutBack() { static const QEasingCurve c = bezier(0.175, 0.885, 0.32, 1.275); return c; }
const QEasingCurve& easeOut() { static const QEasingCurve c = bezier(0.0, 0.0, 0.58, 1.0); return c; }

double ease(const QEasingCurve* curve, double x) {
  x = std::clamp(x, 0.0, 1.0);
  // Returning the ends exactly keeps each step's start and end values free of the curve's
  // rounding. A null curve means linear.
  if (!curve || x == 0 || x == 1) return x;
  return curve->valueForProgress(x);
}

struct Step {
  double weight;
  double from;
  double to;
  const QEasingCurve* curve;  // null: linear (a constant step has from == to)
};

// Divides 0..1 among the steps by weight and applies each step's curve on its
// own stretch.
double sequence(std::initializer_list<Step> steps, double t) {
  // Weights need not sum to 100, because each is divided by the total: steps of 76 and 24 cover
  // 0..0.76 and 0.76..1.
  double total = 0;
  for (const Step& s : steps) total += s.weight;
  t = std::clamp(t, 0.0, 1.0);
  double start = 0;
  const Step* last = nullptr;
  for (const Step& s : steps) {
    const double end = start + s.weight / total;
    last = &s;
    if (t < end) {
      const double local = (t - start) / (end - start);
      // A curve that overshoots, such as easeOutBack, carries the value past `to` mid-step. For
      // example, logoScale rises above 1.065 before settling back.
      return s.from + (s.to - s.from) * ease(s.curve, local);
    }
    start = end;
  }
  // Reached when t lies at or past the final stretch's end, as at t == 1. `last` is set only
  // inside the loop, so the step list must not be empty.
  return last->to;
}

double interval(double begin, double end, const QEasingCurve& curve, double t) {
  if (t <= begin) return 0;
  if (t >= end) return 1;
  return ease(&curve, (t - begin) / (end - begin));
}

}  // namespace

SplashValues valuesAt(double t) {
  SplashValues v;
  v.logoScale = sequence({{30, 1.0, 1.0, nullptr},
                          {15, 1.0, 0.92, &easeInCubic()},
                          {27, 0.92, 1.065, &easeOutBack()},
                          {28, 1.065, 1.0, &easeOutCubic()}},
                         t);
  v.logoOffset = sequence({{24, 0, 0, nullptr},
                           {24, 0, -9, &easeInOutCubic()},
                           {28, -9, 7, &easeOutBack()},
                           {24, 7, 0, &easeOutCubic()}},
                          t);
  // Over the 1,850 ms, the ring fills during the first 1,017.5 ms. The pulse runs from 703 to
  // 1,517 ms, and the fade begins at 1,406 ms.
  v.ringProgress = interval(0.0, 0.55, easeInOutCubic(), t);
  v.transferPulse = interval(0.38, 0.82, easeOutCubic(), t);
  v.motionFade = sequence({{76, 1.0, 1.0, nullptr}, {24, 1.0, 0.0, &easeOut()}}, t);
  return v;
}

}  // namespace splash

void SplashTimeline::setT(qreal t) {
  if (t == _t) return;
  _t = t;
  _values = splash::valuesAt(t);
  emit changed();
}
