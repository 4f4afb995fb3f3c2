// The splash's one 1,850 ms timeline: the five values derived from its
// progress t (0 to 1), computed at any t, so the splash and its tests read
// the same numbers.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace splash {

inline constexpr int durationMs = 1850;

struct SplashValues {
  double logoScale = 1;
  double logoOffset = 0;  // sideways, negative to the left
  double ringProgress = 0;
  double transferPulse = 0;
  double motionFade = 1;
};

SplashValues valuesAt(double t);

}  // namespace splash

class SplashTimeline : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal t READ t WRITE setT NOTIFY changed)
  Q_PROPERTY(qreal logoScale READ logoScale NOTIFY changed)
  Q_PROPERTY(qreal logoOffset READ logoOffset NOTIFY changed)
  Q_PROPERTY(qreal ringProgress READ ringProgress NOTIFY changed)
  Q_PROPERTY(qreal transferPulse READ transferPulse NOTIFY changed)
  Q_PROPERTY(qreal motionFade READ motionFade NOTIFY changed)
  Q_PROPERTY(int duration READ duration CONSTANT)

 public:
  using QObject::QObject;

  qreal t() const { return _t; }
  void setT(qreal t);
  qreal logoScale() const { return _values.logoScale; }
  qreal logoOffset() const { return _values.logoOffset; }
  qreal ringProgress() const { return _values.ringProgress; }
  qreal transferPulse() const { return _values.transferPulse; }
  qreal motionFade() const { return _values.motionFade; }
  int duration() const { return splash::durationMs; }

 signals:
  void changed();

 private:
  qreal _t = 0;
  splash::SplashValues _values = splash::valuesAt(0);
};
