/*
 * Wraps a QSystemTrayIcon and its menu (Open, a separator, Quit) and turns clicks and menu choices
 * into the class's signals. Ensure shows the icon and records in added_ whether a tray exists.
 * When the watched bus service registers, added_ is reset and trayRestarted is emitted, so the
 * owner's next Ensure shows the icon again.
 */
#include "shell/tray_icon.h"

#include <QAction>
#include <QDBusServiceWatcher>

#include "shell/desktop_status.h"
#include "shell/product_icon.h"

namespace shell {

TrayIcon::TrayIcon(os::BusProvider bus)
    : openAction_(menu_.addAction(QString::fromLatin1(kOpenCommandText))),
      quitAction_(nullptr) {
  menu_.addSeparator();
  quitAction_ = menu_.addAction(QString::fromLatin1(kQuitCommandText));
  // The default entry, shown bold.
  menu_.setDefaultAction(openAction_);
  icon_.setIcon(ProductIcon());
  icon_.setToolTip(QString::fromLatin1(kProductName));
  icon_.setContextMenu(&menu_);

  connect(&icon_, &QSystemTrayIcon::activated, this, &TrayIcon::OnActivated);
  connect(&menu_, &QMenu::aboutToShow, this, [this] {
    emit interacted();
    emit menuAboutToShow();
  });
  connect(openAction_, &QAction::triggered, this, &TrayIcon::openRequested);
  connect(quitAction_, &QAction::triggered, this, &TrayIcon::quitRequested);

  // An empty provider, or one that yields no connection, leaves no watcher, so trayRestarted is
  // never emitted.
  if (std::optional<QDBusConnection> connection = bus ? bus() : std::nullopt) {
    watcher_ = std::make_unique<QDBusServiceWatcher>(QString::fromLatin1(kTrayWatcherService), *connection,
                                                     QDBusServiceWatcher::WatchForRegistration);
    connect(watcher_.get(), &QDBusServiceWatcher::serviceRegistered, this, [this] {
      added_ = false;
      emit trayRestarted();
    });
  }
}

TrayIcon::~TrayIcon() { icon_.hide(); }

bool TrayIcon::Ensure() {
  if (added_) {
    return true;
  }
  icon_.setToolTip(QString::fromLatin1(kProductName));
  // Shown again even if it is: a new tray watcher learns of an icon only
  // when it registers.
  icon_.hide();
  icon_.show();
  // Without a tray added_ stays false, so each later Ensure tries again.
  added_ = QSystemTrayIcon::isSystemTrayAvailable();
  return added_;
}

void TrayIcon::SetTip(const QString& tip) { icon_.setToolTip(tip); }

QRect TrayIcon::Geometry() const { return icon_.geometry(); }

void TrayIcon::OnActivated(QSystemTrayIcon::ActivationReason reason) {
  emit interacted();
  switch (reason) {
    case QSystemTrayIcon::Trigger:
      emit toggleRequested();
      break;
    case QSystemTrayIcon::DoubleClick:
      emit openRequested();
      break;
    default:
      break;
  }
}

}  // namespace shell
