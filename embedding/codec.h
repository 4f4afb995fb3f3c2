// Binary codec for channel values and the method envelope. Decoding never
// trusts its input: truncated buffers, unknown tags, lengths beyond the buffer
// and absurd nesting give an error, never a crash or a huge allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include <QByteArray>

#include "embedding/value.h"

namespace embedding {

// Lists and maps nest at most this deep; deeper input is refused.
inline constexpr int kMaxNestingDepth = 64;

QByteArray encodeValue(const Value& value);
// The whole buffer must be one value. On failure returns nullopt and, when
// `error` is given, a short English reason.
std::optional<Value> decodeValue(const QByteArray& bytes, std::string* error = nullptr);

struct MethodCall {
  std::string method;
  Value arguments;
};

QByteArray encodeMethodCall(const MethodCall& call);
std::optional<MethodCall> decodeMethodCall(const QByteArray& bytes, std::string* error = nullptr);

// A reply: success(value), error(code, message, details), or not implemented
// (which travels as an empty reply).
struct MethodResponse {
  enum class Kind { success, error, notImplemented };
  Kind kind = Kind::notImplemented;
  Value value;
  std::string errorCode;
  std::string errorMessage;
  Value errorDetails;

  static MethodResponse success(Value value = Value());
  static MethodResponse error(std::string code, std::string message, Value details = Value());
  static MethodResponse notImplemented();

  bool isSuccess() const { return kind == Kind::success; }
  bool isError() const { return kind == Kind::error; }
  bool isNotImplemented() const { return kind == Kind::notImplemented; }
};

QByteArray encodeMethodResponse(const MethodResponse& response);
// The encoding of success(ByteList) for `size` bytes that `fill` writes in
// place, so a large result is not copied into its reply; none when `fill`
// fails.
std::optional<QByteArray> encodeBytesResponse(std::size_t size,
                                              const std::function<bool(std::span<std::uint8_t>)>& fill);
// An empty buffer decodes as not implemented; malformed bytes give nullopt.
std::optional<MethodResponse> decodeMethodResponse(const QByteArray& bytes,
                                                   std::string* error = nullptr);

}  // namespace embedding
