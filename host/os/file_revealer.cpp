#include "os/file_revealer.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace os {

DBusFileRevealer::DBusFileRevealer(std::shared_ptr<DesktopLauncher> launcher, BusProvider bus)
    : launcher_(std::move(launcher)), bus_(std::move(bus)) {}

QCoro::Task<bool> DBusFileRevealer::Reveal(QString path) {
  if (path.isEmpty()) {
    co_return false;
  }
  const QFileInfo file(path);
  if (const std::optional<QDBusConnection> bus = bus_()) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded)}
         << QString();
    const QDBusMessage reply = bus->call(call, QDBus::Block, kDBusCallTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) {
      co_return true;
    }
    // A file manager that is still starting got the request and will show it;
    // opening the folder as well would give the user two windows.
    if (QDBusError(reply).type() == QDBusError::NoReply ||
        QDBusError(reply).type() == QDBusError::Timeout) {
      co_return true;
    }
  }
  // Held here: the revealer may go while the folder opens.
  const std::shared_ptr<DesktopLauncher> launcher = launcher_;
  const bool opened = co_await launcher->Open(QUrl::fromLocalFile(file.absolutePath()));
  co_return opened;
}

}  // namespace os
