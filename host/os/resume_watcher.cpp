/*
 * Subscribes to logind's PrepareForSleep signal on a bus the caller supplies and turns its false
 * form, sent after a resume, into the resumed callback; SystemBus supplies the system bus when
 * connected.
 */
#include "os/resume_watcher.h"

namespace os {

std::optional<QDBusConnection> SystemBus() {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) {
    return std::nullopt;
  }
  return bus;
}

ResumeWatcher::ResumeWatcher(BusProvider bus, std::function<void()> resumed) : resumed_(std::move(resumed)) {
  // An empty provider is treated like an unreachable bus: no subscription, and watching_ stays
  // false.
  std::optional<QDBusConnection> connection = bus ? bus() : std::nullopt;
  if (connection) {
    watching_ = connection->connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                    QStringLiteral("org.freedesktop.login1.Manager"),
                                    QStringLiteral("PrepareForSleep"), this, SLOT(OnPrepareForSleep(bool)));
  }
}

void ResumeWatcher::OnPrepareForSleep(bool start) {
  if (!start && resumed_) {
    resumed_();
  }
}

}  // namespace os
