// A stand-in for the host's side of "kestrovane/platform" on the real
// messenger: it records every request and answers with what the test set for
// the method (not implemented when nothing was set), and sends host events.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "embedding/method_channel.h"

namespace test_support {

class FakePlatformHost {
 public:
  explicit FakePlatformHost(embedding::BinaryMessenger& hostEnd);
  ~FakePlatformHost();
  FakePlatformHost(const FakePlatformHost&) = delete;
  FakePlatformHost& operator=(const FakePlatformHost&) = delete;

  void answer(const std::string& method, embedding::MethodResponse response);
  // Answers the method by a function of the test's, which may keep the result
  // to answer later; it takes precedence over a set answer.
  using Handler = std::function<void(const embedding::MethodCall&, std::unique_ptr<embedding::MethodResult>)>;
  void handle(const std::string& method, Handler handler);
  void answerValue(const std::string& method, embedding::Value value) {
    answer(method, embedding::MethodResponse::success(std::move(value)));
  }

  const std::vector<embedding::MethodCall>& calls() const { return _calls; }
  void clearCalls() { _calls.clear(); }

  // A host event: a call that expects no answer.
  void sendEvent(const std::string& method, embedding::Value arguments = embedding::Value());

 private:
  embedding::MethodChannel _channel;
  std::map<std::string, embedding::MethodResponse> _answers;
  std::map<std::string, Handler> _handlers;
  std::vector<embedding::MethodCall> _calls;
};

}  // namespace test_support
