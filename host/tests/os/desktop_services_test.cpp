// The Linux implementations of the desktop services, against a private bus
// with fake services on it, and without any bus; the opener of files and
// links with a script standing in for the desktop's.
#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>

#include "embedding/testing/wait.h"
#include "os/clipboard.h"
#include "os/desktop_launcher.h"
#include "os/file_revealer.h"
#include "os/keep_awake.h"
#include "os/session_bus.h"
#include "tests/support/fake_dbus_services.h"
#include "tests/support/fake_services.h"
#include "tests/support/private_bus.h"
#include "tests/support/await.h"
#include "tests/support/scoped_env.h"

namespace {

using namespace std::chrono_literals;
using embedding::testing::runFor;
using embedding::testing::runUntil;
using test_support::ScopedEnv;
// Wraps test_support::await so each expectation can take a launcher's or revealer's coroutine
// result as a plain bool; the task is moved in because it is taken by value.
const auto Await = [](QCoro::Task<bool> task) { return test_support::await(std::move(task)); };

// A bus provider that never yields a connection, used to drive each service down its path for when
// there is no bus.
os::BusProvider NoBus() {
  return [] { return std::optional<QDBusConnection>(); };
}

// Fixture for tests that need a private dbus-daemon; SetUp fails at once when the daemon is not
// running, so no later assertion runs against a missing bus.
class PrivateBusTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(bus.started()) << "dbus-daemon did not start"; }

  // Each call of the returned provider connects under the name "client", apart from the "service"
  // connections the fakes register on; it captures this, so it must not outlive the fixture.
  os::BusProvider Client() {
    return [this] { return std::optional<QDBusConnection>(bus.Connect("client")); };
  }

  test_support::PrivateBus bus;
};

// With the address variable empty and XDG_RUNTIME_DIR pointing at a fresh empty folder, SessionBus
// has no bus to find and must return nothing; ScopedEnv puts both variables back when the test
// ends.
TEST(SessionBus, IsAbsentWithoutAnAddress) {
  QTemporaryDir runtime;
  ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", QByteArray());
  ScopedEnv folder("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  EXPECT_FALSE(os::SessionBus().has_value());
}

// The opener is a script here; what the desktop's xdg-open says by its exit
// status, it says by its own.
class OpenerTest : public ::testing::Test {
 protected:
  // Writes an sh script that first records its first argument in "asked" next to itself and then
  // runs the given body. The returned path is passed to SystemLauncher as the opener. For example,
  // the body "exit 3" records the URL and ends with status 3.
  QString Opener(const QByteArray& body) {
    const QString path = folder.filePath("opener");
    QFile script(path);
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho \"$1\" > \"$(dirname \"$0\")/asked\"\n" + body + "\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
  }
  // The trimmed URL the last script run recorded, or an empty string if no run has written the
  // file.
  QString Asked() {
    QFile asked(folder.filePath("asked"));
    return asked.open(QIODevice::ReadOnly) ? QString::fromUtf8(asked.readAll()).trimmed() : QString();
  }
  QTemporaryDir folder;
};

TEST_F(OpenerTest, AnswersByTheOpenersExitStatus) {
  struct Case {
    QByteArray body;
    bool opened;
  };
  // 3: no program for it (xdg-open's "operation impossible"); 4: it failed.
  for (const Case& c : {Case{"exit 0", true}, Case{"exit 3", false}, Case{"exit 4", false}}) {
    SCOPED_TRACE(c.body.toStdString());
    // Removing the previous case's record makes Asked() report this run's argument, not a leftover
    // from before.
    QFile::remove(folder.filePath("asked"));
    // However loaded the machine, the verdict comes from the exit status.
    const auto launcher = os::SystemLauncher(Opener(c.body), 60s);
    EXPECT_EQ(Await(launcher->Open(QUrl::fromLocalFile("/tmp/a b#c.txt"))), c.opened);
    // The path holds a space and a '#', so the expected value checks that the opener receives the
    // encoded file URL, with %20 and %23, and not the raw path.
    EXPECT_EQ(Asked(), "file:///tmp/a%20b%23c.txt");
  }
  // An opener path that does not exist must give false.
  EXPECT_FALSE(Await(os::SystemLauncher(folder.filePath("missing"), 60s)->Open(QUrl("https://example.org"))));
}

TEST_F(OpenerTest, AnOpenerThatKeepsRunningHasOpenedAndIsLeftRunning) {
  // A generic desktop's xdg-open runs the program it starts in the foreground.
  const QString opener = Opener("echo $$ > \"$(dirname \"$0\")/pid\"\nexec sleep 60");
  {
    // The 200 ms wait is far shorter than the script's 60 s sleep, so a true result means an
    // opener still running when the wait ends counts as opened; the block then destroys the
    // launcher.
    const auto launcher = os::SystemLauncher(opener, 200ms);
    EXPECT_TRUE(Await(launcher->Open(QUrl("https://example.org/page"))));
  }
  QFile pidFile(folder.filePath("pid"));
  // The script writes its pid before exec, and exec keeps the pid, so the number read is the
  // sleeping process itself.
  ASSERT_TRUE(runUntil([&] { return pidFile.size() > 0; }));
  ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
  const pid_t pid = pidFile.readAll().trimmed().toInt();
  ASSERT_GT(pid, 0);
  // Signal 0 only probes whether the process exists.
  EXPECT_EQ(::kill(pid, 0), 0) << "still running after the launcher went";
  // getsid returning the pid itself means the opener leads its own session.
  EXPECT_EQ(::getsid(pid), pid) << "in a session of its own";
  ::kill(pid, SIGTERM);
  // Reaped by the launcher's watch once it ends.
  EXPECT_TRUE(runUntil([&] { return ::waitpid(pid, nullptr, WNOHANG) == -1 && errno == ECHILD; }));
}

// Without a bus, revealing a file opens its parent folder through the launcher, and Reveal reports
// what the launcher reported.
TEST(FileRevealer, OpensTheFoldersParentWithoutABus) {
  auto launcher = std::make_shared<test_support::FakeLauncher>();
  os::DBusFileRevealer revealer(launcher, NoBus());
  EXPECT_TRUE(Await(revealer.Reveal("/home/u/Downloads/Kestrovane/a b.txt")));
  ASSERT_EQ(launcher->opened.size(), 1u);
  EXPECT_EQ(launcher->opened[0], QUrl::fromLocalFile("/home/u/Downloads/Kestrovane"));

  // From here on the fake launcher reports failure, so both the fallback and the empty path must
  // give false.
  launcher->result = false;
  EXPECT_FALSE(Await(revealer.Reveal("/home/u/a.txt")));
  EXPECT_FALSE(Await(revealer.Reveal(QString())));
}

TEST_F(PrivateBusTest, FileRevealerFallsBackWhenNoFileManagerIsThere) {
  auto launcher = std::make_shared<test_support::FakeLauncher>();
  os::DBusFileRevealer revealer(launcher, Client());
  // An unknown service is an answer, not a time-out (which would count as shown
  // and open nothing), so the parent folder is opened.
  EXPECT_TRUE(Await(revealer.Reveal("/tmp/x/y.txt")));
  // Exactly one open, of the parent folder, and not of the file.
  ASSERT_EQ(launcher->opened.size(), 1u);
  EXPECT_EQ(launcher->opened[0], QUrl::fromLocalFile("/tmp/x"));
}

TEST_F(PrivateBusTest, FileRevealerAsksTheFileManagerToSelectTheFile) {
  QThread serviceThread;
  auto* fileManager = new test_support::FakeFileManager;
  // The fake is moved to a separate running thread, so its replies are handled there and not on
  // the thread waiting in Await.
  fileManager->moveToThread(&serviceThread);
  serviceThread.start();
  ASSERT_TRUE(fileManager->Register(bus.Connect("service")));

  auto launcher = std::make_shared<test_support::FakeLauncher>();
  os::DBusFileRevealer revealer(launcher, Client());
  EXPECT_TRUE(Await(revealer.Reveal("/tmp/a b/c#d.txt")));
  // The counter is read with load() because the service thread writes it.
  EXPECT_EQ(fileManager->calls.load(), 1);
  EXPECT_EQ(fileManager->lastUris, QStringList{"file:///tmp/a%20b/c%23d.txt"});
  // When the file manager answers, the launcher fallback must not be used.
  EXPECT_TRUE(launcher->opened.empty());

  // The thread is stopped and joined before the fake is deleted, because the object lives on that
  // thread.
  serviceThread.quit();
  serviceThread.wait();
  delete fileManager;
}

TEST(KeepAwake, DoesNothingWithoutABus) {
  // With no bus, every SetRequired call must return without effect; the sequence covers turning
  // on, turning off and turning on again.
  os::DBusKeepAwake keepAwake(NoBus());
  keepAwake.SetRequired(true);
  keepAwake.SetRequired(false);
  keepAwake.SetRequired(true);
}

TEST_F(PrivateBusTest, KeepAwakeInhibitsSuspendThroughThePortal) {
  test_support::FakeInhibitPortal portal;
  ASSERT_TRUE(portal.Register(bus.Connect("service")));
  {
    os::DBusKeepAwake keepAwake(Client());
    keepAwake.SetRequired(true);
    keepAwake.SetRequired(true);  // already asked: no second request
    ASSERT_TRUE(runUntil([&] { return !portal.requests.empty(); }));
    // Two calls made exactly one request, with the flags value 4.
    EXPECT_EQ(portal.flags, std::vector<uint>{4});

    keepAwake.SetRequired(false);
    // Turning the need off closes the request the portal handed back.
    EXPECT_TRUE(runUntil([&] { return portal.requests[0]->closed; }));

    keepAwake.SetRequired(true);
    ASSERT_TRUE(runUntil([&] { return portal.requests.size() == 2; }));
    // Gives any stray third request time to appear before the scope ends.
    runFor(100ms);
  }
  // Destroying the object while it is still required closes the second request, and no further
  // request is made.
  EXPECT_TRUE(runUntil([&] { return portal.requests[1]->closed; })) << "withdrawn when it goes";
  EXPECT_EQ(portal.requests.size(), 2u);
}

// With no portal on the bus, the screen saver's Inhibit is used instead.
TEST_F(PrivateBusTest, KeepAwakeFallsBackToTheScreenSaverAndAppliesALateChangeOfMind) {
  test_support::FakeScreenSaver screenSaver;
  ASSERT_TRUE(screenSaver.Register(bus.Connect("service")));
  os::DBusKeepAwake keepAwake(Client());

  keepAwake.SetRequired(true);
  ASSERT_TRUE(runUntil([&] { return screenSaver.inhibited.size() == 1; }));
  runFor(50ms);
  keepAwake.SetRequired(false);
  ASSERT_TRUE(runUntil([&] { return screenSaver.uninhibited.size() == 1; }));
  // Uninhibit must carry the cookie that Inhibit returned.
  EXPECT_EQ(screenSaver.uninhibited[0], screenSaver.inhibited[0]);

  // Withdrawn before the answer came: released as soon as it comes.
  keepAwake.SetRequired(true);
  // The withdrawal comes before the second Inhibit has been answered.
  keepAwake.SetRequired(false);
  ASSERT_TRUE(runUntil([&] { return screenSaver.uninhibited.size() == 2; }));
  EXPECT_EQ(screenSaver.uninhibited[1], screenSaver.inhibited[1]);
  runFor(100ms);
  // After the wait there is still no third Inhibit: the late answer was released, not kept.
  EXPECT_EQ(screenSaver.inhibited.size(), 2u);
}

TEST(Clipboard, WritesTextThatCanBeReadBack) {
  // Mixes an accented letter, a character outside the basic plane (a surrogate pair in UTF-16) and
  // a newline; all must come back unchanged from the system clipboard.
  const QString text = QString::fromUtf16(u"caf\u00E9 \U0001F600\nline");
  EXPECT_EQ(os::SystemClipboard()->WriteText(text), os::Clipboard::Result::written);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
}

}  // namespace
