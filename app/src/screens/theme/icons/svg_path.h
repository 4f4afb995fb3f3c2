// Path data in the SVG syntax (M, L, H, V, C, S, Q, T, A, Z, absolute and
// relative) as a QPainterPath: the icons keep the outline set's path data as
// it is published.
#pragma once

#include <QPainterPath>
#include <QStringView>

namespace svg_path {

// Stops at the first malformed command and returns what was read up to it.
QPainterPath parse(QStringView data);

}  // namespace svg_path
