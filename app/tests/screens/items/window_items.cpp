/*
 * Walks a Qt Quick window's item tree from its content item, depth first in child order, to find
 * items by objectName or by their `text` property, to judge whether an item shows, and to gather
 * the texts of those that show. The input helpers send mouse and key events to the window at an
 * item's centre in scene coordinates, then process pending events so the scene has reacted before
 * the caller checks it. `find` and `findAll` share one recursive collector, which stops at the
 * first match when asked for one.
 */
#include "tests/screens/items/window_items.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace window_items {
namespace {

// With `first` set, a match returns before its own children are visited, and the loop stops once
// any child's subtree has added a match; otherwise every item is visited and matches are appended
// in pre-order.
void collect(QQuickItem* item, const QString& key, QList<QQuickItem*>& found, bool first) {
  if (item->objectName() == key) {
    found.append(item);
    if (first) return;
  }
  for (QQuickItem* child : item->childItems()) {
    collect(child, key, found, first);
    if (first && !found.isEmpty()) return;
  }
}

// Pre-order: the item itself is checked before its children, and the first match in that order is
// returned.
QQuickItem* withText(QQuickItem* item, const QString& text) {
  if (item->property("text").toString() == text) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = withText(child, text)) return found;
  }
  return nullptr;
}

void collectTexts(const QQuickItem* item, QStringList& texts) {
  // A hidden item prunes its whole subtree; `showing` also walks up to the root for every item
  // visited.
  if (!showing(item)) return;
  const QVariant text = item->property("text");
  // Items with no text or an empty one add nothing, but their children are still visited.
  if (text.isValid() && !text.toString().isEmpty()) texts.append(text.toString());
  for (const QQuickItem* child : item->childItems()) collectTexts(child, texts);
}

}  // namespace

QQuickItem* find(const QQuickWindow& window, const QString& key) {
  QList<QQuickItem*> found;
  collect(window.contentItem(), key, found, true);
  return found.isEmpty() ? nullptr : found.first();
}

QList<QQuickItem*> findAll(const QQuickWindow& window, const QString& key) {
  QList<QQuickItem*> found;
  collect(window.contentItem(), key, found, false);
  return found;
}

QQuickItem* findText(const QQuickWindow& window, const QString& text) { return withText(window.contentItem(), text); }

bool showing(const QQuickItem* item) {
  for (; item; item = item->parentItem()) {
    if (!item->isVisible() || item->opacity() <= 0) return false;
  }
  return true;
}

bool showing(const QQuickWindow& window, const QString& key) {
  // One showing item is enough, so hidden items that share the key do not hide a visible one.
  for (QQuickItem* item : findAll(window, key)) {
    if (showing(item)) return true;
  }
  return false;
}

QStringList textsIn(const QQuickItem* item) {
  QStringList texts;
  if (item) collectTexts(item, texts);
  return texts;
}

QPoint centre(const QQuickItem* item) {
  // Half the size in local coordinates, mapped to the scene and rounded. For example, a 100x40
  // item at scene 10,20 gives 60,40.
  return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

void click(QQuickWindow& window, const QQuickItem* item, Qt::MouseButton button) {
  const QPoint at = centre(item);
  // The move comes before the click so that hover handling sees the pointer over the item before
  // the press.
  QTest::mouseMove(&window, at);
  QTest::mouseClick(&window, button, Qt::NoModifier, at);
  QCoreApplication::processEvents();
}

void hover(QQuickWindow& window, const QQuickItem* item) {
  QTest::mouseMove(&window, centre(item));
  QCoreApplication::processEvents();
}

void type(QQuickWindow& window, const QString& text) {
  for (const QChar c : text) {
    // A key code of 0 with the character as the event's text means the event carries only the
    // typed character, not a named key.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(&window, &press);
    QCoreApplication::sendEvent(&window, &release);
  }
  QCoreApplication::processEvents();
}

void pressKey(QQuickWindow& window, Qt::Key key) {
  // Unlike `type`, this sends a press and a release for a named key such as Tab or Escape.
  QTest::keyClick(&window, key);
  QCoreApplication::processEvents();
}

}  // namespace window_items
