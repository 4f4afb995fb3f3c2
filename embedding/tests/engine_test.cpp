/*
 * Tests how a ViewController starts an application library from an EngineProject, links its
 * messenger to the host, and stops it again. Each test builds a project over the kv_test_app data
 * folder beside the test program, passing entry-point arguments that select what the test
 * application does. It then drives the Qt event loop with runUntil or runFor while waiting for
 * messages the application sends back. libraryLoaded probes with dlopen whether the application
 * library is still mapped, and environment variables set by the application show whether its
 * content was released. Several tests pin down the next-frame callback: replacement,
 * re-registration from inside itself, timing against a real frame, and being dropped with the
 * controller.
 */
#include "embedding/engine.h"

#include <dlfcn.h>

#include <optional>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QWidget>
#include <gtest/gtest.h>

#include "embedding/codec.h"
#include "embedding/testing/wait.h"

namespace embedding {
namespace {

using namespace std::chrono_literals;
using testing::runFor;
using testing::runUntil;

// Paths are built from the directory of the test executable, so the engine-data folders must sit
// next to it.
QString dataFolder(const char* name) {
  return QCoreApplication::applicationDirPath() + "/engine-data/" + name;
}

// Each test passes the flags that select the behaviour it checks; the default is no arguments at
// all.
EngineProject testProject(std::vector<std::string> arguments = {}) {
  EngineProject project(dataFolder("kv_test_app"));
  project.setEntrypointArguments(std::move(arguments));
  return project;
}

bool libraryLoaded(const EngineProject& project) {
  // RTLD_NOLOAD makes dlopen return a handle only if the library is already mapped, without
  // loading it. The reference this takes is dropped at once, so the probe itself never keeps the
  // library loaded.
  void* handle = dlopen(project.appLibraryPath().toUtf8().constData(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

// What the test application reported from its entry point.
std::optional<ValueMap> waitForStart(Engine& engine) {
  std::optional<ValueMap> report;
  // A report is kept only if the payload decodes to a ValueMap; any other message leaves report
  // empty, and the wait gives up after 5 seconds, returning nullopt.
  engine.messenger().setMessageHandler("test/started", [&](const QByteArray& m, BinaryReply) {
    auto v = decodeValue(m);
    if (v && v->is<ValueMap>()) report = *v->get<ValueMap>();
  });
  runUntil([&] { return report.has_value(); }, 5s);
  // The handler captures the local report by reference, so it is removed before this function
  // returns and can never be called with report gone.
  engine.messenger().setMessageHandler("test/started", nullptr);
  return report;
}

TEST(EngineProjectTest, RelativeFolderIsBesideTheProgram) {
  EngineProject project("data");
  const QString dir = QCoreApplication::applicationDirPath();
  EXPECT_EQ(project.dataPath(), dir + "/data");
  EXPECT_EQ(project.assetsPath(), dir + "/data/assets");
  EXPECT_EQ(project.appLibraryPath(), dir + "/data/libapp.so");
  // A trailing slash on an absolute folder is dropped: "/opt/k/data/" yields "/opt/k/data".
  EXPECT_EQ(EngineProject("/opt/k/data/").dataPath(), "/opt/k/data");
}

TEST(ViewControllerTest, EntryPointReceivesTheArgumentsUnchangedAndInOrder) {
  // Covers an empty string, spaces, non-ASCII text, an emoji and a flag that differs from another
  // only in case, so any splitting, trimming, re-encoding or case folding would show in the
  // report.
  const std::vector<std::string> arguments = {
      "--startup", "", "/home/jö/Пример файл.txt", "two words", "--STARTUP", "😀",
  };
  EngineProject project = testProject(arguments);
  ViewController controller(640, 480, project);
  ASSERT_NE(controller.engine(), nullptr);
  ASSERT_NE(controller.view(), nullptr);
  auto report = waitForStart(*controller.engine());
  ASSERT_TRUE(report);
  ValueList expected;
  for (const std::string& a : arguments) expected.emplace_back(a);
  EXPECT_EQ(report->at("arguments"), Value(expected));
  EXPECT_EQ(report->at("terminated"), Value(true));
  EXPECT_EQ(report->at("assets"), Value((dataFolder("kv_test_app") + "/assets").toStdString()));
  EXPECT_EQ(controller.view()->nativeWindow()->size(), QSize(640, 480));
}

TEST(ViewControllerTest, NoArguments) {
  ViewController controller(100, 100, testProject());
  ASSERT_NE(controller.engine(), nullptr);
  auto report = waitForStart(*controller.engine());
  ASSERT_TRUE(report);
  EXPECT_EQ(report->at("arguments"), Value(ValueList{}));
  EXPECT_EQ(report->at("terminated"), Value(true));
}

TEST(ViewControllerTest, HostAndApplicationEndsAreConnected) {
  ViewController controller(100, 100, testProject());
  ASSERT_NE(controller.engine(), nullptr);
  std::optional<QByteArray> reply;
  controller.engine()->messenger().send("test/echo", "hello",
                                        [&](const QByteArray& r) { reply = r; });
  ASSERT_TRUE(runUntil([&] { return reply.has_value(); }));
  EXPECT_EQ(*reply, "hello");
}

TEST(ViewControllerTest, FailedStartGivesNoEngineOrView) {
  struct Case {
    const char* name;
    EngineProject project;
    bool staysLoaded;  // its code ran
  };
  EngineProject failing = testProject({"--fail"});
  const Case cases[] = {
      {"missing library", EngineProject(dataFolder("missing")), false},
      {"library without entry point", EngineProject(dataFolder("kv_test_app_without_entry")), false},
      {"entry point returns non-zero", failing, true},
  };
  for (const Case& c : cases) {
    // The variable is process-wide and cleared before every case, so the check after the loop sees
    // only what the last case left: the one whose entry point ran and returned non-zero.
    qunsetenv("KV_TEST_APP_RELEASED");
    {
      // The inner scope destroys the controller before the library is probed, so staysLoaded
      // describes the state after the failed start is cleaned up: a library whose code never ran
      // is unloaded, while one whose entry point ran stays mapped.
      ViewController controller(100, 100, c.project);
      EXPECT_EQ(controller.engine(), nullptr) << c.name;
      EXPECT_EQ(controller.view(), nullptr) << c.name;
    }
    EXPECT_EQ(libraryLoaded(c.project), c.staysLoaded) << c.name;
  }
  EXPECT_EQ(qgetenv("KV_TEST_APP_RELEASED"), "1") << "content of a failed start was kept";
}

// The stop releases the content, runs the application's teardown while the
// messenger still carries its messages, and keeps the library, whose code
// what is left of the application may still run.
TEST(ViewControllerTest, StopWaitsForTheApplicationsTeardownAndKeepsTheLibrary) {
  // Both flags are process-wide, so they are cleared first in case an earlier test set them.
  qunsetenv("KV_TEST_APP_RELEASED");
  qunsetenv("KV_TEST_APP_LATE_RELEASED");
  EngineProject project = testProject();
  std::optional<QByteArray> teardown;
  {
    ViewController controller(100, 100, project);
    ASSERT_NE(controller.engine(), nullptr);
    EXPECT_TRUE(libraryLoaded(project));
    controller.engine()->messenger().setMessageHandler(
        "test/teardown", [&](const QByteArray& message, BinaryReply) { teardown = message; });
    // A message still on its way to the application's handler is dropped.
    controller.engine()->messenger().send("test/echo", "late", [](const QByteArray&) {});
  }
  EXPECT_EQ(qgetenv("KV_TEST_APP_RELEASED"), "1");
  EXPECT_EQ(qgetenv("KV_TEST_APP_LATE_RELEASED"), "1") << "an object deleted later outlived the stop";
  // If the teardown message never arrived, teardown is still nullopt and this comparison fails.
  EXPECT_EQ(teardown, QByteArray("ended")) << "the stop did not wait for the teardown";
  EXPECT_TRUE(libraryLoaded(project));
  // Runs the loop once more so any event left queued by the stop is processed inside this test.
  runFor(20ms);
}

TEST(ViewControllerTest, ATeardownThatNeverEndsHoldsTheStopOnlySoLong) {
  QElapsedTimer stop;
  {
    ViewController controller(100, 100, testProject({"--endless-teardown"}));
    ASSERT_NE(controller.engine(), nullptr);
    // The timer starts just before the scope ends, so it measures only the controller's
    // destruction.
    stop.start();
  }
  // kStopHoldLimit's count is compared with elapsed milliseconds: for a limit of L ms the stop
  // must take from L−50 up to L+4999 ms, so it neither returns early nor hangs on the endless
  // teardown.
  EXPECT_GE(stop.elapsed(), kStopHoldLimit.count() - 50);
  EXPECT_LT(stop.elapsed(), kStopHoldLimit.count() + 5000);
}

TEST(ViewControllerTest, NextFrameCallbackOfAHiddenViewRunsOnce) {
  ViewController controller(100, 100, testProject({"--startup"}));
  ASSERT_NE(controller.engine(), nullptr);
  // The window was never shown, so nothing is exposed for rendering, yet the callback must still
  // run once.
  ASSERT_FALSE(controller.view()->nativeWindow()->isExposed());
  int first = 0;
  int second = 0;
  controller.engine()->setNextFrameCallback([&] { ++first; });
  controller.engine()->setNextFrameCallback([&] { ++second; });  // replaces the first
  EXPECT_EQ(second, 0) << "ran inside the registration";
  ASSERT_TRUE(runUntil([&] { return second == 1; }));
  // A forced redraw after the callback ran must neither run it again nor revive the replaced first
  // one.
  controller.forceRedraw();
  runFor(50ms);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST(ViewControllerTest, NextFrameCallbackMayRegisterTheNext) {
  ViewController controller(100, 100, testProject());
  ASSERT_NE(controller.engine(), nullptr);
  Engine* engine = controller.engine();
  int runs = 0;
  // The callback registers itself again from inside its own run. It refers to again by reference,
  // which lives for the whole test. After the third run it stops, and the extra wait below checks
  // that no fourth run follows.
  std::function<void()> again = [&] {
    if (++runs < 3) engine->setNextFrameCallback(again);
  };
  engine->setNextFrameCallback(again);
  ASSERT_TRUE(runUntil([&] { return runs == 3; }));
  runFor(50ms);
  EXPECT_EQ(runs, 3);
}

TEST(ViewControllerTest, NextFrameCallbackOfAnEmbeddedShownViewRunsAtAFrame) {
  ViewController controller(320, 200, testProject());
  ASSERT_NE(controller.view(), nullptr);
  QWindow* window = controller.view()->nativeWindow();
  QWidget top;
  // Putting the window in a container inside a shown top-level widget exposes it, so real frames
  // are rendered and swapped.
  QWidget* container = QWidget::createWindowContainer(window, &top);
  container->setGeometry(0, 0, 320, 200);
  top.resize(320, 200);
  top.show();
  ASSERT_TRUE(runUntil([&] { return window->isExposed(); }));

  int runs = 0;
  bool frameSeen = false;
  // frameSwapped exists only on QQuickWindow, so the view's native window is used as one here.
  auto* quick = static_cast<QQuickWindow*>(window);
  QObject::connect(quick, &QQuickWindow::frameSwapped, &top, [&] { frameSeen = true; });
  runFor(50ms);  // let the first frames after showing pass
  // Reset after the first frames, so frameSeen records only a frame swapped after the callback is
  // registered.
  frameSeen = false;
  controller.engine()->setNextFrameCallback([&] {
    EXPECT_TRUE(frameSeen) << "ran before the frame";
    ++runs;
  });
  ASSERT_TRUE(runUntil([&] { return runs == 1; }));
  controller.forceRedraw();
  runFor(50ms);
  EXPECT_EQ(runs, 1);
}

TEST(ViewControllerTest, PendingNextFrameCallbackDiesWithTheController) {
  int runs = 0;
  {
    ViewController controller(100, 100, testProject());
    ASSERT_NE(controller.engine(), nullptr);
    // The callback is still pending when the controller is destroyed; running the loop afterwards
    // shows it was discarded, not run later.
    controller.engine()->setNextFrameCallback([&] { ++runs; });
  }
  runFor(50ms);
  EXPECT_EQ(runs, 0);
}

TEST(ViewControllerTest, ContainerDestroyedBeforeTheController) {
  ViewController controller(100, 100, testProject());
  ASSERT_NE(controller.view(), nullptr);
  {
    QWidget top;
    QWidget::createWindowContainer(controller.view()->nativeWindow(), &top);
    top.show();
    runFor(20ms);
  }  // the container takes the window with it
  // The controller then runs the loop and is destroyed with its window already gone; the test
  // passes if neither step crashes.
  runFor(20ms);
}

}  // namespace
}  // namespace embedding
