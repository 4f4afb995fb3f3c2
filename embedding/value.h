// The value that crosses the channel between host and application: null,
// bool, 32-bit int, 64-bit int, double, UTF-8 string, byte list, list and
// string-keyed map. The two integer kinds stay distinct end to end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <QByteArray>

namespace embedding {

// The bytes of a byte list value. Nobody changes them once made, so copies
// share one buffer, and a list decoded from a message points into that
// message: a data block is then copied where it is encoded and where the
// application takes an answer out, not at every step between.
class ByteList {
 public:
  using value_type = std::uint8_t;
  using const_iterator = const std::uint8_t*;
  using iterator = const_iterator;

  ByteList() = default;
  // Takes the vector's buffer.
  ByteList(std::vector<std::uint8_t> bytes) : ByteList(owning(std::move(bytes))) {}
  ByteList(std::initializer_list<std::uint8_t> bytes) : ByteList(std::vector<std::uint8_t>(bytes)) {}
  ByteList(std::size_t count, std::uint8_t value) : ByteList(std::vector<std::uint8_t>(count, value)) {}
  template <std::input_iterator It>
  ByteList(It first, It last) : ByteList(std::vector<std::uint8_t>(first, last)) {}
  // Shares the array's buffer.
  explicit ByteList(QByteArray bytes) : ByteList(owning(std::move(bytes))) {}
  // `size` bytes at `data`, which `owner` keeps alive.
  ByteList(std::shared_ptr<const void> owner, const std::uint8_t* data, std::size_t size)
      : owner_(size > 0 ? std::move(owner) : nullptr), data_(size > 0 ? data : nullptr), size_(size) {}

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const_iterator begin() const { return data_; }
  const_iterator end() const { return data_ + size_; }
  std::uint8_t operator[](std::size_t i) const { return data_[i]; }

  bool operator==(const ByteList& other) const { return std::equal(begin(), end(), other.begin(), other.end()); }

 private:
  // The bytes of `bytes`, a vector or a byte array, held from now on by the list.
  template <class Bytes>
  static ByteList owning(Bytes bytes) {
    if (bytes.size() == 0) return ByteList();
    auto owned = std::make_shared<const Bytes>(std::move(bytes));
    const auto* data = reinterpret_cast<const std::uint8_t*>(owned->data());
    const std::size_t size = static_cast<std::size_t>(owned->size());
    return ByteList(std::move(owned), data, size);
  }

  std::shared_ptr<const void> owner_;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

class Value;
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
