// PlatformHandler over fake services with a main window, talked to through
// the application's end of the channel; the events it sends are recorded.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QWidget>

#include "channel/platform_handler.h"
#include "embedding/method_channel.h"
#include "embedding/platform_channel.h"
#include "embedding/testing/wait.h"
#include "tests/support/fake_engine.h"
#include "tests/support/fake_services.h"

namespace test_support {

// Test base that builds a PlatformHandler in SetUp and records every call the handler sends to the
// application end of the channel in `events`, so tests can wait for and inspect those calls.
class HandlerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    handler.emplace(engine, &window, fakes.bundle());
    // Each call is only recorded; its result object is dropped, so the handler never gets an
    // answer.
    app.setMethodCallHandler([this](const embedding::MethodCall& call, std::unique_ptr<embedding::MethodResult>) {
      events.push_back(call);
    });
  }

  // Sends one request and pumps the event loop until the answer arrives; on a timeout it records a
  // failure naming the method and returns a "test"/"no answer" error, so later checks fail rather
  // than crash.
  embedding::MethodResponse Call(const std::string& method, embedding::Value arguments = embedding::Value()) {
    std::optional<embedding::MethodResponse> response;
    app.invokeMethod(method, std::move(arguments), [&](const embedding::MethodResponse& r) { response = r; });
    EXPECT_TRUE(embedding::testing::runUntil([&] { return response.has_value(); })) << method;
    return response.value_or(embedding::MethodResponse::error("test", "no answer"));
  }

  // The events named `method` once `count` of them arrived.
  std::vector<embedding::Value> Events(const std::string& method, std::size_t count) {
    std::vector<embedding::Value> found;
    // The whole event list is rescanned on each pass because new events arrive while the loop
    // runs; if they never reach `count`, whatever was found is returned.
    embedding::testing::runUntil([&] {
      found.clear();
      for (const auto& call : events) {
        if (call.method == method) found.push_back(call.arguments);
      }
      return found.size() >= count;
    });
    return found;
  }

  // With the default of zero the wait ends at once, giving the count so far.
  std::size_t RecoveryRequests(std::size_t atLeast = 0) {
    return Events(platform_channel::kDiscoveryRecoveryRequested, atLeast).size();
  }

  FakeEngine engine;
  FakeServices fakes;
  QWidget window;
  // Optional, so SetUp can build it once the members it needs exist.
  std::optional<PlatformHandler> handler;
  embedding::MethodChannel app{engine.pair.app(), platform_channel::kName};
  std::vector<embedding::MethodCall> events;
};

}  // namespace test_support
