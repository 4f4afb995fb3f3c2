#include "kestrovane_app.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QWindow>
#include <gtest/gtest.h>

#include "controllers/kestrovane_controller.h"
#include "embedding/testing/wait.h"
#include "tests/support/root_view.h"

namespace {

using namespace std::chrono_literals;
using embedding::testing::runUntil;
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

// The foreground is the main window's (the window that holds the view):
// shown, with the keyboard in it or in the view. Another window of the
// program taking the keyboard, as the status window does, puts the
// application in the background, and so does hiding the main window.
TEST(KestrovaneAppTest, ForegroundFollowsTheMainWindow) {
  QWindow main;  // outlives the view, which it holds
  main.resize(480, 320);
  TestContext context;
  context.quickWindow.setParent(&main);
  KestrovaneApp* app = KestrovaneApp::start(context);
  ASSERT_NE(app, nullptr);
  KestrovaneController* controller = app->controller();
  QWindow popup;
  popup.resize(320, 226);

  struct Step {
    const char* name;
    std::function<void()> act;
    bool foreground;
  };
  const Step steps[] = {
      {"main window shown, keyboard in the view",
       [&] {
         main.show();
         context.quickWindow.show();
         context.quickWindow.requestActivate();
       },
       true},
      {"the status window takes the keyboard",
       [&] {
         popup.show();
         popup.requestActivate();
       },
       false},
      {"the main window takes it back", [&] { main.requestActivate(); }, true},
      {"the main window hidden", [&] { main.hide(); }, false},
      {"the main window shown without the keyboard",
       [&] {
         main.show();
         popup.requestActivate();
       },
       false},
      {"and activated", [&] { main.requestActivate(); }, true},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_TRUE(runUntil([&] { return controller->isAppForeground() == step.foreground; }, 5s)) << step.name;
  }
}

}  // namespace
