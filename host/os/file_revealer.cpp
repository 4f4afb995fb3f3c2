#include "os/file_revealer.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace os {

DBusFileRevealer::DBusFileRevealer(std::shared_ptr<DesktopLauncher> launcher, BusProvider bus)
    : launcher_(std::move(launcher)), bus_(std::move(bus)) {}

bool DBusFileRevealer::Reveal(const QString& path) {
  if (path.isEmpty()) {
    return false;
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
      return true;
    }
    // A file manager that is still starting got the request and will show it;
    // opening the folder as well would give the user two windows.
    if (QDBusError(reply).type() == QDBusError::NoReply ||
        QDBusError(reply).type() == QDBusError::Timeout) {
      return true;
    }
  }
  return launcher_->Open(QUrl::fromLocalFile(file.absolutePath()));
}

}  // namespace os
