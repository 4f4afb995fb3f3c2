/*
 * Draws one frame of a scene in a fixed square world kWorld units wide. frame maps the part in
 * view onto the requested size, then paints sky, clouds, hills, house and windmill from back to
 * front. Each moving part is driven by a phase of the view's time. The label is drawn after the
 * painter is restored, in pixels, so zoom and mirroring leave it readable.
 */
#include "services/camera/stand_in_scene.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace camera::stand_in_scene {
namespace {

constexpr double kWorld = 1600;

// A repeating phase 0..1 of `period` milliseconds.
double phase(qint64 milliseconds, qint64 period) {
  // 61,000 ms with a period of 60,000 gives 0.0167; the phase wraps to 0 at each whole period.
  return static_cast<double>(milliseconds % period) / static_cast<double>(period);
}

void paintSky(QPainter& painter, double t) {
  QLinearGradient sky(0, 0, 0, 1000);
  sky.setColorAt(0, QColor(0x2F, 0x7B, 0xD6));
  sky.setColorAt(1, QColor(0xBC, 0xE0, 0xFA));
  painter.fillRect(QRectF(0, 0, kWorld, 1000), sky);
  // The sun climbs and sets once a minute.
  const double angle = std::numbers::pi * (0.15 + 0.7 * t);
  // t runs the angle from 0.15π to 0.85π, so the sun rises on the left, peaks at the middle top
  // and sinks to the right.
  const QPointF sun(800 - 560 * std::cos(angle), 930 - 620 * std::sin(angle));
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xFF, 0xD3, 0x4D));
  painter.drawEllipse(sun, 78, 78);
}

void paintCloud(QPainter& painter, QPointF at, double size) {
  painter.setBrush(QColor(255, 255, 255, 230));
  painter.drawEllipse(at, 90 * size, 40 * size);
  painter.drawEllipse(at + QPointF(-60 * size, 12 * size), 60 * size, 30 * size);
  painter.drawEllipse(at + QPointF(70 * size, 10 * size), 70 * size, 32 * size);
}

void paintClouds(QPainter& painter, double t) {
  const double span = kWorld + 400;
  // Positions run over a span 400 wider than the world, less 200, so each cloud enters wholly off
  // the left edge and leaves wholly off the right; the second cloud moves at 0.6 of the speed.
  paintCloud(painter, QPointF(std::fmod(200 + t * span, span) - 200, 300), 1.3);
  paintCloud(painter, QPointF(std::fmod(1100 + t * span * 0.6, span) - 200, 470), 0.9);
}

void paintHills(QPainter& painter) {
  QPainterPath far;
  far.moveTo(0, 1000);
  far.cubicTo(300, 780, 620, 820, 900, 930);
  far.cubicTo(1150, 830, 1400, 800, kWorld, 900);
  far.lineTo(kWorld, kWorld);
  far.lineTo(0, kWorld);
  painter.setBrush(QColor(0x5C, 0xA8, 0x4E));
  painter.drawPath(far);
  QPainterPath near;
  near.moveTo(0, 1120);
  near.cubicTo(400, 1000, 900, 1060, kWorld, 1010);
  near.lineTo(kWorld, kWorld);
  near.lineTo(0, kWorld);
  painter.setBrush(QColor(0x2E, 0x7D, 0x32));
  painter.drawPath(near);
}

void paintHouse(QPainter& painter) {
  painter.setBrush(QColor(0xF4, 0xE9, 0xD8));
  painter.drawRect(QRectF(700, 900, 260, 170));
  QPainterPath roof;
  roof.moveTo(670, 905);
  roof.lineTo(830, 790);
  roof.lineTo(990, 905);
  roof.closeSubpath();
  painter.setBrush(QColor(0xC6, 0x3B, 0x2F));
  painter.drawPath(roof);
  painter.setBrush(QColor(0x3B, 0x5B, 0x8C));
  painter.drawRect(QRectF(740, 940, 56, 50));
  painter.drawRect(QRectF(870, 940, 56, 50));
  painter.setBrush(QColor(0x7A, 0x4A, 0x2A));
  painter.drawRect(QRectF(810, 985, 48, 85));
}

void paintWindmill(QPainter& painter, double t) {
  const QPointF hub(400, 700);
  painter.setBrush(QColor(0xEE, 0xEE, 0xEE));
  QPainterPath tower;
  tower.moveTo(hub + QPointF(-18, 0));
  tower.lineTo(hub + QPointF(18, 0));
  tower.lineTo(hub + QPointF(42, 380));
  tower.lineTo(hub + QPointF(-42, 380));
  tower.closeSubpath();
  painter.drawPath(tower);
  painter.save();
  painter.translate(hub);
  // One turn of the blades every four seconds, from the 4,000 ms phase.
  painter.rotate(360 * t);
  painter.setBrush(QColor(0xF7, 0x8C, 0x1F));
  for (int blade = 0; blade < 3; ++blade) {
    painter.drawRoundedRect(QRectF(-14, -250, 28, 240), 12, 12);
    // Each blade is drawn upward from the hub, then the painter turns a third of a circle for the
    // next one.
    painter.rotate(120);
  }
  painter.restore();
  painter.setBrush(QColor(0x55, 0x55, 0x55));
  painter.drawEllipse(hub, 20, 20);
}

// Centred a little below the middle, where the preview shows it however it
// is cropped and the shutter does not cover it.
void paintLabel(QPainter& painter, QSize size, const QString& label) {
  QFont font;
  // A 640 by 480 frame gets 12 pixels; small frames keep at least 11.
  font.setPixelSize(std::max(11, std::min(size.width(), size.height()) / 40));
  font.setWeight(QFont::DemiBold);
  painter.setFont(font);
  const QRect box(0, 0, size.width(), size.height() * 78 / 100);
  painter.setPen(QColor(0, 0, 0, 150));
  // A dark copy one pixel down and to the right reads as a shadow behind the white text.
  painter.drawText(box.translated(1, 1), Qt::AlignHCenter | Qt::AlignBottom, label);
  painter.setPen(Qt::white);
  painter.drawText(box, Qt::AlignHCenter | Qt::AlignBottom, label);
}

}  // namespace

QImage frame(QSize size, const View& view) {
  // An empty size gives a null image rather than a painting.
  if (size.isEmpty()) {
    return {};
  }
  QImage image(size, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // The part of the world in view: as wide or as tall as the world, in the
  // frame's shape, shrunk by the zoom around the centre.
  const double zoom = std::max(1.0, view.zoom);
  const double aspect = static_cast<double>(size.width()) / size.height();
  // A 400 by 300 frame at zoom 2 shows 800 world units across (scale 0.5); a 300 by 400 frame at
  // zoom 1 shows 1200 across and the whole 1600 height.
  const double width = (aspect >= 1 ? kWorld : kWorld * aspect) / zoom;
  const double scale = size.width() / width;
  painter.save();
  painter.translate(size.width() / 2.0, size.height() / 2.0);
  // A negative x scale about the frame's centre mirrors the scene for a front camera.
  painter.scale(view.mirrored ? -scale : scale, scale);
  painter.translate(-kWorld / 2, -kWorld / 2);
  paintSky(painter, phase(view.milliseconds, 60'000));
  paintClouds(painter, phase(view.milliseconds, 45'000));
  paintHills(painter);
  paintHouse(painter);
  paintWindmill(painter, phase(view.milliseconds, 4'000));
  painter.restore();
  if (!view.label.isEmpty()) {
    paintLabel(painter, size, view.label);
  }
  return image;
}

}  // namespace camera::stand_in_scene
