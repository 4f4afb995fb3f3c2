// The items of a Qt Quick window as a person meets them: found by key
// (objectName), popups included; whether they show; their texts; and real
// input events on the window at an item's centre. The screen rig uses these
// in the tests' own window, the probe in the running program's.
#pragma once

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

class QQuickItem;
class QQuickWindow;

namespace window_items {

// The first item with this key in tree order, or null.
QQuickItem* find(const QQuickWindow& window, const QString& key);
QList<QQuickItem*> findAll(const QQuickWindow& window, const QString& key);
// The first item whose `text` is this.
QQuickItem* findText(const QQuickWindow& window, const QString& text);
// The item is there, visible and not faded out, and so are its parents.
bool showing(const QQuickItem* item);
// Some item with this key shows.
bool showing(const QQuickWindow& window, const QString& key);
// The texts of the item and of its descendants that show, in tree order.
QStringList textsIn(const QQuickItem* item);

// The item's centre in window coordinates.
QPoint centre(const QQuickItem* item);
// The mouse moved to the item's centre and clicked there with `button`.
void click(QQuickWindow& window, const QQuickItem* item, Qt::MouseButton button);
void hover(QQuickWindow& window, const QQuickItem* item);
// Each character as a key press with its text, as a keyboard layout gives it.
void type(QQuickWindow& window, const QString& text);
void pressKey(QQuickWindow& window, Qt::Key key);

}  // namespace window_items
