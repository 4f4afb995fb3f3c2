/*
 * Tests the single-instance startup. InstanceFolder chooses the folder for the lock and socket,
 * SingleInstanceLock lets one holder in at a time, and HandOffServer takes shared content from a
 * second start. That second start runs on its own thread with blocking socket calls, while the
 * main thread spins the event loop through runUntil so the server can answer. HandOffWindow stands
 * in for the main window: it records each ShareHandOffEvent and sets the result the sender gets
 * back.
 */
#include "startup/single_instance.h"

#include <atomic>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QWidget>
#include <QtEndian>

#include "base/main_window.h"
#include "embedding/testing/wait.h"
#include "tests/support/scoped_env.h"

namespace {

using embedding::testing::runFor;
using embedding::testing::runUntil;
using test_support::ScopedEnv;

// lstat examines a link itself rather than its target. The 07777 mask keeps the permission and
// special bits and drops the file type.
unsigned ModeOf(const QString& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0);
  return status.st_mode & 07777;
}

TEST(InstanceFolder, PrefersTheRuntimeFolder) {
  ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/4242");
  // An absolute XDG_RUNTIME_DIR is returned as given, and the fallback base is not consulted.
  EXPECT_EQ(InstanceFolder(QStringLiteral("/nonexistent")), QStringLiteral("/run/user/4242"));
}

TEST(InstanceFolder, FallsBackToAnOwnerOnlyFolder) {
  ScopedEnv runtime("XDG_RUNTIME_DIR", QByteArray());
  QTemporaryDir base;
  // The fallback is the base plus "Kestrovane-" and the user id, so uid 1000 gives
  // base/Kestrovane-1000.
  const QString expected = base.path() + "/Kestrovane-" + QString::number(getuid());

  EXPECT_EQ(InstanceFolder(base.path()), expected);
  EXPECT_EQ(ModeOf(expected), 0700u);

  // After the folder is loosened to 0777, the next call returns the same path with the mode set
  // back to 0700.
  ASSERT_EQ(::chmod(QFile::encodeName(expected).constData(), 0777), 0);
  EXPECT_EQ(InstanceFolder(base.path()), expected);
  EXPECT_EQ(ModeOf(expected), 0700u) << "looser permissions are tightened";
}

TEST(InstanceFolder, RefusesAFolderItCannotTrust) {
  // A relative runtime folder is not used, so the fallback under the base applies.
  ScopedEnv runtime("XDG_RUNTIME_DIR", "relative/path");
  QTemporaryDir base;
  QTemporaryDir elsewhere;
  const QString folder = base.path() + "/Kestrovane-" + QString::number(getuid());

  // A symbolic link at the folder's name makes InstanceFolder return an empty string.
  ASSERT_TRUE(QFile::link(elsewhere.path(), folder));
  EXPECT_EQ(InstanceFolder(base.path()), QString()) << "a link planted in its place";
  ASSERT_TRUE(QFile::remove(folder));

  // Only root can give the folder another owner, so this check runs only as root.
  if (getuid() == 0) {
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 4242, 4242), 0);
    EXPECT_EQ(InstanceFolder(base.path()), QString()) << "a folder owned by someone else";
  }
}

TEST(SingleInstanceLock, IsHeldByOneHolderAtATime) {
  QTemporaryDir folder;
  SingleInstanceLock first(folder.path());
  SingleInstanceLock second(folder.path());
  // A second lock on the same folder is refused even within one process while the first holds it.
  // It succeeds after Release. An empty folder path yields unavailable.
  EXPECT_EQ(first.Acquire(), SingleInstanceLock::State::acquired);
  EXPECT_EQ(second.Acquire(), SingleInstanceLock::State::alreadyRunning);
  EXPECT_EQ(ModeOf(first.lockPath()), 0600u);
  first.Release();
  EXPECT_EQ(second.Acquire(), SingleInstanceLock::State::acquired);
  EXPECT_EQ(SingleInstanceLock(QString()).Acquire(), SingleInstanceLock::State::unavailable);
}

// Stands in for the main window: records the hand-offs it is sent.
class HandOffWindow : public QWidget {
 public:
  // Returning true marks the hand-off as handled. Every other event goes to QWidget, so showing
  // and visibility behave normally.
  bool event(QEvent* event) override {
    if (event->type() == ShareHandOffEvent::EventType()) {
      auto* handOff = static_cast<ShareHandOffEvent*>(event);
      records.push_back(handOff->record);
      handOff->result = answer;
      return true;
    }
    return QWidget::event(event);
  }
  // The result sent back: 1 makes ForwardSharedContent return true, and 0 makes it return false.
  int answer = 1;
  std::vector<ShareHandOffRecord> records;
};

class HandOffServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lock must be held before the server listens on its socket path.
    ASSERT_TRUE(lock.Acquire() == SingleInstanceLock::State::acquired);
    ASSERT_TRUE(server.Listen());
  }

  // A second start runs in its own thread: its calls block.
  template <class Body>
  void RunSecondStart(Body body) {
    std::atomic<bool> finished{false};
    std::thread second([&] {
      body();
      finished = true;
    });
    // The main thread runs events here for up to 20 s. Joining before the assert keeps the thread
    // from outliving the locals that body captures.
    const bool done = runUntil([&] { return finished.load(); }, std::chrono::seconds(20));
    second.join();
    ASSERT_TRUE(done);
  }

  bool Connect(QLocalSocket& socket) {
    socket.connectToServer(lock.socketPath());
    return socket.waitForConnected(3000);
  }

  SharedContent Content() {
    SharedContent content;
    content.files = {QStringLiteral("/home/u/a.txt")};
    content.text = QStringLiteral("note");
    return content;
  }

  // Member order matters: the lock needs the folder's path, and the server needs the lock's socket
  // path and the window.
  QTemporaryDir folder;
  SingleInstanceLock lock{folder.path()};
  HandOffWindow window;
  HandOffServer server{lock.socketPath(), &window};
};

TEST_F(HandOffServerTest, DeliversTheRecordAnswersAndRaisesTheWindow) {
  bool accepted = false;
  RunSecondStart([&] {
    QLocalSocket socket;
    ASSERT_TRUE(Connect(socket));
    accepted = ForwardSharedContent(&socket, Content());
  });
  EXPECT_TRUE(accepted);
  ASSERT_EQ(window.records.size(), 1u);
  EXPECT_EQ(window.records[0].tag, kShareHandOffTag);
  // The payload received must equal what BuildShareHandOffPayload gives for the same content.
  EXPECT_EQ(window.records[0].payload, BuildShareHandOffPayload(Content()));
  EXPECT_TRUE(runUntil([&] { return window.isVisible(); }));
}

TEST_F(HandOffServerTest, ARefusedShareStillRaisesTheWindow) {
  window.answer = 0;
  bool accepted = true;
  RunSecondStart([&] {
    QLocalSocket socket;
    ASSERT_TRUE(Connect(socket));
    accepted = ForwardSharedContent(&socket, Content());
  });
  EXPECT_FALSE(accepted);
  EXPECT_EQ(window.records.size(), 1u);
  EXPECT_TRUE(runUntil([&] { return window.isVisible(); }));
}

TEST_F(HandOffServerTest, NothingSharedSendsNothingButRaisesTheWindow) {
  // With empty content, no record is sent, but the running window is still shown.
  RunSecondStart([&] { HandOffToRunningInstance(lock.socketPath(), SharedContent()); });
  EXPECT_TRUE(runUntil([&] { return window.isVisible(); }));
  EXPECT_TRUE(window.records.empty());
}

TEST_F(HandOffServerTest, DropsARecordAboveTheCapWithoutReadingIt) {
  bool closedByServer = false;
  RunSecondStart([&] {
    QLocalSocket socket;
    ASSERT_TRUE(Connect(socket));
    char header[kHandOffHeaderSize];
    // The header holds the tag little-endian at its start and the payload length as a quint32 at
    // offset 8. The length is one over kMaximumHandOffPayload, so the server should close without
    // reading on.
    qToLittleEndian(kShareHandOffTag, header);
    qToLittleEndian(quint32(kMaximumHandOffPayload + 1), header + 8);
    socket.write(header, sizeof header);
    socket.waitForBytesWritten(3000);
    closedByServer = socket.waitForDisconnected(5000);
  });
  EXPECT_TRUE(closedByServer);
  // Lets pending events run before checking that nothing was recorded.
  runFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(window.records.empty());
  EXPECT_FALSE(window.isVisible());
}

TEST_F(HandOffServerTest, DropsAStalledSenderAfterTheTimeLimit) {
  bool closedByServer = false;
  RunSecondStart([&] {
    QLocalSocket socket;
    ASSERT_TRUE(Connect(socket));
    // Sends only four bytes, fewer than a header. The wait allows 3000 ms beyond
    // kShareHandOffTimeoutMs for the server to close the connection.
    socket.write("KSTV", 4);  // part of a header, then nothing
    socket.waitForBytesWritten(3000);
    closedByServer = socket.waitForDisconnected(kShareHandOffTimeoutMs + 3000);
  });
  EXPECT_TRUE(closedByServer);
  EXPECT_TRUE(window.records.empty());
  EXPECT_FALSE(window.isVisible());
}

TEST(HandOffToRunningInstance, ReturnsAtOnceWithoutARunningInstance) {
  QTemporaryDir folder;
  SharedContent content;
  content.files = {QStringLiteral("/a")};
  // Nothing listens on this path, so the call must return instead of blocking.
  // ForwardSharedContent also returns false for a null socket, and for empty content on an
  // unconnected socket.
  HandOffToRunningInstance(folder.path() + "/none.socket", content);
  QLocalSocket unconnected;
  EXPECT_FALSE(ForwardSharedContent(nullptr, content));
  EXPECT_FALSE(ForwardSharedContent(&unconnected, SharedContent()));
}

}  // namespace
