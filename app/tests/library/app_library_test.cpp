// The application library as the host runs it: loaded from data/ by the
// engine. A program of its own, since a process that also links the library's
// code statically would register its QML module twice.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <qqml.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QQuickWindow>

#include "embedding/engine.h"
#include "embedding/testing/wait.h"
#include "screens/qml_module.h"
#include "tests/support/root_view.h"

namespace {

using embedding::testing::runUntil;
using test_support::expectRootView;

embedding::EngineProject project() {
  return embedding::EngineProject(QCoreApplication::applicationDirPath() + "/../data");
}

int typeId(const QByteArray& name) { return qmlTypeId(qml_module::kUri, 1, 0, name.constData()); }

TEST(KestrovaneAppTest, LibraryStartsThroughTheEngine) {
  embedding::EngineProject project = ::project();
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

// What is left of the application after its teardown keeps its code: the
// library stays loaded, and a second start in the same process finds its
// QML types registered once.
TEST(KestrovaneAppTest, LibraryStaysLoadedAndStartsAgain) {
  const QByteArray library = QFile::encodeName(project().appLibraryPath());
  for (int start = 0; start < 2; ++start) {
    embedding::ViewController controller(640, 400, project());
    ASSERT_NE(controller.engine(), nullptr) << "start " << start;
    auto* window = qobject_cast<QQuickWindow*>(controller.view()->nativeWindow());
    ASSERT_NE(window, nullptr);
    expectRootView(*window);
    for (const QByteArray& name : qml_module::cppTypeNames()) {
      EXPECT_GE(typeId(name), 0) << name.constData();
    }
  }
  void* stillLoaded = dlopen(library.constData(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(stillLoaded, nullptr) << "the library was unloaded";
  if (stillLoaded) {
    dlclose(stillLoaded);
  }
}

}  // namespace
