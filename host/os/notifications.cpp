/*
 * Keeps at most one notification on screen and at most one Notify call awaiting its reply. Show
 * and Clear store their wish in next_, replacing any older one not yet sent, and SendNext sends it
 * unless a Notify is still out. That Notify's reply records the server's id in shownId_ and calls
 * SendNext again for whatever arrived meanwhile. Clicks come back through the ActionInvoked
 * signal, subscribed when the connection is first made.
 */
#include "os/notifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include "base/product.h"

namespace os {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
// The server's own default time on screen.
constexpr int kDefaultExpiry = -1;
// The action a click on the notification invokes.
const QString kDefaultAction = QStringLiteral("default");

}  // namespace

DBusNotifications::DBusNotifications(BusProvider bus) : bus_(std::move(bus)) {}

DBusNotifications::~DBusNotifications() = default;

void DBusNotifications::Show(const QString& title, const QString& body) { Request(Wish{true, title, body}); }

void DBusNotifications::Clear() { Request(Wish{}); }

void DBusNotifications::SetActivated(std::function<void()> activated) { activated_ = std::move(activated); }

void DBusNotifications::OnActionInvoked(uint id, const QString& action) {
  // The id check ignores clicks on other programs' notifications and on ones already replaced or
  // closed; with nothing shown shownId_ is 0, which no accepted id equals.
  if (id != 0 && id == shownId_ && action == kDefaultAction && activated_) {
    activated_();
  }
}

void DBusNotifications::Request(Wish wish) {
  // Example: Show("a") then Show("b") while a Notify is out leaves only b in next_, so a is never
  // sent.
  next_ = std::move(wish);
  if (!inFlight_) {
    SendNext();
  }
}

void DBusNotifications::SendNext() {
  if (!next_) {
    return;
  }
  const Wish wish = std::move(*next_);
  next_.reset();
  // A Clear with nothing shown needs no call; this also covers a Clear after a failed Notify.
  if (!wish.show && shownId_ == 0) {
    return;
  }
  if (!connection_) {
    connection_ = bus_();
    if (!connection_) {
      // Without a bus the wish is dropped; the next wish tries to connect again.
      return;
    }
    connection_->connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this,
                         SLOT(OnActionInvoked(uint, QString)));
  }
  if (!wish.show) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("CloseNotification"));
    call << shownId_;
    // CloseNotification is not awaited, so shownId_ is reset at once and a later Show makes a new
    // notification.
    shownId_ = 0;
    connection_->send(call);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
  // The installed icon's name, and the desktop entry that ties the
  // notification to the program (the desktop's settings for its
  // notifications, its name and icon in the list).
  const QVariantMap hints{{QStringLiteral("desktop-entry"), product::ApplicationId()}};
  // shownId_ as the replaces-id makes the server replace the one on screen, while 0 asks for a new
  // one; the action list pairs the default action's key with its label.
  call << QStringLiteral("Kestrovane") << shownId_ << product::ApplicationId() << wish.title << wish.body
       << QStringList{kDefaultAction, QStringLiteral("Open Kestrovane")} << hints << kDefaultExpiry;
  inFlight_ = true;
  auto* watcher = new QDBusPendingCallWatcher(connection_->asyncCall(call, kDBusCallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusPendingReply<uint> reply = *w;
    inFlight_ = false;
    // A failed Notify leaves no known id, so the next Show starts a new notification.
    shownId_ = reply.isValid() ? reply.value() : 0;
    SendNext();
  });
}

}  // namespace os
