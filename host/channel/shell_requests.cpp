// The desktop shell: PlatformHandler's part that keeps the desktop status,
// the notification-area icon, the notifications and the status window.
#include <QApplication>
#include <QCoreApplication>

#include "base/main_window.h"
#include "base/text_conversion.h"
#include "channel/channel_values.h"
#include "channel/platform_handler.h"
#include "os/resume_watcher.h"
#include "shell/status_window.h"
#include "shell/tray_icon.h"

namespace {

// Widgets need a QApplication; a host without one (a headless peer) has no
// icon and no status window.
bool CanShowWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

}  // namespace

// RequestDiscoveryRecovery runs when the ResumeWatcher on the system bus fires and whenever the
// application becomes active. Both connections are made with the signal context as receiver, so Qt
// drops them once that object is destroyed.
void PlatformHandler::WatchForRecoveryTriggers() {
  resumeWatcher = std::make_unique<os::ResumeWatcher>(services.systemBus, [this] { RequestDiscoveryRecovery(); });
  // The cast yields null under a plain QCoreApplication, so a headless host watches only for
  // resume.
  if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    QObject::connect(application, &QGuiApplication::applicationStateChanged, signalContext.get(),
                     [this](Qt::ApplicationState state) {
                       if (state == Qt::ApplicationActive) RequestDiscoveryRecovery();
                     });
  }
}

// Without a QApplication, trayIcon stays null. EnsureTrayIcon, HasNotificationArea and
// PositionStatusWindow all accept a null trayIcon.
void PlatformHandler::CreateTrayIcon() {
  if (!CanShowWidgets()) {
    return;
  }
  trayIcon = std::make_unique<shell::TrayIcon>();
  shell::TrayIcon* icon = trayIcon.get();
  QObject* context = signalContext.get();
  QObject::connect(icon, &shell::TrayIcon::interacted, context, [this] { RequestDiscoveryRecovery(); });
  QObject::connect(icon, &shell::TrayIcon::toggleRequested, context, [this] { ToggleStatusWindow(); });
  QObject::connect(icon, &shell::TrayIcon::openRequested, context, [this] { ShowMainWindow(); });
  QObject::connect(icon, &shell::TrayIcon::quitRequested, context, [this] { QuitProgram(); });
  // Opening the icon's menu always hides the status window first.
  QObject::connect(icon, &shell::TrayIcon::menuAboutToShow, context, [this] { HideStatusWindow(); });
  // After the tray restarts, the existing icon is asked to Ensure itself rather than being
  // rebuilt.
  QObject::connect(icon, &shell::TrayIcon::trayRestarted, context, [this] { EnsureTrayIcon(); });
}

void PlatformHandler::EnsureTrayIcon() {
  if (trayIcon) {
    trayIcon->Ensure();
  }
}

void PlatformHandler::RemoveTrayIcon() { trayIcon.reset(); }

// This is true only when an icon exists, the notificationArea callback is set, and that callback
// returns true.
bool PlatformHandler::HasNotificationArea() const {
  return trayIcon && services.notificationArea && services.notificationArea();
}

void PlatformHandler::CreateStatusWindow() {
  if (!CanShowWidgets()) {
    return;
  }
  statusWindow = std::make_unique<shell::StatusWindow>([this] { ShowMainWindow(); }, [this] { QuitProgram(); });
  // A new window starts from the last status stored by UpdateDesktopShell.
  statusWindow->SetStatus(status);
}

void PlatformHandler::DestroyStatusWindow() { statusWindow.reset(); }

void PlatformHandler::HideStatusWindow() {
  if (statusWindow) {
    statusWindow->hide();
  }
}

void PlatformHandler::PositionStatusWindow() {
  if (statusWindow) {
    // Without an icon, the window is placed against an empty QRect.
    statusWindow->Place(trayIcon ? trayIcon->Geometry() : QRect());
  }
}

void PlatformHandler::ToggleStatusWindow() {
  if (!statusWindow) {
    return;
  }
  if (statusWindow->isVisible()) {
    statusWindow->hide();
  } else {
    // A hidden window goes through PositionStatusWindow instead of a plain show.
    PositionStatusWindow();
  }
}

void PlatformHandler::ShowMainWindow() {
  HideStatusWindow();
  RestoreAndRaise(mainWindow);
  RequestDiscoveryRecovery();
}

void PlatformHandler::QuitProgram() {
  if (mainWindow) {
    // The quit arrives later, as an event posted to the main window. Without a main window,
    // nothing happens.
    QCoreApplication::postEvent(mainWindow, new QuitCloseEvent());
  }
}

void PlatformHandler::UpdateDesktopShell(const embedding::ValueMap* arguments) {
  // The status is kept so that a status window created later can start from it.
  status = ReadDesktopStatus(arguments);
  EnsureTrayIcon();
  // The tip is set only once the icon reports itself added.
  if (trayIcon && trayIcon->added()) {
    trayIcon->SetTip(shell::TrayTip(status));
  }
  if (statusWindow) {
    statusWindow->SetStatus(status);
    // A visible window is placed again after its status changes.
    if (statusWindow->isVisible()) {
      PositionStatusWindow();
    }
  }
}

void PlatformHandler::ShowNotification(const QString& title, const QString& body) {
  EnsureTrayIcon();
  // The title and body are cut to their unit limits before they are handed to the notification
  // service.
  services.notifications->Show(CutToUnits(title, shell::kMaximumNotificationTitleUnits),
                               CutToUnits(body, shell::kMaximumNotificationBodyUnits));
}

void PlatformHandler::ClearNotification() {
  EnsureTrayIcon();
  services.notifications->Clear();
}
