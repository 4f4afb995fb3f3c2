// Desktop services on a private bus, recording the calls they get.
#pragma once

#include <atomic>
#include <optional>
#include <vector>

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace test_support {

class FakeScreenSaver : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
 public:
  bool Register(QDBusConnection bus);
  std::vector<uint> inhibited;
  std::vector<uint> uninhibited;

 public slots:
  uint Inhibit(const QString& application, const QString& reason);
  void UnInhibit(uint cookie);
};

class FakePortalRequest : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
 public:
  using QObject::QObject;
  bool closed = false;

 public slots:
  void Close();
};

class FakeInhibitPortal : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")
 public:
  bool Register(QDBusConnection bus);
  std::vector<uint> flags;
  std::vector<FakePortalRequest*> requests;

 public slots:
  QDBusObjectPath Inhibit(const QString& window, uint flags, const QVariantMap& options);

 private:
  std::optional<QDBusConnection> bus_;
};

// Lives in a thread of its own: the host calls it blocking.
class FakeFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
 public:
  bool Register(QDBusConnection bus);
  std::atomic<int> calls{0};
  QStringList lastUris;  // read after `calls` changed

 public slots:
  void ShowItems(const QStringList& uris, const QString& startupId);
};

}  // namespace test_support
