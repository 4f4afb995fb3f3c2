// Notifications and the resume signal against fake services on private buses.
#include "os/notifications.h"

#include <chrono>

#include <gtest/gtest.h>

#include "embedding/testing/wait.h"
#include "os/resume_watcher.h"
#include "tests/support/fake_dbus_services.h"
#include "tests/support/private_bus.h"

namespace {

using namespace std::chrono_literals;
using embedding::testing::runFor;
using embedding::testing::runUntil;

class NotificationsTest : public ::testing::Test {
 protected:
  // Registers the fake notification server on the "service" connection before each test, so
  // clients connecting as "client" find it.
  void SetUp() override {
    ASSERT_TRUE(bus.started()) << "dbus-daemon did not start";
    ASSERT_TRUE(server.Register(bus.Connect("service")));
  }
  os::BusProvider Client() {
    return [this] { return std::optional<QDBusConnection>(bus.Connect("client")); };
  }

  test_support::PrivateBus bus;
  test_support::FakeNotificationServer server;
};

TEST_F(NotificationsTest, EachNotificationReplacesTheLastAndClearingClosesIt) {
  os::DBusNotifications notifications(Client());
  // With nothing shown, Clear must send no close; the final order check bears this out.
  notifications.Clear();  // nothing shown: nothing to close
  notifications.Show("Receiving from Ann", "photo.jpg");
  ASSERT_TRUE(runUntil([&] { return server.notified.size() == 1; }));
  const auto& first = server.notified[0];
  EXPECT_EQ(first.application, "Kestrovane");
  // The installed icon's name, and the entry that ties it to the program.
  EXPECT_EQ(first.icon, "app.kestrovane.Kestrovane");
  EXPECT_EQ(first.hints, (QVariantMap{{"desktop-entry", "app.kestrovane.Kestrovane"}}));
  // A replaces id of 0 asks the server for a new notification, and an expiry of -1 leaves the
  // timeout to the server.
  EXPECT_EQ(first.replaces, 0u);
  EXPECT_EQ(first.summary, "Receiving from Ann");
  EXPECT_EQ(first.body, "photo.jpg");
  EXPECT_EQ(first.actions, QStringList({"default", "Open Kestrovane"})) << "a click invokes the default";
  EXPECT_EQ(first.expiry, -1);

  // Lets the first reply, carrying id 1, arrive before the second Show, so that Show must replace
  // id 1.
  runFor(50ms);
  notifications.Show("Sent", "2 files");
  ASSERT_TRUE(runUntil([&] { return server.notified.size() == 2; }));
  EXPECT_EQ(server.notified[1].replaces, 1u) << "the one on screen is replaced";

  runFor(50ms);
  notifications.Clear();
  ASSERT_TRUE(runUntil([&] { return server.closed.size() == 1; }));
  EXPECT_EQ(server.closed[0], 1u);
  // A second Clear finds nothing to close, so the server sees two notifies and one close, "NNC".
  notifications.Clear();
  runFor(100ms);
  EXPECT_EQ(server.order, "NNC");
}

TEST_F(NotificationsTest, WishesMadeWhileACallIsOnItsWayAreSentInTurn) {
  os::DBusNotifications notifications(Client());
  notifications.Show("one", "1");
  notifications.Show("two", "2");
  notifications.Show("three", "3");
  // Wishes made while the first Notify is still in flight collapse into the newest one. That is
  // the Clear, so the server sees one Notify and then a close of the id it returned.
  notifications.Clear();
  ASSERT_TRUE(runUntil([&] { return server.closed.size() == 1; }));
  runFor(100ms);
  EXPECT_EQ(server.order, "NC") << "only the newest wish after the first call";
  EXPECT_EQ(server.closed[0], 1u) << "the id the server gave";

  notifications.Show("four", "4");
  notifications.Clear();
  // "four" is sent as soon as the pending call is free; the Clear after it is superseded by
  // "five", which replaces "four" directly.
  notifications.Show("five", "5");
  ASSERT_TRUE(runUntil([&] { return server.notified.size() == 3; }));
  EXPECT_EQ(server.notified[2].summary, "five");
  EXPECT_EQ(server.notified[2].replaces, 2u) << "four is on screen until five replaces it";
}

// A click on the notification on screen invokes its default action; other
// actions, and clicks on one that was replaced or closed, do nothing.
TEST_F(NotificationsTest, AClickOnTheShownNotificationActivates) {
  os::DBusNotifications notifications(Client());
  int activations = 0;
  notifications.SetActivated([&] { ++activations; });
  notifications.Show("Incoming transfer", "Ann wants to send photo.jpg");
  ASSERT_TRUE(runUntil([&] { return server.notified.size() == 1; }));
  runFor(50ms);

  // Each click gives the id the server reports, the action key, and the total number of
  // activations expected after it.
  struct Click {
    const char* name;
    uint id;
    const char* action;
    int activations;  // after it
  };
  // Only the default action on id 1, the notification on screen, may count.
  const Click clicks[] = {
      {"another action", 1, "reply", 0},
      {"another notification", 7, "default", 0},
      {"the one shown", 1, "default", 1},
  };
  for (const Click& click : clicks) {
    server.Invoke(click.id, click.action);
    runFor(100ms);
    EXPECT_EQ(activations, click.activations) << click.name;
  }
  notifications.Clear();
  ASSERT_TRUE(runUntil([&] { return server.closed.size() == 1; }));
  // Id 1 has been closed, so invoking it must not activate.
  server.Invoke(1);
  runFor(100ms);
  EXPECT_EQ(activations, 1) << "a closed notification";
}

TEST(Notifications, DoNothingWithoutABus) {
  // Without a bus, Show and Clear must simply return.
  os::DBusNotifications notifications([] { return std::optional<QDBusConnection>(); });
  notifications.Show("t", "b");
  notifications.Clear();
}

TEST(ResumeWatcher, ReportsEveryWakeUpButNotTheGoingToSleep) {
  test_support::PrivateBus systemBus;
  ASSERT_TRUE(systemBus.started());
  test_support::FakeLogind logind;
  ASSERT_TRUE(logind.Register(systemBus.Connect("logind")));
  int resumed = 0;
  // The watcher connects to a private bus standing in for the system bus, on which the fake logind
  // emits PrepareForSleep.
  os::ResumeWatcher watcher([&] { return std::optional<QDBusConnection>(systemBus.Connect("host")); },
                            [&] { ++resumed; });
  ASSERT_TRUE(watcher.watching());
  runFor(50ms);
  // true means going to sleep, which must not count; only the later false, the wake-up, does.
  logind.PrepareForSleep(true);
  runFor(100ms);
  EXPECT_EQ(resumed, 0);
  logind.PrepareForSleep(false);
  ASSERT_TRUE(runUntil([&] { return resumed == 1; }));
  // A back-to-back sleep and wake must still add exactly one count.
  logind.PrepareForSleep(true);
  logind.PrepareForSleep(false);
  ASSERT_TRUE(runUntil([&] { return resumed == 2; }));

  os::ResumeWatcher withoutBus([] { return std::optional<QDBusConnection>(); }, [&] { ++resumed; });
  // With no bus, the watcher reports that it is not watching.
  EXPECT_FALSE(withoutBus.watching());
}

}  // namespace
