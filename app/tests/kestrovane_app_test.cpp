#include "kestrovane_app.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <gtest/gtest.h>

#include "embedding/testing/wait.h"

namespace {

using embedding::testing::runUntil;

bool useSoftwareRenderer() {
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  return true;
}

class TestContext : public embedding::AppContext {
 public:
  TestContext() {
    quickWindow.resize(480, 320);
    quickWindow.contentItem()->setSize(quickWindow.size());
  }
  embedding::BinaryMessenger& messenger() override { return messengers.app(); }
  QQmlEngine& qmlEngine() override { return engine; }
  QQuickWindow& window() override { return quickWindow; }
  QString assetsPath() const override { return QString(); }

  bool software = useSoftwareRenderer();  // before the window exists
  embedding::MessengerPair messengers;
  QQuickWindow quickWindow;
  QQmlEngine engine;
};

QQuickItem* findText(QQuickItem* item, const QString& text) {
  if (item->property("text").toString() == text) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = findText(child, text)) return found;
  }
  return nullptr;
}

// The root view fills the window and shows the product word on a light
// background.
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

TEST(KestrovaneAppTest, ShowsTheProductWordFillingTheWindow) {
  TestContext context;
  KestrovaneApp* app = KestrovaneApp::start(context);
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->parent(), context.quickWindow.contentItem());
  expectRootView(context.quickWindow);
}

TEST(KestrovaneAppTest, LibraryStartsThroughTheEngine) {
  embedding::EngineProject project(QCoreApplication::applicationDirPath() + "/../data");
  project.setEntrypointArguments({"--startup"});
  EXPECT_TRUE(QFileInfo(project.assetsPath() + "/images/kestrovane_logo.png").isFile());
  embedding::ViewController controller(640, 400, project);
  ASSERT_NE(controller.engine(), nullptr);
  ASSERT_NE(controller.view(), nullptr);
  auto* window = qobject_cast<QQuickWindow*>(controller.view()->nativeWindow());
  ASSERT_NE(window, nullptr);
  expectRootView(*window);
  bool framed = false;
  controller.engine()->setNextFrameCallback([&] { framed = true; });
  EXPECT_TRUE(runUntil([&] { return framed; }));
}

}  // namespace
