/*
 * Fake desktop D-Bus services that tests register on a bus. Each Register exports the object at
 * its well-known path and then claims the service name; it returns false if either step fails. The
 * slots record each call in public fields for the test to inspect. FakeInhibitPortal and
 * FakeLogind keep the connection given to Register and dereference it later, so Register must come
 * before Inhibit or PrepareForSleep.
 */
#include "tests/support/fake_dbus_services.h"

#include <QDBusMessage>

namespace test_support {

bool FakeScreenSaver::Register(QDBusConnection bus) {
  // Because && short-circuits, the name is claimed only after the object has been exported.
  return bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), this,
                            QDBusConnection::ExportAllSlots) &&
         bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"));
}

uint FakeScreenSaver::Inhibit(const QString&, const QString&) {
  // Cookies count up from 100 by the number of earlier calls, so the third Inhibit returns 102.
  // UnInhibit only records the cookie and leaves inhibited unchanged.
  const uint cookie = 100 + uint(inhibited.size());
  inhibited.push_back(cookie);
  return cookie;
}

void FakeScreenSaver::UnInhibit(uint cookie) { uninhibited.push_back(cookie); }

void FakePortalRequest::Close() { closed = true; }

bool FakeInhibitPortal::Register(QDBusConnection bus) {
  bus_ = bus;
  return bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                            QDBusConnection::ExportAllSlots) &&
         bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
}

QDBusObjectPath FakeInhibitPortal::Inhibit(const QString&, uint flag, const QVariantMap&) {
  flags.push_back(flag);
  // The path ends in t and the request count, so the first call gives t0 and the next t1. Each
  // request is parented to the portal and exported so the caller can Close it, which sets closed.
  const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/1/t%1").arg(requests.size());
  auto* request = new FakePortalRequest(this);
  requests.push_back(request);
  bus_->registerObject(path, request, QDBusConnection::ExportAllSlots);
  return QDBusObjectPath(path);
}

bool FakeFileManager::Register(QDBusConnection bus) {
  return bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), this,
                            QDBusConnection::ExportAllSlots) &&
         bus.registerService(QStringLiteral("org.freedesktop.FileManager1"));
}

void FakeFileManager::ShowItems(const QStringList& uris, const QString&) {
  lastUris = uris;
  ++calls;
}

bool FakeNotificationServer::Register(QDBusConnection bus) {
  return bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
         bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

uint FakeNotificationServer::Notify(const QString& application, uint replaces, const QString& icon,
                                    const QString& summary, const QString& body, const QStringList& actions,
                                    const QVariantMap& hints, int expiry) {
  // A nonzero replaces is answered with itself and leaves the counter alone. Otherwise the counter
  // advances. For example, new, replace 1, new gives ids 1, 1, 2.
  const uint id = replaces != 0 ? replaces : ++lastId_;
  notified.push_back({application, replaces, icon, summary, body, actions, hints, expiry, id});
  // Each call appends one letter, so tests can check the order of Notify and CloseNotification.
  order += 'N';
  return id;
}

void FakeNotificationServer::CloseNotification(uint id) {
  closed.push_back(id);
  order += 'C';
}

QStringList FakeNotificationServer::GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("actions")}; }

bool FakeTrayWatcher::Register(QDBusConnection bus) {
  // Properties are exported as well, because clients read the watcher's registered items through
  // its properties.
  return bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties) &&
         bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

void FakeTrayWatcher::Unregister(QDBusConnection bus) {
  // Undoes Register in reverse order: the name first, then the object.
  bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
  bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
}

QStringList FakeTrayWatcher::items() const {
  // The property getter is const, but locking the mutex changes it, hence the const_cast.
  auto* self = const_cast<FakeTrayWatcher*>(this);
  std::lock_guard guard(self->lock);
  QStringList names;
  for (const auto& [service, caller] : registrations) names.append(service);
  return names;
}

void FakeTrayWatcher::RegisterStatusNotifierItem(const QString& service) {
  {
    std::lock_guard guard(lock);
    // message() comes from QDBusContext and names the calling connection; it is only valid inside
    // a slot called over D-Bus. The lock is released before the signal is emitted.
    registrations.emplace_back(service, message().service());
  }
  emit StatusNotifierItemRegistered(service);
}

void FakeTrayWatcher::RegisterStatusNotifierHost(const QString&) { emit StatusNotifierHostRegistered(); }

bool FakeLogind::Register(QDBusConnection bus) {
  bus_ = bus;
  return bus.registerObject(QStringLiteral("/org/freedesktop/login1"), this, QDBusConnection::ExportNonScriptableContents) &&
         bus.registerService(QStringLiteral("org.freedesktop.login1"));
}

void FakeLogind::PrepareForSleep(bool start) {
  // Emits logind's PrepareForSleep on its manager interface, with true before sleep and false
  // after resume.
  QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                   QStringLiteral("org.freedesktop.login1.Manager"),
                                                   QStringLiteral("PrepareForSleep"));
  signal << start;
  bus_->send(signal);
}

}  // namespace test_support
