/*
 * Tests MessengerPair, two linked messengers named host and app, each sending on named channels to
 * handlers set on the other. The tests fix its delivery rules: messages and replies arrive later
 * through the Qt event loop, never inside send(), setMessageHandler() or the handler, and keep
 * their send order per channel. A host channel with no handler answers with an empty reply, while
 * an app channel keeps messages until a handler is set. A reply is delivered at most once, and
 * destroying the pair, even from inside a handler, drops whatever is still in flight.
 */
#include "embedding/messenger.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <QTimer>

#include "embedding/testing/wait.h"

namespace embedding {
namespace {

using namespace std::chrono_literals;
using testing::runFor;
using testing::runUntil;

QByteArray text(int i) { return QByteArray::number(i); }

TEST(MessengerTest, DeliversInOrderThroughTheEventLoop) {
  MessengerPair pair;
  std::vector<QByteArray> atApp, atHost;
  pair.app().setMessageHandler("c", [&](const QByteArray& m, BinaryReply) { atApp.push_back(m); });
  pair.host().setMessageHandler("c",
                                [&](const QByteArray& m, BinaryReply) { atHost.push_back(m); });
  // Both directions are sent interleaved in one loop, so each side must keep its own 50 messages
  // in order without mixing them with the other side's.
  for (int i = 0; i < 50; ++i) {
    pair.host().send("c", text(i));
    pair.app().send("c", text(i));
  }
  EXPECT_TRUE(atApp.empty()) << "delivered inside send()";
  EXPECT_TRUE(atHost.empty()) << "delivered inside send()";
  ASSERT_TRUE(runUntil([&] { return atApp.size() == 50 && atHost.size() == 50; }));
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(atApp[i], text(i));
    EXPECT_EQ(atHost[i], text(i));
  }
}

TEST(MessengerTest, RoutesEachReplyToItsSenderLater) {
  MessengerPair pair;
  pair.host().setMessageHandler("a",
                                [](const QByteArray& m, BinaryReply reply) { reply("a:" + m); });
  pair.host().setMessageHandler("b",
                                [](const QByteArray& m, BinaryReply reply) { reply("b:" + m); });
  std::vector<QByteArray> replies;
  // Six calls go out interleaved over two channels. Each reply callback checks that it got the
  // answer for its own channel and index, so replies arriving later are never crossed between
  // senders.
  for (int i = 0; i < 3; ++i) {
    pair.app().send("a", text(i), [&, i](const QByteArray& r) {
      EXPECT_EQ(r, "a:" + text(i));
      replies.push_back(r);
    });
    pair.app().send("b", text(i), [&, i](const QByteArray& r) {
      EXPECT_EQ(r, "b:" + text(i));
      replies.push_back(r);
    });
  }
  EXPECT_TRUE(replies.empty()) << "answered inside send()";
  ASSERT_TRUE(runUntil([&] { return replies.size() == 6; }));
}

TEST(MessengerTest, ReplyIsNeverCalledInsideTheHandler) {
  MessengerPair pair;
  bool inHandler = false;
  // replyInsideHandler captures inHandler at the moment the reply lands; the reply() call inside
  // the handler must only queue the answer, so inHandler is already false by then.
  bool replyInsideHandler = false;
  bool replied = false;
  pair.host().setMessageHandler("c", [&](const QByteArray&, BinaryReply reply) {
    inHandler = true;
    reply("x");
    inHandler = false;
  });
  pair.app().send("c", "m", [&](const QByteArray&) {
    replyInsideHandler = inHandler;
    replied = true;
  });
  ASSERT_TRUE(runUntil([&] { return replied; }));
  EXPECT_FALSE(replyInsideHandler);
}

TEST(MessengerTest, ABusyChannelLeavesTheLoopRunning) {
  MessengerPair pair;
  bool stop = false;
  int delivered = 0;
  // Each side answers every message with another one, for ever.
  pair.host().setMessageHandler("c", [&](const QByteArray&, BinaryReply) {
    ++delivered;
    if (!stop) pair.host().send("c", "ping");
  });
  pair.app().setMessageHandler("c", [&](const QByteArray&, BinaryReply) {
    ++delivered;
    if (!stop) pair.app().send("c", "pong");
  });
  pair.app().send("c", "ping");
  bool timerRan = false;
  // A zero-delay timer queued while the two sides ping-pong must still get to run, showing that
  // endless delivery does not starve other events in the loop.
  QTimer::singleShot(0, [&] { timerRan = true; });
  ASSERT_TRUE(runUntil([&] { return timerRan; }));
  EXPECT_GT(delivered, 0);
  // Stopping the exchange and running the loop briefly lets the last in-flight messages land
  // before the pair is destroyed.
  stop = true;
  runFor(10ms);
}

TEST(MessengerTest, HostChannelWithoutHandlerAnswersEmpty) {
  MessengerPair pair;
  std::optional<QByteArray> reply;
  // No handler exists for this channel on the host, yet the sender still gets a reply, and it is
  // empty.
  pair.app().send("nobody", "m", [&](const QByteArray& r) { reply = r; });
  ASSERT_TRUE(runUntil([&] { return reply.has_value(); }));
  EXPECT_TRUE(reply->isEmpty());

  // A removed handler answers empty too.
  int calls = 0;
  pair.host().setMessageHandler("c", [&](const QByteArray&, BinaryReply r) {
    ++calls;
    r("x");
  });
  // Setting nullptr removes the handler, after which the channel behaves as if none had been set:
  // the handler is never called and the reply is empty.
  pair.host().setMessageHandler("c", nullptr);
  reply.reset();
  pair.app().send("c", "m", [&](const QByteArray& r) { reply = r; });
  ASSERT_TRUE(runUntil([&] { return reply.has_value(); }));
  EXPECT_TRUE(reply->isEmpty());
  EXPECT_EQ(calls, 0);
}

TEST(MessengerTest, AppChannelKeepsMessagesUntilItsHandlerIsSet) {
  MessengerPair pair;
  pair.host().send("events", "1");
  pair.host().send("events", "2");
  runFor(20ms);                     // both are now kept
  pair.host().send("events", "3");  // still in flight while the handler is set
  std::vector<QByteArray> seen;
  // Setting the handler must not deliver anything synchronously. All four messages arrive in send
  // order, including the one sent after the handler was set.
  pair.app().setMessageHandler("events",
                               [&](const QByteArray& m, BinaryReply) { seen.push_back(m); });
  EXPECT_TRUE(seen.empty()) << "kept messages delivered inside setMessageHandler()";
  pair.host().send("events", "4");
  ASSERT_TRUE(runUntil([&] { return seen.size() == 4; }));
  EXPECT_EQ(seen, (std::vector<QByteArray>{"1", "2", "3", "4"}));
}

TEST(MessengerTest, KeptMessageIsAnsweredOnceHandled) {
  MessengerPair pair;
  std::optional<QByteArray> reply;
  // The app side has no handler yet, so the message is kept and its reply callback waits; the
  // answer comes only once a handler is set.
  pair.host().send("c", "ping", [&](const QByteArray& r) { reply = r; });
  runFor(20ms);
  EXPECT_FALSE(reply.has_value());
  pair.app().setMessageHandler("c", [](const QByteArray& m, BinaryReply r) { r(m + "/pong"); });
  ASSERT_TRUE(runUntil([&] { return reply.has_value(); }));
  EXPECT_EQ(*reply, "ping/pong");
}

TEST(MessengerTest, HandlerRemovedWhileDeliveringKeepsTheRest) {
  MessengerPair pair;
  for (int i = 0; i < 3; ++i) pair.host().send("c", text(i));
  runFor(20ms);
  std::vector<QByteArray> seen;
  pair.app().setMessageHandler("c", [&](const QByteArray& m, BinaryReply) {
    seen.push_back(m);
    // The handler removes itself, so only the first of the three kept messages is delivered. The
    // other two stay kept rather than dropped, and reach the next handler in order.
    pair.app().setMessageHandler("c", nullptr);
  });
  runFor(20ms);
  EXPECT_EQ(seen, std::vector<QByteArray>{"0"});
  pair.app().setMessageHandler("c", [&](const QByteArray& m, BinaryReply) { seen.push_back(m); });
  ASSERT_TRUE(runUntil([&] { return seen.size() == 3; }));
  EXPECT_EQ(seen, (std::vector<QByteArray>{"0", "1", "2"}));
}

TEST(MessengerTest, ReplyDroppedUnansweredAnswersEmpty) {
  MessengerPair pair;
  // The handler lets its BinaryReply go unanswered; the sender still gets a reply, and it is
  // empty.
  pair.host().setMessageHandler("c", [](const QByteArray&, BinaryReply) {});
  std::optional<QByteArray> reply;
  pair.app().send("c", "m", [&](const QByteArray& r) { reply = r; });
  ASSERT_TRUE(runUntil([&] { return reply.has_value(); }));
  EXPECT_TRUE(reply->isEmpty());
}

TEST(MessengerTest, SecondAnswerIsIgnored) {
  MessengerPair pair;
  pair.host().setMessageHandler("c", [](const QByteArray&, BinaryReply r) {
    r("first");
    // Only the first answer counts; the extra wait after it shows that the second is never
    // delivered later.
    r("second");
  });
  std::vector<QByteArray> replies;
  pair.app().send("c", "m", [&](const QByteArray& r) { replies.push_back(r); });
  ASSERT_TRUE(runUntil([&] { return !replies.empty(); }));
  runFor(20ms);
  EXPECT_EQ(replies, std::vector<QByteArray>{"first"});
}

TEST(MessengerTest, DestroyingThePairDropsWhatIsInFlight) {
  int delivered = 0;
  int replied = 0;
  BinaryReply heldReply;
  {
    MessengerPair pair;
    pair.host().setMessageHandler(
        "held", [&](const QByteArray&, BinaryReply r) { heldReply = std::move(r); });
    pair.host().setMessageHandler("c", [&](const QByteArray&, BinaryReply r) {
      ++delivered;
      r("x");
    });
    pair.app().send("held", "m", [&](const QByteArray&) { ++replied; });
    // The wait ensures the held handler has run and stored its reply before the pair goes. The two
    // sends that follow are still in flight when the scope ends, so neither the host handler nor
    // any reply callback may run.
    ASSERT_TRUE(runUntil([&] { return static_cast<bool>(heldReply); }));
    pair.app().send("c", "m", [&](const QByteArray&) { ++replied; });
    pair.host().send("kept", "m", [&](const QByteArray&) { ++replied; });
  }
  runFor(20ms);
  heldReply("late");  // answering after the pair is gone does nothing
  // Releasing the held reply after the pair is gone must not produce an empty reply either, so
  // replied stays 0.
  heldReply = nullptr;
  runFor(20ms);
  EXPECT_EQ(delivered, 0);
  EXPECT_EQ(replied, 0);
}

TEST(MessengerTest, HandlerMayDestroyThePair) {
  auto pair = std::make_unique<MessengerPair>();
  int calls = 0;
  pair->host().setMessageHandler("quit", [&](const QByteArray&, BinaryReply reply) {
    ++calls;
    // The pair is destroyed inside its own handler, so the other two queued quit messages must
    // never be delivered.
    pair.reset();
    reply("after");  // the pair is gone: dropped
  });
  // Any reply reaching a sender fails the test, since every one of them must be dropped.
  for (int i = 0; i < 3; ++i) pair->app().send("quit", "m", [](const QByteArray&) { FAIL(); });
  ASSERT_TRUE(runUntil([&] { return !pair; }));
  runFor(20ms);
  EXPECT_EQ(calls, 1);
}

TEST(MessengerTest, KeptMessageHandlerMayDestroyThePair) {
  auto pair = std::make_unique<MessengerPair>();
  for (int i = 0; i < 3; ++i) pair->host().send("c", text(i));
  runFor(20ms);
  int calls = 0;
  pair->app().setMessageHandler("c", [&](const QByteArray&, BinaryReply) {
    ++calls;
    // Same rule for messages kept before the handler was set: destroying the pair while handling
    // the first drops the remaining two.
    pair.reset();
  });
  ASSERT_TRUE(runUntil([&] { return !pair; }));
  runFor(20ms);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace embedding
