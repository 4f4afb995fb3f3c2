/*
 * Acts as a desktop's tray host over the session bus. CallAt sends each call asynchronously and
 * spins the event loop with runUntil until it finishes, so an item served by that same loop can
 * still answer. ItemProperty reads item properties through org.freedesktop.DBus.Properties. The
 * Menu property gives the path whose GetLayout reply ReadEntry turns into a TrayMenuEntry tree,
 * which ClickTrayMenuEntry searches by label. TrayWatcher keeps a FakeTrayWatcher in the given
 * thread and runs its setup and teardown there with blocking calls.
 */
#include "tests/support/tray_host.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDateTime>
#include <QList>

#include "embedding/testing/wait.h"

namespace test_support {

namespace {

const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");

std::optional<QDBusMessage> CallAt(const QString& service, const QString& path, const QString& interface,
                                   const QString& method, const QVariantList& arguments) {
  QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
  call.setArguments(arguments);
  // With the 5000 ms limit the bus finishes a silent call with an error reply; std::nullopt comes
  // only when runUntil gives up first.
  QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, 5000);
  if (!embedding::testing::runUntil([&] { return pending.isFinished(); })) return std::nullopt;
  return pending.reply();
}

// Error replies count as no answer here, although CallTrayItem passes them on to its caller.
bool Answered(const std::optional<QDBusMessage>& reply) { return reply && reply->type() == QDBusMessage::ReplyMessage; }

std::optional<QVariant> ItemProperty(const QString& service, const QString& name) {
  const auto reply =
      CallAt(service, QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.freedesktop.DBus.Properties"),
             QStringLiteral("Get"), {kItemInterface, name});
  if (!Answered(reply) || reply->arguments().isEmpty()) return std::nullopt;
  // The Get reply wraps the value in a variant; for structures the unwrapped QVariant holds a
  // QDBusArgument.
  return reply->arguments()[0].value<QDBusVariant>().variant();
}

// One entry of an item's exported menu.
struct TrayMenuEntry {
  int id = 0;
  QString label;
  QList<TrayMenuEntry> children;
};

// A layout node, (ia{sv}av), with its children as variants of the same.
TrayMenuEntry ReadEntry(const QDBusArgument& argument) {
  TrayMenuEntry entry;
  QVariantMap properties;
  argument.beginStructure();
  // An entry with no label property gets an empty label.
  argument >> entry.id >> properties;
  entry.label = properties.value(QStringLiteral("label")).toString();
  argument.beginArray();
  while (!argument.atEnd()) {
    QDBusVariant child;
    argument >> child;
    // Each child is a variant holding a structure of the same shape, read by recursion.
    entry.children.append(ReadEntry(child.variant().value<QDBusArgument>()));
  }
  argument.endArray();
  argument.endStructure();
  return entry;
}

// Searches depth first, the node before its children, so with repeated labels the first in that
// order wins; the root can match too.
const TrayMenuEntry* FindEntry(const TrayMenuEntry& entry, const QString& label) {
  if (entry.label == label) return &entry;
  for (const TrayMenuEntry& child : entry.children) {
    if (const TrayMenuEntry* found = FindEntry(child, label)) return found;
  }
  return nullptr;
}

std::optional<QString> MenuPath(const QString& service) {
  const auto menu = ItemProperty(service, QStringLiteral("Menu"));
  if (!menu) return std::nullopt;
  return menu->value<QDBusObjectPath>().path();
}

// The item's menu as its layout gives it; none without an answer.
std::optional<TrayMenuEntry> TrayItemMenu(const QString& service) {
  const std::optional<QString> path = MenuPath(service);
  if (!path) return std::nullopt;
  // Parent id 0 is the root, depth -1 asks for every level, and an empty list asks for all
  // properties.
  const auto layout = CallAt(service, *path, kMenuInterface, QStringLiteral("GetLayout"), {0, -1, QStringList()});
  if (!Answered(layout) || layout->arguments().size() < 2) return std::nullopt;
  // The reply is the layout revision followed by the layout, so the layout is the second argument.
  return ReadEntry(layout->arguments()[1].value<QDBusArgument>());
}

}  // namespace

TrayWatcher::TrayWatcher(QThread& thread, const QString& name)
    : connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)) {
  // The fake moves before any use so that its bus handlers run in `thread`. The thread must be
  // running and must not be the caller's, or the blocking call below waits forever.
  fake_->moveToThread(&thread);
  QMetaObject::invokeMethod(
      fake_, [&] { registered_ = fake_->Register(connection_); }, Qt::BlockingQueuedConnection);
}

TrayWatcher::~TrayWatcher() {
  QMetaObject::invokeMethod(
      fake_,
      [&] {
        fake_->Unregister(connection_);
        // The fake is unregistered and deleted in its own thread, before the connection is dropped
        // below.
        delete fake_;
      },
      Qt::BlockingQueuedConnection);
  QDBusConnection::disconnectFromBus(connection_.name());
}

std::vector<std::pair<QString, QString>> TrayWatcher::Registrations() {
  // The list is copied under the fake's lock, because the fake lives in the serving thread.
  std::lock_guard guard(fake_->lock);
  return fake_->registrations;
}

std::optional<QDBusMessage> CallTrayItem(const QString& service, const QString& interface, const QString& method,
                                         const QVariantList& arguments) {
  return CallAt(service, QStringLiteral("/StatusNotifierItem"), interface, method, arguments);
}

QString TrayItemToolTipTitle(const QString& service) {
  const auto tip = ItemProperty(service, QStringLiteral("ToolTip"));
  if (!tip) return QStringLiteral("(no answer)");
  // (sa(iiay)ss): icon name, icon pixmaps, title, text.
  const QDBusArgument argument = tip->value<QDBusArgument>();
  QString iconName, title, subtitle;
  argument.beginStructure();
  argument >> iconName;
  argument.beginArray();
  // The icon pixmaps are read and thrown away, since the array must be passed to reach the title.
  while (!argument.atEnd()) {
    int width, height;
    QByteArray bytes;
    argument.beginStructure();
    argument >> width >> height >> bytes;
    argument.endStructure();
  }
  argument.endArray();
  argument >> title >> subtitle;
  argument.endStructure();
  return title;
}

bool ClickTrayMenuEntry(const QString& service, const QString& label) {
  const std::optional<QString> path = MenuPath(service);
  const std::optional<TrayMenuEntry> menu = TrayItemMenu(service);
  if (!path || !menu) return false;
  const TrayMenuEntry* entry = FindEntry(*menu, label);
  if (entry == nullptr) return false;
  // As a tray host: the menu opens, then the entry is clicked.
  CallAt(service, *path, kMenuInterface, QStringLiteral("AboutToShow"), {0});
  const auto time = static_cast<uint>(QDateTime::currentSecsSinceEpoch());
  return Answered(CallAt(service, *path, kMenuInterface, QStringLiteral("Event"),
                         {entry->id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), time}));
}

}  // namespace test_support
