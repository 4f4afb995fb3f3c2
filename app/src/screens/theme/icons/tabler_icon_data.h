// The painted icon set: 38 stroke icons in a 24 x 24 view box, drawn from
// fixed primitives. In QML the values are the constants of the singleton
// TablerIconData (TablerIconData.radar, ...), and a TablerIcon paints one.
#pragma once

#include <QColor>
#include <QList>
#include <QObject>

class QPainter;
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

enum class TablerIconData : int {
  activityHeartbeat, adjustmentsHorizontal, aperture, archive, arrowDownLeft, arrowLeft, arrowUpRight, bolt,
  camera, chevronDown, chevronRight, deviceDesktop, deviceTablet, eye, externalLink, file, fileText, fileZip,
  folder, folderOpen, history, infoCircle, photo, radar, refresh, send, settings, shieldCheck, transfer, x,
  check, clipboard, copy, playerPause, playerPlay, search, trash, wifi,
};

namespace tabler_icons {

inline constexpr int count = 38;
inline constexpr double viewBox = 24.0;
inline constexpr double strokeWidth = 1.7;

// The drawing an index selects: any value outside the set is wifi.
TablerIconData fromIndex(int index);
// "activityHeartbeat", ...
QString name(TablerIconData icon);
// "TablerIconData.radar": the value's text form.
QString textForm(TablerIconData icon);
// A dot: a circle so small that a stroked outline would leave a hole in its
// middle; it is painted as the disc the pen would cover.
struct Dot {
  QPointF centre;
  double radius;
};

// What an icon draws, in view-box units: the lines the pen runs along
// (never filled) and its dots.
struct Drawing {
  QPainterPath lines;
  QList<Dot> dots;
};

const Drawing& drawing(TablerIconData icon);
// Paints the drawing in `size` with the icon's pen.
void paint(QPainter& painter, TablerIconData icon, QSizeF size, const QColor& color);

}  // namespace tabler_icons

// The values for QML, by name.
class TablerIconValues : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(TablerIconData)
  QML_SINGLETON
  Q_PROPERTY(int activityHeartbeat MEMBER activityHeartbeat CONSTANT)
  Q_PROPERTY(int adjustmentsHorizontal MEMBER adjustmentsHorizontal CONSTANT)
  Q_PROPERTY(int aperture MEMBER aperture CONSTANT)
  Q_PROPERTY(int archive MEMBER archive CONSTANT)
  Q_PROPERTY(int arrowDownLeft MEMBER arrowDownLeft CONSTANT)
  Q_PROPERTY(int arrowLeft MEMBER arrowLeft CONSTANT)
  Q_PROPERTY(int arrowUpRight MEMBER arrowUpRight CONSTANT)
  Q_PROPERTY(int bolt MEMBER bolt CONSTANT)
  Q_PROPERTY(int camera MEMBER camera CONSTANT)
  Q_PROPERTY(int chevronDown MEMBER chevronDown CONSTANT)
  Q_PROPERTY(int chevronRight MEMBER chevronRight CONSTANT)
  Q_PROPERTY(int deviceDesktop MEMBER deviceDesktop CONSTANT)
  Q_PROPERTY(int deviceTablet MEMBER deviceTablet CONSTANT)
  Q_PROPERTY(int eye MEMBER eye CONSTANT)
  Q_PROPERTY(int externalLink MEMBER externalLink CONSTANT)
  Q_PROPERTY(int file MEMBER file CONSTANT)
  Q_PROPERTY(int fileText MEMBER fileText CONSTANT)
  Q_PROPERTY(int fileZip MEMBER fileZip CONSTANT)
  Q_PROPERTY(int folder MEMBER folder CONSTANT)
  Q_PROPERTY(int folderOpen MEMBER folderOpen CONSTANT)
  Q_PROPERTY(int history MEMBER history CONSTANT)
  Q_PROPERTY(int infoCircle MEMBER infoCircle CONSTANT)
  Q_PROPERTY(int photo MEMBER photo CONSTANT)
  Q_PROPERTY(int radar MEMBER radar CONSTANT)
  Q_PROPERTY(int refresh MEMBER refresh CONSTANT)
  Q_PROPERTY(int send MEMBER send CONSTANT)
  Q_PROPERTY(int settings MEMBER settings CONSTANT)
  Q_PROPERTY(int shieldCheck MEMBER shieldCheck CONSTANT)
  Q_PROPERTY(int transfer MEMBER transfer CONSTANT)
  Q_PROPERTY(int x MEMBER x CONSTANT)
  Q_PROPERTY(int check MEMBER check CONSTANT)
  Q_PROPERTY(int clipboard MEMBER clipboard CONSTANT)
  Q_PROPERTY(int copy MEMBER copy CONSTANT)
  Q_PROPERTY(int playerPause MEMBER playerPause CONSTANT)
  Q_PROPERTY(int playerPlay MEMBER playerPlay CONSTANT)
  Q_PROPERTY(int search MEMBER search CONSTANT)
  Q_PROPERTY(int trash MEMBER trash CONSTANT)
  Q_PROPERTY(int wifi MEMBER wifi CONSTANT)
  Q_PROPERTY(int count MEMBER count CONSTANT)

 public:
  using QObject::QObject;
  // "TablerIconData.radar"
  Q_INVOKABLE QString textForm(int icon) const;
  Q_INVOKABLE QString name(int icon) const;

 private:
  int activityHeartbeat = 0, adjustmentsHorizontal = 1, aperture = 2, archive = 3, arrowDownLeft = 4, arrowLeft = 5,
      arrowUpRight = 6, bolt = 7, camera = 8, chevronDown = 9, chevronRight = 10, deviceDesktop = 11,
      deviceTablet = 12, eye = 13, externalLink = 14, file = 15, fileText = 16, fileZip = 17, folder = 18,
      folderOpen = 19, history = 20, infoCircle = 21, photo = 22, radar = 23, refresh = 24, send = 25,
      settings = 26, shieldCheck = 27, transfer = 28, x = 29, check = 30, clipboard = 31, copy = 32,
      playerPause = 33, playerPlay = 34, search = 35, trash = 36, wifi = 37, count = tabler_icons::count;
};
