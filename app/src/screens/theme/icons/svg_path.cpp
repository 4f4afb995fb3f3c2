/*
 * Turns SVG path data into a QPainterPath in one left-to-right pass. Reader is a cursor over the
 * text that yields commands, numbers and arc flags, skipping spaces and commas. parse keeps the
 * current point, the subpath's start and the last control point between commands, so smooth curves
 * and relative coordinates resolve correctly. Arcs are handed to arcTo, which turns them into
 * cubic segments.
 */
#include "screens/theme/icons/svg_path.h"

#include <cmath>
#include <numbers>
#include <optional>

namespace svg_path {
namespace {

class Reader {
 public:
  explicit Reader(QStringView data) : _data(data) {}

  void skipSeparators() {
    while (_at < _data.size() && (_data[_at].isSpace() || _data[_at] == u',')) ++_at;
  }
  bool atEnd() {
    skipSeparators();
    return _at >= _data.size();
  }
  bool nextIsNumber() {
    skipSeparators();
    if (_at >= _data.size()) return false;
    const QChar c = _data[_at];
    return c.isDigit() || c == u'-' || c == u'+' || c == u'.';
  }
  // Callers must check atEnd first, since this takes whatever character is next. parse then stops
  // on any character that is not a known command.
  QChar command() {
    skipSeparators();
    return _data[_at++];
  }
  // A number as SVG writes them: "-.5", "1.5.5" is two numbers, exponents.
  std::optional<double> number() {
    skipSeparators();
    const qsizetype start = _at;
    if (_at < _data.size() && (_data[_at] == u'-' || _data[_at] == u'+')) ++_at;
    bool digits = false;
    // `digits` records whether a digit appears before or after the point. So "-" and "." alone are
    // not numbers, while "5." and ".5" are.
    while (_at < _data.size() && _data[_at].isDigit()) { ++_at; digits = true; }
    if (_at < _data.size() && _data[_at] == u'.') {
      ++_at;
      while (_at < _data.size() && _data[_at].isDigit()) { ++_at; digits = true; }
    }
    if (!digits) return std::nullopt;
    // In "2e" or "2e-" the exponent has no digits, so the cursor goes back to the e and only "2"
    // is read.
    if (_at < _data.size() && (_data[_at] == u'e' || _data[_at] == u'E')) {
      qsizetype mark = _at++;
      if (_at < _data.size() && (_data[_at] == u'-' || _data[_at] == u'+')) ++_at;
      bool exponent = false;
      while (_at < _data.size() && _data[_at].isDigit()) { ++_at; exponent = true; }
      if (!exponent) _at = mark;
    }
    bool ok = false;
    const double value = _data.sliced(start, _at - start).toDouble(&ok);
    return ok ? std::optional(value) : std::nullopt;
  }
  // Arc flags are single digits and may touch what follows ("01").
  std::optional<bool> flag() {
    skipSeparators();
    // Because a flag is a single character, "01" yields false and then true.
    if (_at < _data.size() && (_data[_at] == u'0' || _data[_at] == u'1')) return _data[_at++] == u'1';
    return std::nullopt;
  }

 private:
  QStringView _data;
  qsizetype _at = 0;
};

double angleBetween(QPointF u, QPointF v) {
  // The cross product's sign makes the angle signed: positive when v lies clockwise from u on
  // screen. The clamp keeps acos defined when rounding pushes the cosine past ±1.
  const double sign = u.x() * v.y() - u.y() * v.x() < 0 ? -1.0 : 1.0;
  const double dot = u.x() * v.x() + u.y() * v.y();
  const double lengths = std::hypot(u.x(), u.y()) * std::hypot(v.x(), v.y());
  return sign * std::acos(std::clamp(dot / lengths, -1.0, 1.0));
}

// The elliptical arc from the current point to `to`, in cubic segments of at
// most a quarter turn (the endpoint-to-centre conversion of the SVG rules).
void arcTo(QPainterPath& path, double rx, double ry, double rotationDegrees, bool largeArc, bool sweep, QPointF to) {
  const QPointF from = path.currentPosition();
  // A zero-length arc draws nothing, and a zero radius draws a straight line to `to`.
  if (from == to) return;
  rx = std::abs(rx);
  ry = std::abs(ry);
  if (rx == 0 || ry == 0) {
    path.lineTo(to);
    return;
  }
  const double phi = rotationDegrees * std::numbers::pi / 180.0;
  const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
  const double dx = (from.x() - to.x()) / 2, dy = (from.y() - to.y()) / 2;
  const double x1 = cosPhi * dx + sinPhi * dy, y1 = -sinPhi * dx + cosPhi * dy;
  const double scale = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  // A scale above 1 means the radii are too small to span the chord. Growing them by its square
  // root makes them just reach, so the numerator becomes 0 and the centre falls on the chord's
  // midpoint.
  if (scale > 1) {
    rx *= std::sqrt(scale);
    ry *= std::sqrt(scale);
  }
  const double numerator = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  const double denominator = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  double factor = std::sqrt(std::max(0.0, numerator / denominator));
  // Of the two centres that fit, this picks the one that gives the requested arc size and
  // direction.
  if (largeArc == sweep) factor = -factor;
  const double cx1 = factor * rx * y1 / ry, cy1 = -factor * ry * x1 / rx;
  const double cx = cosPhi * cx1 - sinPhi * cy1 + (from.x() + to.x()) / 2;
  const double cy = sinPhi * cx1 + cosPhi * cy1 + (from.y() + to.y()) / 2;
  const QPointF startVector((x1 - cx1) / rx, (y1 - cy1) / ry);
  const QPointF endVector((-x1 - cx1) / rx, (-y1 - cy1) / ry);
  const double start = angleBetween({1, 0}, startVector);
  double delta = angleBetween(startVector, endVector);
  // Forces the turn into the sweep's direction. Example: from (0, 0) to (2, 0) with radii 1 and no
  // rotation, the centre is (1, 0), start is π and delta is π; with sweep 0, delta becomes -π.
  if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
  if (sweep && delta < 0) delta += 2 * std::numbers::pi;

  // The 1e-9 keeps an exact quarter turn at one segment despite rounding. The half turn above
  // takes 2 segments, with k = 4/3·tan(π/8) ≈ 0.552.
  const int segments = static_cast<int>(std::ceil(std::abs(delta) / (std::numbers::pi / 2) - 1e-9));
  const double step = delta / segments;
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  const auto point = [&](double x, double y) {
    return QPointF(cx + cosPhi * rx * x - sinPhi * ry * y, cy + sinPhi * rx * x + cosPhi * ry * y);
  };
  double angle = start;
  for (int i = 0; i < segments; ++i) {
    const double next = angle + step;
    const double c0 = std::cos(angle), s0 = std::sin(angle), c1 = std::cos(next), s1 = std::sin(next);
    // The last segment ends exactly on `to`, so rounding in the angles cannot leave the path short
    // of the endpoint.
    const QPointF end = i == segments - 1 ? to : point(c1, s1);
    path.cubicTo(point(c0 - k * s0, s0 + k * c0), point(c1 + k * s1, s1 - k * c1), end);
    angle = next;
  }
}

}  // namespace

QPainterPath parse(QStringView data) {
  QPainterPath path;
  Reader reader(data);
  QPointF current, subpathStart, lastControl;
  QChar previous;
  while (!reader.atEnd()) {
    const QChar command = reader.command();
    const bool relative = command.isLower();
    const QChar kind = command.toUpper();
    // In a relative command, every point is measured from the current point as it was before the
    // command, because current changes only after all its points are read.
    const auto origin = [&] { return relative ? current : QPointF(); };
    const auto readPoint = [&]() -> std::optional<QPointF> {
      const auto x = reader.number();
      const auto y = reader.number();
      if (!x || !y) return std::nullopt;
      return origin() + QPointF(*x, *y);
    };
    bool first = true;
    // Repeats while the next token is a number, so "L1 2 3 4" draws two lines. Z runs only once.
    do {
      if (kind == u'Z') {
        path.closeSubpath();
        current = subpathStart;
        break;
      }
      if (kind == u'M' || kind == u'L' || kind == u'T') {
        const auto p = readPoint();
        // Any missing or unreadable number ends parsing and returns the path read so far.
        if (!p) return path;
        // Only the first pair of an M moves; later pairs in the same command draw lines.
        if (kind == u'M' && first) {
          path.moveTo(*p);
          subpathStart = *p;
        } else if (kind == u'T') {
          const bool smooth = previous == u'Q' || previous == u'T';
          // Reflects the previous control point through the current point only after a Q or T.
          // Otherwise the control is the current point, and the curve comes out as a straight
          // line.
          const QPointF control = smooth ? 2 * current - lastControl : current;
          path.quadTo(control, *p);
          lastControl = control;
        } else {
          path.lineTo(*p);
        }
        current = *p;
      } else if (kind == u'H' || kind == u'V') {
        const auto v = reader.number();
        if (!v) return path;
        // H and V change one coordinate and keep the other. For example, at (3, 4), "h2" leads to
        // (5, 4), while "V1" leads to (3, 1).
        if (kind == u'H') current.setX((relative ? current.x() : 0) + *v);
        else current.setY((relative ? current.y() : 0) + *v);
        path.lineTo(current);
      } else if (kind == u'C' || kind == u'S') {
        std::optional<QPointF> c1;
        if (kind == u'C') {
          c1 = readPoint();
        } else {
          const bool smooth = previous == u'C' || previous == u'S';
          c1 = smooth ? 2 * current - lastControl : current;
        }
        const auto c2 = readPoint();
        const auto p = readPoint();
        if (!c1 || !c2 || !p) return path;
        path.cubicTo(*c1, *c2, *p);
        // This second control point is the one a following S reflects.
        lastControl = *c2;
        current = *p;
      } else if (kind == u'Q') {
        const auto c = readPoint();
        const auto p = readPoint();
        if (!c || !p) return path;
        path.quadTo(*c, *p);
        lastControl = *c;
        current = *p;
      } else if (kind == u'A') {
        const auto rx = reader.number();
        const auto ry = reader.number();
        const auto rotation = reader.number();
        const auto large = reader.flag();
        const auto sweep = reader.flag();
        const auto p = readPoint();
        if (!rx || !ry || !rotation || !large || !sweep || !p) return path;
        arcTo(path, *rx, *ry, *rotation, *large, *sweep, *p);
        current = *p;
      } else {
        return path;
      }
      previous = kind == u'M' ? QChar(u'L') : kind;
      first = false;
    } while (reader.nextIsNumber());
    // Z leaves the loop through break before previous is set, so it is set here instead. A smooth
    // curve right after Z then uses the current point as its control.
    if (kind == u'Z') previous = kind;
  }
  return path;
}

}  // namespace svg_path
