// A method channel over a messenger: calls with one argument value, answered
// by success, error or not implemented.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <qcoro/qcorotask.h>

#include "embedding/codec.h"
#include "embedding/messenger.h"

namespace embedding {

// The one answer to a call. Answering twice is ignored; destroying it without
// an answer answers "not implemented", so no caller waits forever.
class MethodResult {
 public:
  explicit MethodResult(BinaryReply reply);
  ~MethodResult();
  MethodResult(const MethodResult&) = delete;
  MethodResult& operator=(const MethodResult&) = delete;

  void success(Value value = Value());
  // Answers success with a byte list of `size` bytes that `fill` writes
  // straight into the reply. False, and no answer, when `fill` fails.
  bool successBytes(std::size_t size, const std::function<bool(std::span<std::uint8_t>)>& fill);
  void error(std::string code, std::string message, Value details = Value());
  void notImplemented();
  bool answered() const { return !reply_; }

 private:
  void answer(const MethodResponse& response);
  BinaryReply reply_;
};

using MethodCallHandler =
    std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;
using MethodResponseHandler = std::function<void(MethodResponse response)>;

class MethodChannel {
 public:
  MethodChannel(BinaryMessenger& messenger, std::string name);
  const std::string& name() const { return name_; }

  // A null handler removes it: later calls to a host channel are answered "not
  // implemented", those to an application channel are kept for the next handler.
  void setMethodCallHandler(MethodCallHandler handler);

  // Sends a call. Without `onResponse` it is an event: no answer is awaited.
  // A reply that cannot be decoded reaches `onResponse` as the error
  // "channel_error".
  void invokeMethod(const std::string& method, Value arguments,
                    MethodResponseHandler onResponse = nullptr);

  // The same, awaited on the event loop. The channel object may go away while
  // the call is in flight; if the messenger goes, the call never completes.
  QCoro::Task<MethodResponse> call(std::string method, Value arguments);

 private:
  BinaryMessenger& messenger_;
  std::string name_;
};

}  // namespace embedding
