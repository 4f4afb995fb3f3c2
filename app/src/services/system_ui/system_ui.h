// A phone's system bars and its haptic feedback, as the camera page asks for
// them. A desktop has neither: this edition's layer records each request, so
// that a test can read what was asked, and does nothing else.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

namespace system_ui {

enum class Mode {
  // The bars shown, the page drawn behind them.
  edgeToEdge,
  // Full screen: the bars hidden until the user swipes them in.
  fullScreen,
};

// The brightness of the icons on a bar.
enum class Icons { light, dark };

struct BarStyle {
  QColor navigationBar;
  Icons navigationIcons = Icons::dark;
  QColor statusBar;
  Icons statusIcons = Icons::dark;
};

class SystemUi {
 public:
  void setMode(Mode mode);
  void setBarStyle(const BarStyle& style);
  void hapticTapMedium();

  // In order: "mode edge to edge" or "mode full screen"; "style
  // navigation #AARRGGBB light|dark, status #AARRGGBB light|dark"; "haptic medium".
  const QStringList& requests() const { return _requests; }
  void clearRequests() { _requests.clear(); }

 private:
  QStringList _requests;
};

}  // namespace system_ui
