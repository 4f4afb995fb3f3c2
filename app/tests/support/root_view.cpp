#include "tests/support/root_view.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

namespace test_support {
namespace {

QQuickItem* findText(QQuickItem* item, const QString& text) {
  if (item->property("text").toString() == text) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = findText(child, text)) return found;
  }
  return nullptr;
}

}  // namespace

void expectRootView(QQuickWindow& window) {
  QQuickItem* content = window.contentItem();
  ASSERT_EQ(content->childItems().size(), 1);
  QQuickItem* root = content->childItems().first();
  EXPECT_EQ(root->size(), window.size());
  QQuickItem* word = findText(root, "Kestrovane");
  ASSERT_NE(word, nullptr);
  EXPECT_TRUE(word->isVisible());

  QImage image = window.grabWindow();
  ASSERT_FALSE(image.isNull());
  EXPECT_GT(qGray(image.pixel(5, 5)), 230);
  const QPointF centre = word->mapToScene(QPointF(word->width() / 2, word->height() / 2));
  bool inked = false;
  for (int x = 0; x < static_cast<int>(word->width()) && !inked; ++x) {
    QPointF p = word->mapToScene(QPointF(x, word->height() / 2));
    inked = qGray(image.pixel(p.toPoint())) < 128;
  }
  EXPECT_TRUE(inked) << "no text drawn around " << centre.x() << "," << centre.y();
}

}  // namespace test_support
