// The main window with the real engine and application library, under the
// offscreen platform.
#include "window/host_window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include "base/main_window.h"
#include "base/share_handoff.h"
#include "embedding/testing/wait.h"
#include "tests/support/fake_services.h"
#include "tests/support/host_log.h"
#include "tests/support/temporary_home.h"

namespace {

using embedding::testing::runUntil;

// Each test gets fake services and a HostWindow on the engine project in KV_BUILD_DIR's data
// folder; each test calls Create itself, or does not.
class HostWindowTest : public ::testing::Test {
 protected:
  static embedding::EngineProject Project() {
    // KV_BUILD_DIR must name a build folder that holds the engine data.
    return embedding::EngineProject(qEnvironmentVariable("KV_BUILD_DIR") + QStringLiteral("/data"));
  }

  bool CreateWindow() {
    return window.Create(QStringLiteral("Kestrovane"), QPoint(10, 10), QSize(1280, 720));
  }

  QWidget* Child() const {
    // The first direct child widget is taken to be the engine view's container.
    const auto children = window.GetHandle()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    return children.isEmpty() ? nullptr : children.first();
  }

  test_support::FakeServices fakes;
  HostWindow window{Project(), SharedContent(), fakes.bundle()};
};

TEST_F(HostWindowTest, IsHiddenUntilTheFirstFrameAndCloseOnlyHidesIt) {
  ASSERT_TRUE(CreateWindow());
  QWidget* handle = window.GetHandle();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->windowTitle(), QStringLiteral("Kestrovane"));
  EXPECT_FALSE(handle->isVisible());
  ASSERT_NE(window.GetPlatformHandler(), nullptr);

  // The window becomes visible only through OnFirstFrame, so this waits for the engine's first
  // frame.
  ASSERT_TRUE(runUntil([&] { return handle->isVisible(); })) << "shown at the first frame";
  ASSERT_NE(Child(), nullptr);
  EXPECT_EQ(Child()->geometry(), handle->rect()) << "the view fills the window";
  handle->resize(900, 600);
  // The view follows the resize later, so the test waits for it rather than checking at once.
  EXPECT_TRUE(runUntil([&] { return Child()->geometry() == QRect(0, 0, 900, 600); }));

  // close() sends a Close event, which HostWindow ignores and turns into a hide, because the fakes
  // report a notification area.
  handle->close();
  EXPECT_FALSE(handle->isVisible());
  EXPECT_EQ(window.GetHandle(), handle) << "closing keeps the window";
  EXPECT_NE(window.GetPlatformHandler(), nullptr);
}

TEST_F(HostWindowTest, TakesAShareHandOffThroughItsMessageChain) {
  ASSERT_TRUE(CreateWindow());
  SharedContent content;
  content.text = QStringLiteral("hello");

  // A record with the right tag but a payload that was not built by BuildShareHandOffPayload must
  // be refused with result 0.
  ShareHandOffEvent malformed(ShareHandOffRecord{kShareHandOffTag, QByteArray("junk")});
  QCoreApplication::sendEvent(window.GetHandle(), &malformed);
  EXPECT_EQ(malformed.result, 0);

  // Result 1 means the hand-off was taken, and taking it brings the window up.
  ShareHandOffEvent valid(ShareHandOffRecord{kShareHandOffTag, BuildShareHandOffPayload(content)});
  QCoreApplication::sendEvent(window.GetHandle(), &valid);
  EXPECT_EQ(valid.result, 1);
  EXPECT_TRUE(window.GetHandle()->isVisible());
}

using test_support::HostLog;

TEST_F(HostWindowTest, TakesFilesDroppedOnItsViewFilesFirst) {
  QTemporaryDir folder;
  ASSERT_TRUE(test_support::WriteTestFile(folder.path() + "/a.txt", "a"));
  ASSERT_TRUE(test_support::WriteTestFile(folder.path() + "/sub/b.txt", "b"));
  ASSERT_TRUE(CreateWindow());
  ASSERT_TRUE(runUntil([&] { return window.GetHandle()->isVisible(); }));
  // The engine's view: the window embedded in the main window.
  QWindow* content = nullptr;
  // The engine's window is the one with a parent; if several have one, the last found is used.
  for (QWindow* w : QGuiApplication::allWindows()) {
    if (w->parent() != nullptr) content = w;
  }
  ASSERT_NE(content, nullptr);

  HostLog log;
  QMimeData data;
  // A file and a folder holding one file are dropped together, so two dropped lists are expected.
  data.setUrls({QUrl::fromLocalFile(folder.path() + "/a.txt"), QUrl::fromLocalFile(folder.path() + "/sub")});
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // The drag must be accepted on entering or no drop follows; HostWindow accepts it when the data
  // carries URLs.
  QCoreApplication::sendEvent(content, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(content, &drop);
  EXPECT_TRUE(drop.isAccepted());
  // The dropped files reach the log later, so the test polls until two filesDropped lines are
  // there.
  ASSERT_TRUE(runUntil([&] { return HostLog::lines().filter("filesDropped").size() == 2; }))
      << HostLog::lines().join("\n").toStdString();
  const QStringList dropped = HostLog::lines().filter("filesDropped");
  EXPECT_TRUE(dropped[0].contains("with 1 entries"));
  EXPECT_TRUE(dropped[1].contains("with 2 entries")) << "the folder and its file";
}

TEST_F(HostWindowTest, QuitTearsTheHostDownAndEndsTheEventLoop) {
  ASSERT_TRUE(CreateWindow());
  window.SetQuitOnClose(true);
  ASSERT_TRUE(runUntil([&] { return window.GetHandle()->isVisible(); }));
  // The application sets its background mode as its window comes and goes.
  const std::size_t before = fakes.keepAwake->calls.size();

  // Quit runs from inside the loop and posts a QuitCloseEvent, which destroys the window. The
  // second timer ends the loop with 99 if teardown never ends it, so a hang fails instead of
  // blocking.
  QTimer::singleShot(0, [&] { window.Quit(); });
  QTimer::singleShot(20000, [] { QCoreApplication::exit(99); });
  // The program's own loop: it resets its quit state when it returns.
  EXPECT_EQ(QCoreApplication::exec(), 0);

  // Destroy leaves neither a handle nor a platform handler.
  EXPECT_EQ(window.GetHandle(), nullptr);
  EXPECT_EQ(window.GetPlatformHandler(), nullptr);
  ASSERT_GT(fakes.keepAwake->calls.size(), before);
  EXPECT_FALSE(fakes.keepAwake->calls.back()) << "keep-awake withdrawn";
}

// Without a notification area a hidden window could not be brought back:
// closing it quits as Quit does.
TEST_F(HostWindowTest, WithoutANotificationAreaClosingQuits) {
  *fakes.notificationArea = false;
  ASSERT_TRUE(CreateWindow());
  window.SetQuitOnClose(true);
  ASSERT_TRUE(runUntil([&] { return window.GetHandle()->isVisible(); }));

  // With no notification area, HostWindow answers the close with Quit, so the loop ends with 0 as
  // in the test above.
  QTimer::singleShot(0, [&] { window.GetHandle()->close(); });
  QTimer::singleShot(20000, [] { QCoreApplication::exit(99); });
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_EQ(window.GetHandle(), nullptr);
  EXPECT_EQ(window.GetPlatformHandler(), nullptr);
}

// An empty folder as the project has no application library, so the view controller gives no
// engine or view and Create fails before any platform handler is made.
TEST(HostWindowCreation, FailsWithoutTheApplicationLibrary) {
  QTemporaryDir empty;
  test_support::FakeServices fakes;
  HostWindow window(embedding::EngineProject(empty.path()), SharedContent(), fakes.bundle());
  EXPECT_FALSE(window.Create(QStringLiteral("Kestrovane"), QPoint(10, 10), QSize(1280, 720)));
  EXPECT_EQ(window.GetPlatformHandler(), nullptr);
}

}  // namespace
