// Desktop services on a private bus, recording the calls they get.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include <QDBusConnection>
#include <QDBusContext>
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

class FakeNotificationServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  struct Notify {
    QString application;
    uint replaces;
    QString icon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expiry;
    uint id;  // the one answered
  };
  bool Register(QDBusConnection bus);
  // What a click on notification `id` does: its action `action` is invoked.
  void Invoke(uint id, const QString& action = QStringLiteral("default")) { emit ActionInvoked(id, action); }
  std::vector<Notify> notified;
  std::vector<uint> closed;
  // The order of all calls: 'N' for Notify, 'C' for CloseNotification.
  std::string order;

 signals:
  void ActionInvoked(uint id, const QString& action);

 public slots:
  uint Notify(const QString& application, uint replaces, const QString& icon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints, int expiry);
  void CloseNotification(uint id);
  QStringList GetCapabilities();

 private:
  uint lastId_ = 0;
};

// A tray watcher that a tray host would run. Lives in a thread of its own:
// Qt asks it for its properties blocking. Registrations are read under `lock`.
class FakeTrayWatcher : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
  Q_PROPERTY(int ProtocolVersion READ protocolVersion)
 public:
  bool Register(QDBusConnection bus);
  void Unregister(QDBusConnection bus);
  QStringList items() const;
  bool hostRegistered() const { return true; }
  int protocolVersion() const { return 0; }

  std::mutex lock;
  // What each RegisterStatusNotifierItem named, and the caller's bus name.
  std::vector<std::pair<QString, QString>> registrations;

 public slots:
  void RegisterStatusNotifierItem(const QString& service);
  void RegisterStatusNotifierHost(const QString& service);

 signals:
  void StatusNotifierItemRegistered(const QString& service);
  void StatusNotifierHostRegistered();
};

// logind's manager, only for sending PrepareForSleep.
class FakeLogind : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
 public:
  bool Register(QDBusConnection bus);
  void PrepareForSleep(bool start);

 private:
  std::optional<QDBusConnection> bus_;
};

}  // namespace test_support
