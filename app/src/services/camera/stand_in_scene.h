// The stand-in camera's view: a small landscape that moves (a turning
// windmill, drifting clouds, a sun that climbs), drawn at any size. The
// scene is a square world; a frame shows the part of it that its shape and
// the zoom leave in view, around the centre, so the preview and a still of
// the same moment show the same picture.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace camera::stand_in_scene {

struct View {
  qint64 milliseconds = 0;
  double zoom = 1.0;
  // A front camera's view, mirrored as a selfie preview is.
  bool mirrored = false;
  // Written in a corner, so that nobody takes the picture for a camera's.
  QString label;
};

QImage frame(QSize size, const View& view);

}  // namespace camera::stand_in_scene
