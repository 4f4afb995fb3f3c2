#include "tests/support/fake_dbus_services.h"

namespace test_support {

bool FakeScreenSaver::Register(QDBusConnection bus) {
  return bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), this,
                            QDBusConnection::ExportAllSlots) &&
         bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"));
}

uint FakeScreenSaver::Inhibit(const QString&, const QString&) {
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

}  // namespace test_support
