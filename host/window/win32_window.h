// The base class of the host's top-level window: it owns the Qt widget that is
// the window, routes every event of it through HandleMessage, keeps a child
// content filling the window, and can end the program when it is destroyed.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

class QEvent;
class QWidget;
class QWindow;

namespace detail {
class TopLevelWidget;
}

class Win32Window {
 public:
  Win32Window();
  virtual ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Creates the window hidden. Origin and size are in 96-DPI units, which are
  // Qt's device-independent pixels: Qt applies the screen's scale itself, also
  // when the window moves to a screen of another density. Where they do not
  // fit the area the nearest screen offers, the window is made smaller and
  // moved inside it; once the window manager's frame is known, the frame is
  // fitted too.
  bool Create(const QString& title, QPoint origin, QSize size);
  void Show();
  // OnDestroy, then the window goes; with quit-on-close set, the program's
  // event loop is told to end.
  void Destroy();
  // Makes `content` fill the window; the window takes ownership of it.
  void SetChildContent(QWindow* content);
  QWidget* GetHandle() const;
  void SetQuitOnClose(bool quitOnClose);
  QRect GetClientArea() const;

 protected:
  // Every event of the window arrives here; the result is the event's result
  // as QObject::event gives it.
  virtual bool HandleMessage(QEvent* event);
  virtual bool OnCreate();
  virtual void OnDestroy();
  // What the window does with an event that no handler took.
  bool DefaultProcessing(QEvent* event);

 private:
  friend class detail::TopLevelWidget;

  // Hands the keyboard to the content when the window itself has it.
  void ActivateChildContent();
  // The page colour as the windows' own background until the content draws.
  void PaintBackgroundOnMap();
  // Fits the frame into the screen's area the first time its size is known.
  void FitFrameOnceKnown();

  bool quitOnClose = false;
  bool frameFitPending = false;
  bool destroying = false;
  QPointer<detail::TopLevelWidget> windowHandle;
  QPointer<QWidget> childContent;
  QPointer<QWindow> childWindow;
};

// `wanted` made no larger than `area` and moved inside it, or unchanged where
// it fits (or where there is no area).
QRect FitIntoArea(const QRect& wanted, const QRect& area);
// The available area (without panels) of the screen that holds `point`, or
// of the nearest one; empty without screens.
QRect AvailableAreaNear(QPoint point);

// The window manager draws the frame in the desktop's theme, and Qt 6.4 reports
// no colour scheme for us to follow: the title bar is left as the system draws
// it.
void ApplyWindowTheme(QWidget* window);
