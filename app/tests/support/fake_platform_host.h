// A stand-in for the host's side of "kestrovane/platform" on the real
// messenger: it records every request and answers with what the test set for
// the method (not implemented when nothing was set), and sends host events.
#pragma once

#include <map>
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
  std::vector<embedding::MethodCall> _calls;
};

}  // namespace test_support
