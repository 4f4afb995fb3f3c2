#include "window/win32_window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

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
  window->move(origin);
  window->resize(size);
  windowHandle = window;
  ApplyWindowTheme(window);
  return OnCreate();
}

void Win32Window::Show() {
  if (windowHandle) {
    windowHandle->show();
  }
}

void Win32Window::Destroy() {
  OnDestroy();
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
  container->setGeometry(GetClientArea());
  container->show();
  container->setFocus();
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
      break;
    case QEvent::WindowActivate:
      if (childContent) {
        childContent->setFocus();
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

void ApplyWindowTheme(QWidget* window) { Q_UNUSED(window); }
