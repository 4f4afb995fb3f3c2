#include "window/host_window.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QEvent>
#include <QWidget>

#include "base/command_line.h"
#include "base/host_log.h"
#include "base/main_window.h"

HostWindow::HostWindow(const embedding::EngineProject& project, SharedContent pendingShare,
                       HostServices services)
    : project(project), pendingShare(std::move(pendingShare)), services(std::move(services)) {}

HostWindow::~HostWindow() {
  // The host state talks through the engine's messenger: it goes first.
  platformHandler.reset();
  viewController.reset();
}

void HostWindow::Quit() {
  if (QWidget* window = GetHandle()) {
    QCoreApplication::postEvent(window, new QuitCloseEvent());
  }
}

bool HostWindow::OnCreate() {
  Win32Window::OnCreate();
  platformHandler.reset();
  viewController.reset();
  const QRect area = GetClientArea();
  viewController = std::make_unique<embedding::ViewController>(area.width(), area.height(), project);
  embedding::Engine* engine = viewController->engine();
  if (engine == nullptr || viewController->view() == nullptr) {
    return false;
  }
  platformHandler = std::make_unique<PlatformHandler>(*engine, GetHandle(), services);
  GetHandle()->setAcceptDrops(true);
  SetChildContent(viewController->view()->nativeWindow());
  engine->setNextFrameCallback([this] { OnFirstFrame(); });
  viewController->forceRedraw();
  return true;
}

bool HostWindow::HandleMessage(QEvent* event) {
  if (platformHandler && platformHandler->HandlePlatformMessage(event)) {
    return true;
  }
  if (event->type() == QEvent::Close) {
    // The title bar's close and the like only hide the window.
    event->ignore();
    GetHandle()->hide();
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
  } else if (event->type() == QEvent::Drop) {
    if (platformHandler) {
      platformHandler->HandleDroppedFiles(static_cast<QDropEvent*>(event));
    }
    return true;
  }
  return Win32Window::HandleMessage(event);
}

void HostWindow::OnDestroy() {
  platformHandler.reset();
  viewController.reset();
  Win32Window::OnDestroy();
}

void HostWindow::OnFirstFrame() {
  if (HasStartupOptionInAnyCase(ProcessCommandLine())) {
    qCDebug(lcHost) << "main window stays hidden at the first frame";
  } else {
    Show();
    qCDebug(lcHost) << "main window shown at the first frame";
  }
  if (platformHandler) {
    platformHandler->DeliverCommandLineShares();
    platformHandler->DeliverSharedContent(pendingShare);
  }
}
