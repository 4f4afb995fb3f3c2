// The desktop status window: a small always-on-top popup next to the
// notification-area icon, painted by hand from the desktop status, with the
// buttons Open and Quit. It hides itself as soon as it loses activation.
#pragma once

#include <functional>

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

#include "shell/desktop_status.h"

class QPainter;
class QPushButton;

namespace shell {

inline constexpr int kStatusWindowWidth = 320;
inline constexpr int kBaseDpi = 96;

// A length of `dips` device-independent pixels at `dpi`, rounded half away
// from zero.
int ScaleDips(int dips, int dpi);

// In device-independent pixels: header, the active section when there is an
// active transfer, the recent rows or the empty note, and the bottom band.
int StatusWindowHeight(const DesktopStatus& status);

// Paints the whole window into `pixels` (device pixels) at `dpi`.
void PaintStatusWindow(QPainter& painter, const DesktopStatus& status, int dpi, QSize pixels);

// The window's top-left corner: right-aligned with the icon and kept inside
// the work area; above the icon, `gap` away, unless that leaves the work area
// at the top, then below it. Rectangles and size in one unit.
QPoint StatusWindowOrigin(const QRect& icon, const QRect& work, QSize size, int gap);

class StatusWindow : public QWidget {
 public:
  // `open` and `quit` run for the buttons, after the window hid itself for Quit.
  StatusWindow(std::function<void()> open, std::function<void()> quit);

  void SetStatus(const DesktopStatus& status);
  const DesktopStatus& status() const { return status_; }
  // Sizes the window to its content, places it next to `icon` (screen
  // coordinates; an empty rectangle means the cursor) inside the nearest
  // screen's work area, shows it and asks for activation.
  void Place(const QRect& icon);

  QPushButton* openButton() const { return openButton_; }
  QPushButton* quitButton() const { return quitButton_; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void LayOutButtons();

  DesktopStatus status_;
  QPushButton* openButton_;
  QPushButton* quitButton_;
  std::function<void()> open_;
  std::function<void()> quit_;
};

}  // namespace shell
