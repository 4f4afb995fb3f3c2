// The value that crosses the channel between host and application: null,
// bool, 32-bit int, 64-bit int, double, UTF-8 string, byte list, list and
// string-keyed map. The two integer kinds stay distinct end to end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace embedding {

class Value;
using ByteList = std::vector<std::uint8_t>;
using ValueList = std::vector<Value>;
// Ordered by key, so maps go out in ascending key order.
using ValueMap = std::map<std::string, Value, std::less<>>;

class Value {
 public:
  using Storage = std::variant<std::monostate, bool, std::int32_t, std::int64_t, double,
                               std::string, ByteList, ValueList, ValueMap>;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool v) : storage(v) {}
  Value(std::int32_t v) : storage(v) {}
  Value(std::int64_t v) : storage(v) {}
  Value(double v) : storage(v) {}
  Value(std::string v) : storage(std::move(v)) {}
  Value(const char* v) : storage(std::string(v)) {}
  Value(ByteList v) : storage(std::move(v)) {}
  Value(ValueList v) : storage(std::move(v)) {}
  Value(ValueMap v) : storage(std::move(v)) {}

  bool isNull() const { return std::holds_alternative<std::monostate>(storage); }

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(storage);
  }
  // Pointer to the held T, or nullptr when the value holds another kind.
  template <class T>
  const T* get() const {
    return std::get_if<T>(&storage);
  }
  template <class T>
  T* get() {
    return std::get_if<T>(&storage);
  }

  bool operator==(const Value& other) const { return storage == other.storage; }

  Storage storage;
};

}  // namespace embedding
