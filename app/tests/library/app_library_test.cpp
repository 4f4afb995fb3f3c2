// The application library as the host runs it: loaded from data/ by the
// engine. A program of its own, since a process that also links the library's
// code statically would register its QML module twice.
#include <QCoreApplication>
#include <QFileInfo>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include "embedding/engine.h"
#include "embedding/testing/wait.h"
#include "tests/support/root_view.h"

namespace {

using embedding::testing::runUntil;
using test_support::expectRootView;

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
