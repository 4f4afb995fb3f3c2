#include "window/win32_window.h"

#include <algorithm>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>

namespace {

// The X server connection when the windows are X11 ones (other platforms,
// the offscreen one included, may offer the interface without one).
xcb_connection_t* XcbConnection() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    return nullptr;
  }
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

}  // namespace

namespace detail {

// The window itself: hands each of its events to its owner.
class TopLevelWidget : public QWidget {
 public:
  explicit TopLevelWidget(Win32Window* owner) : owner(owner) {}

  bool event(QEvent* event) override {
    if (owner == nullptr) {
      return QWidget::event(event);
    }
    ++eventDepth;
    const bool result = owner->HandleMessage(event);
    --eventDepth;
    return result;
  }

  bool DefaultEvent(QEvent* event) { return QWidget::event(event); }

  Win32Window* owner;
  int eventDepth = 0;
};

}  // namespace detail

Win32Window::Win32Window() = default;

Win32Window::~Win32Window() {
  // Virtual calls reach only this class here: the base OnDestroy is empty.
  Destroy();
}

bool Win32Window::Create(const QString& title, QPoint origin, QSize size) {
  Destroy();
  auto* window = new detail::TopLevelWidget(this);
  window->setWindowTitle(title);
  // The position is the frame's, which the window manager adds once the
  // window is shown; until then the window itself has to fit.
  const QRect placed = FitIntoArea(QRect(origin, size), AvailableAreaNear(origin));
  window->move(placed.topLeft());
  window->resize(placed.size());
  frameFitPending = true;
  windowHandle = window;
  ApplyWindowTheme(window);
  return OnCreate();
}

void Win32Window::Show() {
  if (windowHandle) {
    PaintBackgroundOnMap();
    windowHandle->show();
  }
}

// Between the window's mapping and the content's first frame, the X server
// shows what the windows have as their background: none, so black under a
// compositor. The page colour stands there instead, the colour the first
// frame begins with at its edges.
void Win32Window::PaintBackgroundOnMap() {
  xcb_connection_t* connection = XcbConnection();
  if (connection == nullptr) {
    return;
  }
  constexpr quint32 kCanvas = 0xF8FAFD;
  std::vector<WId> windows = {windowHandle->winId()};
  if (childContent) {
    windows.push_back(childContent->winId());
  }
  if (childWindow) {
    windows.push_back(childWindow->winId());
  }
  for (const WId window : windows) {
    xcb_change_window_attributes(connection, static_cast<xcb_window_t>(window), XCB_CW_BACK_PIXEL, &kCanvas);
  }
  xcb_flush(connection);
}

void Win32Window::Destroy() {
  // The teardown may run the event loop, which may ask for it again.
  if (destroying) {
    return;
  }
  destroying = true;
  OnDestroy();
  destroying = false;
  if (!windowHandle) {
    return;
  }
  detail::TopLevelWidget* window = windowHandle;
  windowHandle = nullptr;
  childContent = nullptr;
  window->owner = nullptr;
  window->hide();
  if (window->eventDepth > 0) {
    window->deleteLater();  // we are inside one of its events
  } else {
    delete window;
  }
  if (quitOnClose) {
    // Posted like a quit message: the loop ends once it gets back to it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
  }
}

void Win32Window::SetChildContent(QWindow* content) {
  if (!windowHandle || content == nullptr) {
    return;
  }
  QWidget* container = QWidget::createWindowContainer(content, windowHandle);
  childContent = container;
  childWindow = content;
  container->setGeometry(GetClientArea());
  container->show();
  container->setFocus();
  // The keyboard belongs to the content. Whenever the window itself becomes
  // the focus window (a window manager that focuses the frame on a click,
  // an activation while the container already had focus, so that setFocus
  // above does nothing), keys would reach the container, which drops them:
  // the content is activated instead, as a click into it would.
  QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, windowHandle, [this](QWindow* focused) {
    if (windowHandle && focused != nullptr && focused == windowHandle->windowHandle()) {
      ActivateChildContent();
    }
  });
}

void Win32Window::ActivateChildContent() {
  if (!childWindow || !childWindow->isVisible() || QGuiApplication::focusWindow() == childWindow) {
    return;
  }
  // On X11 the focus goes straight to the child window, at the current time:
  // requestActivate() would date the request by the last input event, which
  // the server ignores when the window manager's own focus change came later.
  if (xcb_connection_t* connection = XcbConnection()) {
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(childWindow->winId()),
                        XCB_CURRENT_TIME);
    xcb_flush(connection);
    return;
  }
  childWindow->requestActivate();
}

void Win32Window::FitFrameOnceKnown() {
  if (!frameFitPending || !windowHandle || !windowHandle->isVisible()) {
    return;
  }
  const QRect frame = windowHandle->frameGeometry();
  const QRect client = windowHandle->geometry();
  // Without a frame (no window manager yet, or one that draws none) there is
  // nothing more to fit; the flag stays for a frame that comes later.
  if (frame == client) {
    return;
  }
  frameFitPending = false;
  const QRect fitted = FitIntoArea(frame, AvailableAreaNear(frame.topLeft()));
  if (fitted != frame) {
    windowHandle->resize(fitted.size() - (frame.size() - client.size()));
    windowHandle->move(fitted.topLeft());
  }
}

QWidget* Win32Window::GetHandle() const { return windowHandle; }

void Win32Window::SetQuitOnClose(bool value) { quitOnClose = value; }

QRect Win32Window::GetClientArea() const { return windowHandle ? windowHandle->rect() : QRect(); }

bool Win32Window::HandleMessage(QEvent* event) {
  switch (event->type()) {
    case QEvent::Resize:
      if (childContent) {
        childContent->setGeometry(GetClientArea());
      }
      FitFrameOnceKnown();
      break;
    case QEvent::Show:
    case QEvent::Move:
      FitFrameOnceKnown();
      break;
    case QEvent::WindowActivate:
      if (childContent) {
        childContent->setFocus();
        ActivateChildContent();
      }
      break;
    case QEvent::ThemeChange:
      ApplyWindowTheme(windowHandle);
      break;
    default:
      break;
  }
  return DefaultProcessing(event);
}

bool Win32Window::OnCreate() { return true; }

void Win32Window::OnDestroy() {}

bool Win32Window::DefaultProcessing(QEvent* event) {
  return windowHandle ? windowHandle->DefaultEvent(event) : false;
}

QRect FitIntoArea(const QRect& wanted, const QRect& area) {
  if (area.isEmpty()) {
    return wanted;
  }
  const QSize size = wanted.size().boundedTo(area.size());
  const int x = std::clamp(wanted.x(), area.left(), area.left() + area.width() - size.width());
  const int y = std::clamp(wanted.y(), area.top(), area.top() + area.height() - size.height());
  return QRect(QPoint(x, y), size);
}

QRect AvailableAreaNear(QPoint point) {
  const QScreen* nearest = nullptr;
  qint64 nearestDistance = 0;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect geometry = screen->geometry();
    const qint64 dx = std::max({geometry.left() - point.x(), 0, point.x() - geometry.right()});
    const qint64 dy = std::max({geometry.top() - point.y(), 0, point.y() - geometry.bottom()});
    const qint64 distance = dx * dx + dy * dy;
    if (nearest == nullptr || distance < nearestDistance) {
      nearest = screen;
      nearestDistance = distance;
    }
  }
  return nearest != nullptr ? nearest->availableGeometry() : QRect();
}

void ApplyWindowTheme(QWidget* window) { Q_UNUSED(window); }
