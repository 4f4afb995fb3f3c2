/*
 * Maps method calls and responses onto byte messages with the codec. On the receiving side each
 * message's reply is wrapped in a MethodResult that answers exactly once. On the sending side
 * invokeMethod encodes the call and decodes the reply before passing it on, and call() wraps
 * invokeMethod in a coroutine that resumes when the response comes.
 */
#include "embedding/method_channel.h"

#include <coroutine>
#include <optional>
#include <utility>

namespace embedding {

MethodResult::MethodResult(BinaryReply reply) : reply_(std::move(reply)) {}

// After an earlier answer reply_ is empty, so this sends nothing; otherwise the caller gets "not
// implemented".
MethodResult::~MethodResult() { notImplemented(); }

void MethodResult::success(Value value) { answer(MethodResponse::success(std::move(value))); }

bool MethodResult::successBytes(std::size_t size, const std::function<bool(std::span<std::uint8_t>)>& fill) {
  // Already answered: nothing is encoded or sent, and this counts as success.
  if (!reply_) return true;
  std::optional<QByteArray> bytes = encodeBytesResponse(size, fill);
  if (!bytes) return false;
  // reply_ is cleared before the reply runs, so answered() holds and a second answer or the
  // destructor sends nothing.
  std::exchange(reply_, nullptr)(*bytes);
  return true;
}

void MethodResult::error(std::string code, std::string message, Value details) {
  answer(MethodResponse::error(std::move(code), std::move(message), std::move(details)));
}

void MethodResult::notImplemented() { answer(MethodResponse::notImplemented()); }

void MethodResult::answer(const MethodResponse& response) {
  BinaryReply reply;
  // Emptying reply_ first makes every later answer, and the destructor, a no-op.
  std::swap(reply, reply_);
  if (reply) reply(encodeMethodResponse(response));
}

MethodChannel::MethodChannel(BinaryMessenger& messenger, std::string name)
    : messenger_(messenger), name_(std::move(name)) {}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) {
  if (!handler) {
    messenger_.setMessageHandler(name_, nullptr);
    return;
  }
  messenger_.setMessageHandler(
      name_, [handler = std::move(handler)](const QByteArray& message, BinaryReply reply) {
        // Owned by a unique_ptr so that a handler that drops it without answering still answers
        // "not implemented" through the destructor.
        auto result = std::make_unique<MethodResult>(std::move(reply));
        std::optional<MethodCall> call = decodeMethodCall(message);
        if (!call) {
          // The caller gets "channel_error"; the result is destroyed right after with nothing left
          // to answer.
          result->error("channel_error", "The method call could not be decoded.");
          return;
        }
        handler(*call, std::move(result));
      });
}

void MethodChannel::invokeMethod(const std::string& method, Value arguments,
                                 MethodResponseHandler onResponse) {
  QByteArray message = encodeMethodCall(MethodCall{method, std::move(arguments)});
  if (!onResponse) {
    // Sent without a reply callback; the receiving handler still gets a reply, which does nothing
    // when called.
    messenger_.send(name_, message);
    return;
  }
  messenger_.send(name_, message, [onResponse = std::move(onResponse)](const QByteArray& reply) {
    std::optional<MethodResponse> response = decodeMethodResponse(reply);
    if (!response) {
      onResponse(MethodResponse::error("channel_error", "The reply could not be decoded."));
      return;
    }
    onResponse(std::move(*response));
  });
}

namespace {

// The one-shot completion that call() awaits. Shared between the awaiter and
// the reply callback, so neither needs the channel once the call was sent.
struct PendingResponse {
  std::optional<MethodResponse> response;
  std::coroutine_handle<> waiter;

  void complete(MethodResponse r) {
    // Only the first response counts; any later one is ignored.
    if (response) return;
    response = std::move(r);
    // waiter is cleared before resuming, so a completion reached again from the resumed coroutine
    // cannot resume it twice.
    if (waiter) std::exchange(waiter, {}).resume();
  }
};

struct PendingResponseAwaiter {
  std::shared_ptr<PendingResponse> pending;

  // If the response has already come, the coroutine continues without suspending.
  bool await_ready() const noexcept { return pending->response.has_value(); }
  void await_suspend(std::coroutine_handle<> handle) noexcept { pending->waiter = handle; }
  MethodResponse await_resume() { return std::move(*pending->response); }
};

}  // namespace

// Everything that touches the channel happens before the first suspension.
// When the messenger itself goes away with the call in flight, the reply is
// dropped and the call never completes: its frame is not run again.
QCoro::Task<MethodResponse> MethodChannel::call(std::string method, Value arguments) {
  auto pending = std::make_shared<PendingResponse>();
  // Holds only the shared pending state, never the channel, so the channel may go while the call
  // is in flight.
  auto onResponse = [pending](MethodResponse r) { pending->complete(std::move(r)); };
  invokeMethod(method, std::move(arguments), onResponse);
  MethodResponse response = co_await PendingResponseAwaiter{pending};
  co_return response;
}

}  // namespace embedding
