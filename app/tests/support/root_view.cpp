/*
 * Checks that the window shows exactly one root item, sized to the window, holding a visible,
 * window-sized item named "kestrovane-splash". It then grabs the rendered window and samples two
 * pixels: one near the top-left corner must be light, and one on the splash's ring must be clearly
 * blue.
 */
#include "tests/support/root_view.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

namespace test_support {
namespace {

// Depth-first search in child order that checks the item itself first, returns the first item
// whose objectName equals `key`, and returns null when none matches.
QQuickItem* findKey(QQuickItem* item, const QString& key) {
  if (item->objectName() == key) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = findKey(child, key)) return found;
  }
  return nullptr;
}

}  // namespace

void expectRootView(QQuickWindow& window) {
  QQuickItem* content = window.contentItem();
  ASSERT_EQ(content->childItems().size(), 1);
  QQuickItem* root = content->childItems().first();
  EXPECT_EQ(root->size(), window.size());
  QQuickItem* splash = findKey(root, QStringLiteral("kestrovane-splash"));
  ASSERT_NE(splash, nullptr);
  EXPECT_TRUE(splash->isVisible());
  EXPECT_EQ(splash->size(), window.size());

  QImage image = window.grabWindow();
  // Pixel (5, 5) must have a gray level above 230 out of 255, so the background is near white.
  ASSERT_FALSE(image.isNull());
  EXPECT_GT(qGray(image.pixel(5, 5)), 230);
  // The splash's faint blue ring, 156 across, around the centre.
  const QPoint ring(image.width() / 2, image.height() / 2 - 77);
  // Half of 156 is 78, so 77 above the centre lies just inside the ring; an 800x600 grab samples
  // (400, 223).
  const QRgb pixel = image.pixel(ring);
  EXPECT_GT(qBlue(pixel), qRed(pixel) + 10) << "no ring drawn at " << ring.x() << "," << ring.y();
}

}  // namespace test_support
