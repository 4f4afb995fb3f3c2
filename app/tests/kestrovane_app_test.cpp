#include "kestrovane_app.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <gtest/gtest.h>

#include "tests/support/root_view.h"

namespace {

using test_support::expectRootView;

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

TEST(KestrovaneAppTest, StartsWithTheSplashFillingTheWindow) {
  TestContext context;
  KestrovaneApp* app = KestrovaneApp::start(context);
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->parent(), context.quickWindow.contentItem());
  expectRootView(context.quickWindow);
}

}  // namespace
