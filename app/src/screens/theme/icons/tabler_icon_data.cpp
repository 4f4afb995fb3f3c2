// The primitives of each icon. Where the outline set's own path data is used
// it is copied as published (see LICENSE-tabler-icons.txt beside this file);
// the rest are straight lines, circles, rounded rectangles and one open arc.
#include "screens/theme/icons/tabler_icon_data.h"

#include <array>
#include <initializer_list>
#include <numbers>

#include <QPainter>
#include <QPen>

#include "screens/theme/icons/svg_path.h"

namespace tabler_icons {
namespace {

using Points = std::initializer_list<QPointF>;

// One icon's drawing, built from its primitives.
class Builder {
 public:
  // Adds only what svg_path::parse read before the first malformed command.
  Builder& svg(const char* data) {
    _path.addPath(svg_path::parse(QString::fromLatin1(data)));
    return *this;
  }
  // Each line is its own subpath, so lines never join, and each end takes the round cap set in
  // paint.
  Builder& line(double x1, double y1, double x2, double y2) {
    _path.moveTo(x1, y1);
    _path.lineTo(x2, y2);
    return *this;
  }
  // `closed` joins the last point back to the first, as bolt and playerPlay do.
  Builder& polyline(Points points, bool closed = false) {
    bool first = true;
    for (const QPointF& p : points) {
      if (first) _path.moveTo(p);
      else _path.lineTo(p);
      first = false;
    }
    if (closed) _path.closeSubpath();
    return *this;
  }
  // A radius of 0.25 to 0.4 is a dot.
  Builder& circle(double cx, double cy, double r) {
    // A circle smaller than half the pen width is kept apart as a dot, to be filled in paint
    // rather than stroked.
    if (r < strokeWidth / 2) {
      _dots.append({QPointF(cx, cy), r});
    } else {
      _path.addEllipse(QPointF(cx, cy), r, r);
    }
    return *this;
  }
  // Takes two opposite corners, not a width and height. The corner radius is in the same units as
  // the corners.
  Builder& roundedRect(double x1, double y1, double x2, double y2, double r) {
    _path.addRoundedRect(QRectF(QPointF(x1, y1), QPointF(x2, y2)), r, r);
    return *this;
  }
  // An open arc of the oval; angles in radians, clockwise from three o'clock.
  Builder& arc(double x1, double y1, double x2, double y2, double start, double sweep) {
    const QRectF oval(QPointF(x1, y1), QPointF(x2, y2));
    const double degrees = 180.0 / std::numbers::pi;  // Qt turns counter-clockwise
    // arcMoveTo starts a new subpath at the arc's first point, so no line joins it to the previous
    // primitive. In history, the arc starts about 164° counter-clockwise from three o'clock and
    // runs about 329° clockwise.
    _path.arcMoveTo(oval, -start * degrees);
    _path.arcTo(oval, -start * degrees, -sweep * degrees);
    return *this;
  }
  // A straight run into a quadratic curve. wifi passes from equal to line, so its arcs are bare
  // curves.
  Builder& quadratic(QPointF from, QPointF line, QPointF control, QPointF to) {
    _path.moveTo(from);
    _path.lineTo(line);
    _path.quadTo(control, to);
    return *this;
  }
  // Returns the stroked outline and the filled dots, which paint draws separately.
  Drawing path() const { return {_path, _dots}; }

 private:
  QPainterPath _path;
  QList<Dot> _dots;
};

constexpr const char* kPage = "M17 21h-10a2 2 0 0 1 -2 -2v-14a2 2 0 0 1 2 -2h7l5 5v11a2 2 0 0 1 -2 2";
constexpr const char* kPageFold = "M14 3v4a1 1 0 0 0 1 1h4";

// Shared by the file and fileText cases, so both values paint identically.
Drawing fileTextDrawing() {
  return Builder().svg(kPageFold).svg(kPage).svg("M9 9l1 0").svg("M9 13l6 0").svg("M9 17l6 0").path();
}

// Any value without its own case falls to default and draws wifi.
Drawing build(TablerIconData icon) {
  using I = TablerIconData;
  switch (icon) {
    case I::activityHeartbeat:
      return Builder().polyline({{3, 12}, {6, 12}, {9, 3}, {15, 21}, {18, 12}, {21, 12}}).path();
    case I::adjustmentsHorizontal:
      // Each slider line is split around its knob so the stroke never crosses it. The knob at x 14
      // with radius 2 leaves lines from 4 to 12 and from 16 to 20.
      return Builder()
          .circle(14, 6, 2).circle(8, 12, 2).circle(17, 18, 2)
          .line(4, 6, 12, 6).line(16, 6, 20, 6).line(4, 12, 6, 12).line(10, 12, 20, 12)
          .line(4, 18, 15, 18).line(19, 18, 20, 18)
          .path();
    case I::aperture:
      return Builder()
          .circle(12, 12, 9)
          .svg("M3.6 15h10.55").svg("M6.551 4.938l3.26 10.034").svg("M17.032 4.636l-8.535 6.201")
          .svg("M20.559 14.51l-8.535 -6.201").svg("M12.257 20.916l3.261 -10.034")
          .path();
    case I::archive:
      return Builder().roundedRect(4, 7, 20, 21, 2).roundedRect(3, 3, 21, 8, 1).line(10, 12, 14, 12).path();
    case I::arrowDownLeft:
      return Builder().line(17, 7, 7, 17).polyline({{16, 17}, {7, 17}, {7, 8}}).path();
    case I::arrowLeft:
      return Builder().line(5, 12, 19, 12).line(5, 12, 11, 18).line(5, 12, 11, 6).path();
    case I::arrowUpRight:
      return Builder().line(17, 7, 7, 17).polyline({{8, 7}, {17, 7}, {17, 16}}).path();
    case I::bolt:
      return Builder().polyline({{13, 3}, {13, 10}, {19, 10}, {11, 21}, {11, 14}, {5, 14}}, true).path();
    case I::camera:
      return Builder()
          .svg("M5 7h1a2 2 0 0 0 2 -2a1 1 0 0 1 1 -1h6a1 1 0 0 1 1 1a2 2 0 0 0 2 2h1a2 2 0 0 1 2 2v9a2 2 0 0 1 -2 "
               "2h-14a2 2 0 0 1 -2 -2v-9a2 2 0 0 1 2 -2")
          .circle(12, 13, 3)
          .path();
    case I::chevronDown:
      return Builder().polyline({{6, 9}, {12, 15}, {18, 9}}).path();
    case I::chevronRight:
      return Builder().polyline({{9, 6}, {15, 12}, {9, 18}}).path();
    case I::deviceDesktop:
      return Builder().roundedRect(3, 4, 21, 16, 1).line(7, 20, 17, 20).line(9, 16, 9, 20).line(15, 16, 15, 20).path();
    case I::deviceTablet:
      return Builder().roundedRect(5, 2, 19, 22, 2).circle(12, 18, 0.25).path();
    case I::eye:
      return Builder()
          .circle(12, 12, 2)
          .svg("M21 12c-2.4 4 -5.4 6 -9 6c-3.6 0 -6.6 -2 -9 -6c2.4 -4 5.4 -6 9 -6c3.6 0 6.6 2 9 6")
          .path();
    case I::externalLink:
      return Builder().svg("M12 6h-6a2 2 0 0 0 -2 2v10a2 2 0 0 0 2 2h10a2 2 0 0 0 2 -2v-6").svg("M11 13l9 -9")
          .svg("M15 4h5v5").path();
    case I::file:
    case I::fileText:
      return fileTextDrawing();
    case I::fileZip:
      return Builder()
          .svg("M6 20.735a2 2 0 0 1 -1 -1.735v-14a2 2 0 0 1 2 -2h7l5 5v11a2 2 0 0 1 -2 2h-1")
          .svg("M11 17a2 2 0 0 1 2 2v2a1 1 0 0 1 -1 1h-2a1 1 0 0 1 -1 -1v-2a2 2 0 0 1 2 -2")
          .circle(11, 5, 0.25).circle(13, 7, 0.25).circle(11, 9, 0.25).circle(13, 11, 0.25)
          .circle(11, 13, 0.25).circle(13, 15, 0.25)
          .path();
    case I::folder:
      return Builder().svg("M5 4h4l3 3h7a2 2 0 0 1 2 2v8a2 2 0 0 1 -2 2h-14a2 2 0 0 1 -2 -2v-11a2 2 0 0 1 2 -2").path();
    case I::folderOpen:
      return Builder()
          .svg("M5 19l2.757 -7.351a1 1 0 0 1 .936 -.649h12.307a1 1 0 0 1 .986 1.164l-.996 5.211a2 2 0 0 1 -1.964 "
               "1.625h-14.026a2 2 0 0 1 -2 -2v-11a2 2 0 0 1 2 -2h4l3 3h7a2 2 0 0 1 2 2v2")
          .path();
    case I::history:
      return Builder()
          .arc(3, 3, 21, 21, -2.86, 5.75)
          .polyline({{3, 4}, {3, 9}, {8, 9}})
          .line(12, 8, 12, 12).line(12, 12, 14, 14)
          .path();
    case I::infoCircle:
      // The line from 12 to 12.01 is almost zero length, so its round caps make it show as a dot.
      return Builder().circle(12, 12, 9).line(12, 8, 12.01, 8).polyline({{11, 12}, {12, 12}, {12, 16}, {13, 16}}).path();
    case I::photo:
      return Builder()
          .svg("M15 8h.01")
          .svg("M3 6a3 3 0 0 1 3 -3h12a3 3 0 0 1 3 3v12a3 3 0 0 1 -3 3h-12a3 3 0 0 1 -3 -3v-12")
          .svg("M3 16l5 -5c.928 -.893 2.072 -.893 3 0l5 5")
          .svg("M14 14l1 -1c.928 -.893 2.072 -.893 3 0l3 3")
          .path();
    case I::radar:
      return Builder()
          .svg("M21 12h-8a1 1 0 1 0 -1 1v8a9 9 0 0 0 9 -9")
          .svg("M16 9a5 5 0 1 0 -7 7")
          .svg("M20.486 9a9 9 0 1 0 -11.482 11.495")
          .path();
    case I::refresh:
      return Builder().svg("M20 11a8.1 8.1 0 0 0 -15.5 -2m-.5 -4v4h4").svg("M4 13a8.1 8.1 0 0 0 15.5 2m.5 4v-4h-4").path();
    case I::send:
      return Builder()
          .svg("M10 14l11 -11")
          .svg("M21 3l-6.5 18a.55 .55 0 0 1 -1 0l-3.5 -7l-7 -3.5a.55 .55 0 0 1 0 -1l18 -6.5")
          .path();
    case I::settings:
      return Builder()
          .svg("M10.325 4.317c.426 -1.756 2.924 -1.756 3.35 0a1.724 1.724 0 0 0 2.573 1.066c1.543 -.94 3.31 .826 "
               "2.37 2.37a1.724 1.724 0 0 0 1.065 2.572c1.756 .426 1.756 2.924 0 3.35a1.724 1.724 0 0 0 -1.066 "
               "2.573c.94 1.543 -.826 3.31 -2.37 2.37a1.724 1.724 0 0 0 -2.572 1.065c-.426 1.756 -2.924 1.756 "
               "-3.35 0a1.724 1.724 0 0 0 -2.573 -1.066c-1.543 .94 -3.31 -.826 -2.37 -2.37a1.724 1.724 0 0 0 "
               "-1.065 -2.572c-1.756 -.426 -1.756 -2.924 0 -3.35a1.724 1.724 0 0 0 1.066 -2.573c-.94 -1.543 .826 "
               "-3.31 2.37 -2.37c1 .608 2.296 .07 2.572 -1.065")
          .circle(12, 12, 3)
          .path();
    case I::shieldCheck:
      return Builder()
          .svg("M11.46 20.846a12 12 0 0 1 -7.96 -14.846a12 12 0 0 0 8.5 -3a12 12 0 0 0 8.5 3a12 12 0 0 1 -.09 7.06")
          .svg("M15 19l2 2l4 -4")
          .path();
    case I::transfer:
      // Each arrow is a head polyline plus a tail. The first tail starts at (3, 7), runs straight
      // to (15, 7), then bends through control (19, 7) down to (19, 11).
      return Builder()
          .polyline({{7, 3}, {3, 7}, {7, 11}})
          .quadratic({3, 7}, {15, 7}, {19, 7}, {19, 11})
          .polyline({{17, 13}, {21, 17}, {17, 21}})
          .quadratic({21, 17}, {9, 17}, {5, 17}, {5, 13})
          .path();
    case I::x:
      return Builder().line(6, 6, 18, 18).line(18, 6, 6, 18).path();
    case I::check:
      return Builder().polyline({{5, 12}, {10, 17}, {20, 7}}).path();
    case I::clipboard:
      return Builder().roundedRect(5, 5, 19, 21, 2).roundedRect(9, 3, 15, 7, 1).path();
    case I::copy:
      return Builder()
          .svg("M7 9.667a2.667 2.667 0 0 1 2.667 -2.667h8.666a2.667 2.667 0 0 1 2.667 2.667v8.666a2.667 2.667 0 0 1 "
               "-2.667 2.667h-8.666a2.667 2.667 0 0 1 -2.667 -2.667l0 -8.666")
          .svg("M4.012 16.737a2.005 2.005 0 0 1 -1.012 -1.737v-10c0 -1.1 .9 -2 2 -2h10c.75 0 1.158 .385 1.5 1")
          .path();
    case I::playerPause:
      return Builder().roundedRect(6, 5, 10, 19, 1).roundedRect(14, 5, 18, 19, 1).path();
    case I::playerPlay:
      return Builder().polyline({{7, 4}, {20, 12}, {7, 20}}, true).path();
    case I::search:
      return Builder().circle(11, 11, 7).line(16, 16, 21, 21).path();
    case I::trash:
      return Builder()
          .line(4, 7, 20, 7).line(10, 11, 10, 17).line(14, 11, 14, 17)
          .svg("M5 7l1 12a2 2 0 0 0 2 2h8a2 2 0 0 0 2 -2l1 -12")
          .svg("M9 7v-3a1 1 0 0 1 1 -1h4a1 1 0 0 1 1 1v3")
          .path();
    case I::wifi:
    default:
      // Three quadratics of growing size sit over the dot at (12, 18). Each begins with a
      // zero-length line because its from and line points coincide.
      return Builder()
          .circle(12, 18, 0.4)
          .quadratic({9.172, 15.172}, {9.172, 15.172}, {12, 12.344}, {14.828, 15.172})
          .quadratic({6.343, 12.343}, {6.343, 12.343}, {12, 6.686}, {17.657, 12.343})
          .quadratic({3.515, 9.515}, {3.515, 9.515}, {12, 1.03}, {20.485, 9.515})
          .path();
  }
}

// name reads entry i for value i, so this list follows TablerIconData's order with one entry per
// value. textForm prefixes the entry with the enum's name.
constexpr std::array<const char*, count> kNames = {
    "activityHeartbeat", "adjustmentsHorizontal", "aperture", "archive", "arrowDownLeft", "arrowLeft",
    "arrowUpRight", "bolt", "camera", "chevronDown", "chevronRight", "deviceDesktop", "deviceTablet", "eye",
    "externalLink", "file", "fileText", "fileZip", "folder", "folderOpen", "history", "infoCircle", "photo",
    "radar", "refresh", "send", "settings", "shieldCheck", "transfer", "x", "check", "clipboard", "copy",
    "playerPause", "playerPlay", "search", "trash", "wifi"};

}  // namespace

TablerIconData fromIndex(int index) {
  // Any int outside 0..count-1, such as -1 or count, gives wifi, so every caller gets a drawable
  // value.
  return index >= 0 && index < count ? static_cast<TablerIconData>(index) : TablerIconData::wifi;
}

// Indexes by the enum's value, so the icon must lie within the set. Callers in this file pass it
// through fromIndex first.
QString name(TablerIconData icon) { return QString::fromLatin1(kNames[static_cast<int>(icon)]); }

QString textForm(TablerIconData icon) { return QStringLiteral("TablerIconData.") + name(icon); }

const Drawing& drawing(TablerIconData icon) {
  // Every drawing is built once, on the first call, and kept for the program's life, so the
  // returned reference stays valid. C++ makes this function-local static's initialisation
  // thread-safe.
  static const std::array<Drawing, count> drawings = [] {
    std::array<Drawing, count> all;
    for (int i = 0; i < count; ++i) all[i] = build(static_cast<TablerIconData>(i));
    return all;
  }();
  // The enum's value must be in 0..count-1 to index the array.
  return drawings[static_cast<int>(icon)];
}

void paint(QPainter& painter, TablerIconData icon, QSizeF size, const QColor& color) {
  const Drawing& shape = drawing(icon);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // Maps viewBox units to the item's size on each axis separately, so a non-square size stretches
  // the icon.
  painter.scale(size.width() / viewBox, size.height() / viewBox);
  // Round caps and joins give line ends and corners their rounded look, and make near-zero-length
  // lines show as dots.
  painter.setPen(QPen(color, strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  // Lines are stroked with no fill, so closed shapes such as bolt stay outlines.
  painter.drawPath(shape.lines);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  for (const Dot& dot : shape.dots) {
    // Half the pen width is added so a dot matches the thickness of the stroked lines.
    const double r = dot.radius + strokeWidth / 2;
    painter.drawEllipse(dot.centre, r, r);
  }
  // Undoes the scale, pen and brush, leaving the caller's painter as it was.
  painter.restore();
}

}  // namespace tabler_icons

// QML-facing forms: any int goes through fromIndex, so out-of-range values read as wifi.
QString TablerIconValues::textForm(int icon) const { return tabler_icons::textForm(tabler_icons::fromIndex(icon)); }
QString TablerIconValues::name(int icon) const { return tabler_icons::name(tabler_icons::fromIndex(icon)); }
