/*
 * Hosts the engine's view inside a Win32Window. OnCreate builds the ViewController, the
 * PlatformHandler and a DropForwarder on the embedded native window, and OnDestroy and the
 * destructor drop them in reverse order. HandleMessage offers each event first to the platform
 * handler, then deals with close, quit, top-level events, font changes and drags, and passes the
 * rest to the base class. Showing waits for the engine's first frame, which also delivers the
 * pending shares.
 */
#include "window/host_window.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QEvent>
#include <QMimeData>
#include <QWidget>
#include <QWindow>

#include "base/command_line.h"
#include "base/host_log.h"
#include "base/main_window.h"

class HostWindow::DropForwarder : public QObject {
 public:
  explicit DropForwarder(HostWindow* owner) : owner(owner) {}

  // Drag events on the embedded window reach HandleMessage as if they came to the main window;
  // returning true stops them there.
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
        return owner->HandleMessage(event);
      default:
        return QObject::eventFilter(watched, event);
    }
  }

  HostWindow* owner;
};

HostWindow::HostWindow(const embedding::EngineProject& project, SharedContent pendingShare,
                       HostServices services)
    : project(project), pendingShare(std::move(pendingShare)), services(std::move(services)) {}

HostWindow::~HostWindow() {
  dropForwarder.reset();
  // The host state talks through the engine's messenger: it goes first.
  platformHandler.reset();
  viewController.reset();
}

void HostWindow::Quit() {
  if (QWidget* window = GetHandle()) {
    // The event is posted rather than sent, so Destroy runs only after the caller is back in the
    // event loop.
    QCoreApplication::postEvent(window, new QuitCloseEvent());
  }
}

bool HostWindow::OnCreate() {
  Win32Window::OnCreate();
  // A second OnCreate first drops the old objects, in the destructor's order.
  dropForwarder.reset();
  platformHandler.reset();
  viewController.reset();
  const QRect area = GetClientArea();
  viewController = std::make_unique<embedding::ViewController>(area.width(), area.height(), project);
  embedding::Engine* engine = viewController->engine();
  // A project with no application library gives no engine; returning false makes Create fail.
  if (engine == nullptr || viewController->view() == nullptr) {
    return false;
  }
  platformHandler = std::make_unique<PlatformHandler>(*engine, GetHandle(), services);
  GetHandle()->setAcceptDrops(true);
  SetChildContent(viewController->view()->nativeWindow());
  dropForwarder = std::make_unique<DropForwarder>(this);
  viewController->view()->nativeWindow()->installEventFilter(dropForwarder.get());
  // Showing waits for this callback; forceRedraw makes the engine draw the frame that brings it.
  engine->setNextFrameCallback([this] { OnFirstFrame(); });
  viewController->forceRedraw();
  return true;
}

bool HostWindow::HandleMessage(QEvent* event) {
  if (platformHandler && platformHandler->HandlePlatformMessage(event)) {
    return true;
  }
  if (event->type() == QEvent::Close) {
    // The title bar's close and the like only hide the window, which the
    // notification area brings back; without one, closing it quits.
    event->ignore();
    if (platformHandler && platformHandler->HasNotificationArea()) {
      GetHandle()->hide();
    } else {
      qCDebug(lcHost) << "no notification area: closing the main window quits";
      Quit();
    }
    return true;
  }
  if (event->type() == QuitCloseEvent::EventType()) {
    Destroy();
    return true;
  }
  if (viewController && viewController->handleTopLevelEvent(event)) {
    return true;
  }
  if (event->type() == QEvent::ApplicationFontChange) {
    if (viewController && viewController->engine()) {
      viewController->engine()->reloadSystemFonts();
    }
  } else if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
    // Only local files are taken.
    auto* drag = static_cast<QDropEvent*>(event);
    if (drag->mimeData() != nullptr && drag->mimeData()->hasUrls()) {
      drag->acceptProposedAction();
    } else {
      drag->ignore();
    }
    return true;
  } else if (event->type() == QEvent::Drop) {
    if (platformHandler) {
      platformHandler->HandleDroppedFiles(static_cast<QDropEvent*>(event));
    }
    return true;
  }
  return Win32Window::HandleMessage(event);
}

void HostWindow::OnDestroy() {
  dropForwarder.reset();
  platformHandler.reset();
  viewController.reset();
  Win32Window::OnDestroy();
}

void HostWindow::OnFirstFrame() {
  if (ReadCommandLineOptions(ProcessCommandLine()).startup) {
    qCDebug(lcHost) << "main window stays hidden at the first frame";
  } else {
    Show();
    qCDebug(lcHost) << "main window shown at the first frame";
  }
  // Command-line shares go before pendingShare, whether or not the window was shown.
  if (platformHandler) {
    platformHandler->DeliverCommandLineShares();
    platformHandler->DeliverSharedContent(pendingShare);
  }
}
