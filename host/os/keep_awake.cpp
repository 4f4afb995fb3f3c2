/*
 * Holds at most one inhibition of suspend, moving through idle, pending and held. SetRequired
 * records the wish in wanted_ and, only from idle, sends an asynchronous portal request. A failed
 * portal reply falls back to the screen saver's Inhibit, and a failed one of those returns to
 * idle. Either successful reply goes through OnHeld, which withdraws at once if the wish was
 * dropped meanwhile; Withdraw releases whichever inhibition is held and returns to idle.
 */
#include "os/keep_awake.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace os {
namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kReason = QStringLiteral("A transfer is in progress.");
// The portal's flag for "do not suspend".
constexpr uint kInhibitSuspend = 4;

}  // namespace

DBusKeepAwake::DBusKeepAwake(BusProvider bus) : bus_(std::move(bus)) {}

DBusKeepAwake::~DBusKeepAwake() {
  wanted_ = false;
  if (state_ == State::held) {
    Withdraw();
  }
}

void DBusKeepAwake::SetRequired(bool required) {
  wanted_ = required;
  // Only idle starts a request: while pending, the newest wish waits in wanted_ for OnHeld to
  // apply, and when held there is nothing more to do.
  if (required && state_ == State::idle) {
    if (!connection_) {
      // The connection is fetched once; a failed fetch leaves it empty and the state idle, so a
      // later SetRequired(true) tries again.
      connection_ = bus_();
    }
    if (connection_) {
      state_ = State::pending;
      RequestPortal();
    }
  } else if (!required && state_ == State::held) {
    Withdraw();
  }
}

void DBusKeepAwake::RequestPortal() {
  QDBusMessage call = QDBusMessage::createMethodCall(
      kPortalService, QStringLiteral("/org/freedesktop/portal/desktop"),
      QStringLiteral("org.freedesktop.portal.Inhibit"), QStringLiteral("Inhibit"));
  // An empty parent window identifier, the flags and an options map carrying the reason.
  call << QString() << kInhibitSuspend << QVariantMap{{QStringLiteral("reason"), kReason}};
  auto* watcher = new QDBusPendingCallWatcher(connection_->asyncCall(call, kDBusCallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusPendingReply<QDBusObjectPath> reply = *w;
    if (reply.isValid()) {
      // The request path the portal returns is what Withdraw closes later.
      portalRequest_ = reply.value();
      OnHeld();
    } else {
      RequestScreenSaver();
    }
  });
}

void DBusKeepAwake::RequestScreenSaver() {
  QDBusMessage call = QDBusMessage::createMethodCall(
      kScreenSaverService, QStringLiteral("/org/freedesktop/ScreenSaver"), kScreenSaverService,
      QStringLiteral("Inhibit"));
  call << QStringLiteral("Kestrovane") << kReason;
  auto* watcher = new QDBusPendingCallWatcher(connection_->asyncCall(call, kDBusCallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusPendingReply<uint> reply = *w;
    if (reply.isValid()) {
      screenSaverCookie_ = reply.value();
      OnHeld();
    } else {
      state_ = State::idle;
      // Asked again meanwhile? Then the next SetRequired(true) tries anew.
    }
  });
}

void DBusKeepAwake::OnHeld() {
  state_ = State::held;
  // SetRequired(false) while pending only cleared wanted_, so the inhibition just taken is
  // released here.
  if (!wanted_) {
    Withdraw();
  }
}

void DBusKeepAwake::Withdraw() {
  QDBusMessage call;
  // A cookie means the screen saver holds the inhibition; without one it is the portal request.
  if (screenSaverCookie_) {
    call = QDBusMessage::createMethodCall(kScreenSaverService, QStringLiteral("/org/freedesktop/ScreenSaver"),
                                          kScreenSaverService, QStringLiteral("UnInhibit"));
    call << *screenSaverCookie_;
  } else {
    call = QDBusMessage::createMethodCall(kPortalService, portalRequest_.path(),
                                          QStringLiteral("org.freedesktop.portal.Request"),
                                          QStringLiteral("Close"));
  }
  // Sent without awaiting a reply, so the state is idle at once whatever the answer.
  connection_->send(call);
  portalRequest_ = QDBusObjectPath();
  screenSaverCookie_.reset();
  state_ = State::idle;
}

}  // namespace os
