// The Linux implementations of the desktop services, against a private bus
// with fake services on it, and without any bus.
#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>

#include "embedding/testing/wait.h"
#include "os/clipboard.h"
#include "os/file_revealer.h"
#include "os/keep_awake.h"
#include "os/session_bus.h"
#include "tests/support/fake_dbus_services.h"
#include "tests/support/fake_services.h"
#include "tests/support/private_bus.h"
#include "tests/support/scoped_env.h"

namespace {

using namespace std::chrono_literals;
using embedding::testing::runFor;
using embedding::testing::runUntil;
using test_support::ScopedEnv;

os::BusProvider NoBus() {
  return [] { return std::optional<QDBusConnection>(); };
}

class PrivateBusTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(bus.started()) << "dbus-daemon did not start"; }

  os::BusProvider Client() {
    return [this] { return std::optional<QDBusConnection>(bus.Connect("client")); };
  }

  test_support::PrivateBus bus;
};

TEST(SessionBus, IsAbsentWithoutAnAddress) {
  QTemporaryDir runtime;
  ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", QByteArray());
  ScopedEnv folder("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  EXPECT_FALSE(os::SessionBus().has_value());
}

TEST(FileRevealer, OpensTheFoldersParentWithoutABus) {
  auto launcher = std::make_shared<test_support::FakeLauncher>();
  os::DBusFileRevealer revealer(launcher, NoBus());
  EXPECT_TRUE(revealer.Reveal("/home/u/Downloads/Kestrovane/a b.txt"));
  ASSERT_EQ(launcher->opened.size(), 1u);
  EXPECT_EQ(launcher->opened[0], QUrl::fromLocalFile("/home/u/Downloads/Kestrovane"));

  launcher->result = false;
  EXPECT_FALSE(revealer.Reveal("/home/u/a.txt"));
  EXPECT_FALSE(revealer.Reveal(QString()));
}

TEST_F(PrivateBusTest, FileRevealerFallsBackWhenNoFileManagerIsThere) {
  auto launcher = std::make_shared<test_support::FakeLauncher>();
  os::DBusFileRevealer revealer(launcher, Client());
  // An unknown service is an answer, not a time-out (which would count as shown
  // and open nothing), so the parent folder is opened.
  EXPECT_TRUE(revealer.Reveal("/tmp/x/y.txt"));
  ASSERT_EQ(launcher->opened.size(), 1u);
  EXPECT_EQ(launcher->opened[0], QUrl::fromLocalFile("/tmp/x"));
}

TEST_F(PrivateBusTest, FileRevealerAsksTheFileManagerToSelectTheFile) {
  QThread serviceThread;
  auto* fileManager = new test_support::FakeFileManager;
  fileManager->moveToThread(&serviceThread);
  serviceThread.start();
  ASSERT_TRUE(fileManager->Register(bus.Connect("service")));

  auto launcher = std::make_shared<test_support::FakeLauncher>();
  os::DBusFileRevealer revealer(launcher, Client());
  EXPECT_TRUE(revealer.Reveal("/tmp/a b/c#d.txt"));
  EXPECT_EQ(fileManager->calls.load(), 1);
  EXPECT_EQ(fileManager->lastUris, QStringList{"file:///tmp/a%20b/c%23d.txt"});
  EXPECT_TRUE(launcher->opened.empty());

  serviceThread.quit();
  serviceThread.wait();
  delete fileManager;
}

TEST(KeepAwake, DoesNothingWithoutABus) {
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
    EXPECT_EQ(portal.flags, std::vector<uint>{4});

    keepAwake.SetRequired(false);
    EXPECT_TRUE(runUntil([&] { return portal.requests[0]->closed; }));

    keepAwake.SetRequired(true);
    ASSERT_TRUE(runUntil([&] { return portal.requests.size() == 2; }));
    runFor(100ms);
  }
  EXPECT_TRUE(runUntil([&] { return portal.requests[1]->closed; })) << "withdrawn when it goes";
  EXPECT_EQ(portal.requests.size(), 2u);
}

TEST_F(PrivateBusTest, KeepAwakeFallsBackToTheScreenSaverAndAppliesALateChangeOfMind) {
  test_support::FakeScreenSaver screenSaver;
  ASSERT_TRUE(screenSaver.Register(bus.Connect("service")));
  os::DBusKeepAwake keepAwake(Client());

  keepAwake.SetRequired(true);
  ASSERT_TRUE(runUntil([&] { return screenSaver.inhibited.size() == 1; }));
  runFor(50ms);
  keepAwake.SetRequired(false);
  ASSERT_TRUE(runUntil([&] { return screenSaver.uninhibited.size() == 1; }));
  EXPECT_EQ(screenSaver.uninhibited[0], screenSaver.inhibited[0]);

  // Withdrawn before the answer came: released as soon as it comes.
  keepAwake.SetRequired(true);
  keepAwake.SetRequired(false);
  ASSERT_TRUE(runUntil([&] { return screenSaver.uninhibited.size() == 2; }));
  EXPECT_EQ(screenSaver.uninhibited[1], screenSaver.inhibited[1]);
  runFor(100ms);
  EXPECT_EQ(screenSaver.inhibited.size(), 2u);
}

TEST(Clipboard, WritesTextThatCanBeReadBack) {
  const QString text = QString::fromUtf16(u"caf\u00E9 \U0001F600\nline");
  EXPECT_EQ(os::SystemClipboard()->WriteText(text), os::Clipboard::Result::written);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
}

}  // namespace
