/*
 * Tests MethodChannel, which carries method calls and their MethodResponse over one channel of a
 * MessengerPair. The fixture builds host and app channel objects on the same channel name and
 * gives the host a handler whose method name picks the answer: echo, error, answering twice,
 * holding the result, dropping it, or not implemented. call() returns a QCoro task that finish()
 * drives on the event loop, while invokeMethod() sends an event with no answer. Other tests cover
 * undecodable bytes and calls that outlive their channel object or messenger.
 */
#include "embedding/method_channel.h"

#include <optional>

#include <gtest/gtest.h>

#include "embedding/testing/wait.h"

namespace embedding {
namespace {

using namespace std::chrono_literals;
using testing::runFor;
using testing::runUntil;

// Runs `task` on the event loop; nullopt when it did not finish in time.
std::optional<MethodResponse> finish(QCoro::Task<MethodResponse> task) {
  // The result lives in a shared_ptr held by the continuation, so if the wait times out, a later
  // response is written into memory that is still alive.
  auto out = std::make_shared<std::optional<MethodResponse>>();
  // Kept in a local so the continuation task stays alive while the loop runs.
  auto done = task.then([out](MethodResponse r) { *out = std::move(r); });
  runUntil([&] { return out->has_value(); }, 5s);
  return *out;
}

class MethodChannelTest : public ::testing::Test {
 protected:
  // Declared first, so the two channels built from it are constructed after it and destroyed
  // before it.
  MessengerPair pair;
  MethodChannel host{pair.host(), "kestrovane/platform"};
  MethodChannel app{pair.app(), "kestrovane/platform"};

  void SetUp() override {
    host.setMethodCallHandler([this](const MethodCall& call, std::unique_ptr<MethodResult> result) {
      // Every call is recorded, so tests can check that a call arrived or, for bad input, that
      // none did.
      lastCall = call;
      if (call.method == "echo") {
        result->success(call.arguments);
      } else if (call.method == "fail") {
        result->error("crypto_error", "Transfer data could not be encrypted.");
      } else if (call.method == "twice") {
        result->success("first");
        // An answer after success is ignored; the caller sees only "first".
        result->error("late", "ignored");
      } else if (call.method == "hold") {
        // Moving the result out keeps the call open until a test answers it.
        held = std::move(result);
      } else if (call.method == "drop") {
        // dropping the result unanswered answers "not implemented"
      } else {
        result->notImplemented();
      }
    });
  }

  std::optional<MethodCall> lastCall;
  std::unique_ptr<MethodResult> held;
};

TEST_F(MethodChannelTest, AnswersReachTheCaller) {
  // The arguments mix a byte list with an integer beyond 32 bits (1 << 40 = 1099511627776), so
  // both must survive encoding unchanged.
  const Value arguments = ValueMap{{"key", ByteList{1, 2}}, {"n", std::int64_t{1} << 40}};
  auto echoed = finish(app.call("echo", arguments));
  ASSERT_TRUE(echoed);
  EXPECT_TRUE(echoed->isSuccess());
  EXPECT_EQ(echoed->value, arguments);

  auto failed = finish(app.call("fail", Value()));
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->isError());
  EXPECT_EQ(failed->errorCode, "crypto_error");
  EXPECT_EQ(failed->errorMessage, "Transfer data could not be encrypted.");
  EXPECT_TRUE(failed->errorDetails.isNull());

  // An unknown method and a result dropped unanswered both give a not-implemented response.
  for (const char* method : {"stageCapturedPhoto", "drop"}) {
    auto missing = finish(app.call(method, Value()));
    ASSERT_TRUE(missing) << method;
    EXPECT_TRUE(missing->isNotImplemented()) << method;
  }

  auto twice = finish(app.call("twice", Value()));
  ASSERT_TRUE(twice);
  EXPECT_TRUE(twice->isSuccess());
  EXPECT_EQ(twice->value, Value("first"));
}

TEST_F(MethodChannelTest, HeldResultAnswersLater) {
  auto task = app.call("hold", Value());
  ASSERT_TRUE(runUntil([&] { return held != nullptr; }));
  runFor(20ms);
  // While the result is held the task stays pending, and answered() turns true only once success()
  // is called.
  EXPECT_FALSE(task.isReady());
  EXPECT_FALSE(held->answered());
  held->success(true);
  EXPECT_TRUE(held->answered());
  auto response = finish(std::move(task));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->value, Value(true));
}

TEST_F(MethodChannelTest, ChannelWithoutHandlerIsNotImplemented) {
  // Removing the host handler makes every call on this channel answer not implemented.
  host.setMethodCallHandler(nullptr);
  auto response = finish(app.call("echo", Value()));
  ASSERT_TRUE(response);
  EXPECT_TRUE(response->isNotImplemented());
}

TEST_F(MethodChannelTest, EventsTravelWithoutAnswer) {
  // invokeMethod takes no reply callback, yet the host handler still runs and records the call.
  app.invokeMethod("echo", "event");
  ASSERT_TRUE(runUntil([&] { return lastCall.has_value(); }));
  EXPECT_EQ(lastCall->method, "echo");
  EXPECT_EQ(lastCall->arguments, Value("event"));
}

TEST_F(MethodChannelTest, HostEventsWaitForTheApplicationHandler) {
  // The app side has no handler yet, so both events are kept and delivered in order once it is
  // set.
  host.invokeMethod("sharedEntries", ValueList{});
  host.invokeMethod("discoveryRecoveryRequested", Value());
  runFor(20ms);
  std::vector<std::string> seen;
  app.setMethodCallHandler(
      [&](const MethodCall& call, std::unique_ptr<MethodResult>) { seen.push_back(call.method); });
  ASSERT_TRUE(runUntil([&] { return seen.size() == 2; }));
  EXPECT_EQ(seen, (std::vector<std::string>{"sharedEntries", "discoveryRecoveryRequested"}));
}

TEST_F(MethodChannelTest, UndecodableBytesBecomeChannelErrors) {
  // A raw host handler on another channel answers with bytes that are not a valid method response;
  // the caller gets a channel_error response rather than a decoding failure.
  pair.host().setMessageHandler(
      "raw", [](const QByteArray&, BinaryReply reply) { reply(QByteArray("\x07\x09", 2)); });
  MethodChannel raw(pair.app(), "raw");
  auto response = finish(raw.call("m", Value()));
  ASSERT_TRUE(response);
  EXPECT_TRUE(response->isError());
  EXPECT_EQ(response->errorCode, "channel_error");

  std::optional<QByteArray> reply;
  // Malformed bytes sent straight to the method channel get an encoded channel_error reply, and
  // the method handler is never called, so lastCall stays empty.
  pair.app().send("kestrovane/platform", QByteArray("\xff", 1),
                  [&](const QByteArray& r) { reply = r; });
  ASSERT_TRUE(runUntil([&] { return reply.has_value(); }));
  auto decoded = decodeMethodResponse(*reply);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->errorCode, "channel_error");
  EXPECT_FALSE(lastCall.has_value());
}

TEST_F(MethodChannelTest, CallOutlivesItsChannelObject) {
  auto channel = std::make_unique<MethodChannel>(pair.app(), "kestrovane/platform");
  auto task = channel->call("hold", "x");
  // The channel object is destroyed before the answer, yet the task must still complete with the
  // held answer.
  channel.reset();
  ASSERT_TRUE(runUntil([&] { return held != nullptr; }));
  held->success("done");
  auto response = finish(std::move(task));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->value, Value("done"));
}

TEST(MethodChannelTeardownTest, CallInFlightWhenTheMessengerGoesIsDropped) {
  auto pair = std::make_unique<MessengerPair>();
  MethodChannel host(pair->host(), "c");
  std::unique_ptr<MethodResult> held;
  host.setMethodCallHandler(
      [&](const MethodCall&, std::unique_ptr<MethodResult> r) { held = std::move(r); });
  MethodChannel app(pair->app(), "c");
  bool finished = false;
  auto task = app.call("m", Value()).then([&](MethodResponse) { finished = true; });
  ASSERT_TRUE(runUntil([&] { return held != nullptr; }));
  // The messengers go while the call is held, so answering and releasing the result afterwards
  // must never complete the task.
  pair.reset();
  held->success();
  held.reset();
  runFor(20ms);
  EXPECT_FALSE(finished);
}

}  // namespace
}  // namespace embedding
