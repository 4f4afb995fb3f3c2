/*
 * Registers one handler on the platform channel. Each call is recorded, then answered by the
 * test's handler for that method if one was set, else by the stored MethodResponse, else as not
 * implemented. The destructor removes the handler, so the channel no longer calls into the object
 * once it is gone.
 */
#include "tests/support/fake_platform_host.h"

#include "embedding/platform_channel.h"

namespace test_support {

FakePlatformHost::FakePlatformHost(embedding::BinaryMessenger& hostEnd)
    : _channel(hostEnd, platform_channel::kName) {
  _channel.setMethodCallHandler(
      [this](const embedding::MethodCall& call, std::unique_ptr<embedding::MethodResult> result) {
        // Recorded before answering, so calls answered by a handler or as not implemented also
        // appear in calls().
        _calls.push_back(call);
        if (const auto handler = _handlers.find(call.method); handler != _handlers.end()) {
          handler->second(call, std::move(result));
          return;
        }
        const auto it = _answers.find(call.method);
        if (it == _answers.end()) {
          result->notImplemented();
          return;
        }
        const embedding::MethodResponse& response = it->second;
        if (response.isSuccess()) {
          result->success(response.value);
        } else if (response.isError()) {
          result->error(response.errorCode, response.errorMessage, response.errorDetails);
        } else {
          result->notImplemented();
        }
      });
}

FakePlatformHost::~FakePlatformHost() { _channel.setMethodCallHandler(nullptr); }

void FakePlatformHost::answer(const std::string& method, embedding::MethodResponse response) {
  // A later answer for the same method replaces the earlier one.
  _answers[method] = std::move(response);
}

void FakePlatformHost::handle(const std::string& method, Handler handler) { _handlers[method] = std::move(handler); }

void FakePlatformHost::sendEvent(const std::string& method, embedding::Value arguments) {
  _channel.invokeMethod(method, std::move(arguments));
}

}  // namespace test_support
