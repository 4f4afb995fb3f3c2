/*
 * Turns a Value tree into a tagged byte encoding and back, and wraps it in call and reply
 * envelopes. Encoding first measures the whole tree with Sizer, so that Writer can reserve exactly
 * that much. Writer then appends tag bytes, little-endian fixed-width numbers and varint lengths.
 * Decoding walks a Reader over the buffer: every read checks the bytes that remain, the first
 * failure reason is kept, and result() also refuses trailing bytes. A call is a string method
 * followed by a value. A reply is a reply tag and then either one value or two strings and
 * details; an empty reply means not implemented.
 */
#include "embedding/codec.h"

#include <cstring>

namespace embedding {

namespace {

// One tag byte per value. Numbers are little-endian fixed widths; lengths and
// counts are unsigned LEB128 varints in their shortest form.
enum Tag : std::uint8_t {
  kNull = 0,
  kFalse = 1,
  kTrue = 2,
  kInt32 = 3,
  kInt64 = 4,
  kDouble = 5,
  kString = 6,
  kBytes = 7,
  kList = 8,
  kMap = 9,
};

// The first byte of a non-empty reply. A not-implemented reply has no bytes at all, so it needs no
// tag of its own.
enum ReplyTag : std::uint8_t {
  kReplySuccess = 0,
  kReplyError = 1,
};

// Counts the bytes Writer::length emits, one per started 7 bits: 127 takes 1, 128 takes 2 and
// 16384 takes 3. It must agree with Writer::length, or the reservation is off.
std::size_t lengthSize(std::uint64_t v) {
  std::size_t n = 1;
  for (; v >= 0x80; v >>= 7) ++n;
  return n;
}

// The exact encoded size, so that an encoding allocates once: appending a
// large byte list to a growing buffer would copy it again on every regrowth.
class Sizer {
 public:
  // The visit dispatches on the held alternative to the matching size overload, and lists and maps
  // recurse back through here.
  std::size_t value(const Value& value) const {
    return std::visit([this](const auto& v) { return size(v); }, value.storage);
  }
  // A length-prefixed run without a tag, so 200 bytes take 2 + 200 = 202.
  static std::size_t raw(std::size_t length) { return lengthSize(length) + length; }

 private:
  std::size_t size(std::monostate) const { return 1; }
  std::size_t size(bool) const { return 1; }
  std::size_t size(std::int32_t) const { return 1 + 4; }
  std::size_t size(std::int64_t) const { return 1 + 8; }
  std::size_t size(double) const { return 1 + 8; }
  std::size_t size(const std::string& v) const { return 1 + raw(v.size()); }
  std::size_t size(const ByteList& v) const { return 1 + raw(v.size()); }
  std::size_t size(const ValueList& v) const {
    std::size_t n = 1 + lengthSize(v.size());
    for (const Value& item : v) n += value(item);
    return n;
  }
  // Keys carry only their length prefix and no tag, matching Writer::write(ValueMap).
  std::size_t size(const ValueMap& v) const {
    std::size_t n = 1 + lengthSize(v.size());
    for (const auto& [key, item] : v) n += raw(key.size()) + value(item);
    return n;
  }
};

class Writer {
 public:
  // `size` is what the caller is going to write, reserved up front.
  Writer(QByteArray& out, std::size_t size) : out_(out) { out_.reserve(static_cast<qsizetype>(size)); }

  void byte(std::uint8_t b) { out_.append(static_cast<char>(b)); }

  // Writes the least significant byte first, so 0x01020304 at width 4 becomes 04 03 02 01; bits
  // above the width are dropped.
  void fixed(std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) byte(static_cast<std::uint8_t>(v >> (8 * i)));
  }

  // Writes 7 bits per byte, with the high bit set while more follow; 300 becomes 0xAC 0x02. The
  // cast keeps only the low 8 bits of v | 0x80.
  void length(std::uint64_t v) {
    while (v >= 0x80) {
      byte(static_cast<std::uint8_t>(v | 0x80));
      v >>= 7;
    }
    byte(static_cast<std::uint8_t>(v));
  }

  // Writes no tag: callers put one in front when it is needed, and map keys have none.
  void raw(const void* data, std::size_t size) {
    length(size);
    out_.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
  }

  void value(const Value& value) {
    std::visit([this](const auto& v) { write(v); }, value.storage);
  }

 private:
  void write(std::monostate) { byte(kNull); }
  void write(bool v) { byte(v ? kTrue : kFalse); }
  // The unsigned cast keeps the two's complement bits, so -1 travels as FF FF FF FF.
  void write(std::int32_t v) {
    byte(kInt32);
    fixed(static_cast<std::uint32_t>(v), 4);
  }
  void write(std::int64_t v) {
    byte(kInt64);
    fixed(static_cast<std::uint64_t>(v), 8);
  }
  // memcpy copies the double's object representation, so the exact bit pattern travels, NaN
  // payloads included.
  void write(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    byte(kDouble);
    fixed(bits, 8);
  }
  void write(const std::string& v) {
    byte(kString);
    raw(v.data(), v.size());
  }
  void write(const ByteList& v) {
    byte(kBytes);
    raw(v.data(), v.size());
  }
  void write(const ValueList& v) {
    byte(kList);
    length(v.size());
    for (const Value& item : v) value(item);
  }
  // Entries go out in the map's iteration order; Reader refuses a key that repeats.
  void write(const ValueMap& v) {
    byte(kMap);
    length(v.size());
    for (const auto& [key, item] : v) {
      raw(key.data(), key.size());
      value(item);
    }
  }

  QByteArray& out_;
};

// Reads from a buffer it never trusts: every length is checked against the
// bytes that remain before anything is allocated for it.
class Reader {
 public:
  explicit Reader(const QByteArray& bytes)
      : bytes_(bytes),
        p_(reinterpret_cast<const std::uint8_t*>(bytes.constData())),
        remaining_(static_cast<std::size_t>(bytes.size())) {}

  bool atEnd() const { return remaining_ == 0; }
  std::size_t remaining() const { return remaining_; }
  const char* error() const { return error_; }

  // Only the first reason is kept, so outer callers failing afterwards do not hide the cause. It
  // always returns false, so it can end a return expression.
  bool fail(const char* reason) {
    if (!error_) error_ = reason;
    return false;
  }

  bool byte(std::uint8_t& out) {
    if (remaining_ < 1) return fail("truncated");
    out = *p_++;
    --remaining_;
    return true;
  }

  // Mirrors Writer::fixed, assembling the value least significant byte first.
  bool fixed(std::uint64_t& out, int width) {
    if (remaining_ < static_cast<std::size_t>(width)) return fail("truncated");
    out = 0;
    for (int i = 0; i < width; ++i) out |= static_cast<std::uint64_t>(p_[i]) << (8 * i);
    p_ += width;
    remaining_ -= static_cast<std::size_t>(width);
    return true;
  }

  // A length or count; `unitSize` is the fewest bytes each unit takes, so a
  // count that the remaining bytes cannot hold is refused before allocation.
  bool length(std::size_t& out, std::size_t unitSize) {
    // Decodes the varint that Writer::length produces, then checks it against the bytes left.
    std::uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
      std::uint8_t b;
      if (!byte(b)) return false;
      // At shift 63 only one bit of the 64 is left, so any larger byte, including one with the
      // continuation bit, would lose bits.
      if (shift == 63 && b > 1) return fail("length overflows 64 bits");
      v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
      if (!(b & 0x80)) {
        // A final zero byte after a continuation adds nothing; refusing it gives each length a
        // single encoding (0x80 0x00 is refused).
        if (b == 0 && shift > 0) return fail("length not in shortest form");
        break;
      }
    }
    // Dividing avoids overflowing a multiplication. With 10 bytes left and unitSize 2, a count of
    // 6 is refused because 6 > 5.
    if (v > remaining_ / unitSize) return fail("length beyond the buffer");
    out = static_cast<std::size_t>(v);
    return true;
  }

  bool raw(std::string& out) {
    std::size_t n;
    if (!length(n, 1)) return false;
    // length(n, 1) has already ensured n <= remaining_, so this read stays in bounds.
    out.assign(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    remaining_ -= n;
    return true;
  }

  // Points into the message, which the list then keeps alive.
  bool raw(ByteList& out) {
    std::size_t n;
    if (!length(n, 1)) return false;
    // The first non-empty byte list creates one shared owner of the message, and every later list
    // shares it. Empty lists need no owner.
    if (n > 0 && !owner_) owner_ = std::make_shared<const QByteArray>(bytes_);
    out = ByteList(owner_, p_, n);
    p_ += n;
    remaining_ -= n;
    return true;
  }

  // depth counts the enclosing lists and maps; a top-level call passes 0.
  bool value(Value& out, int depth) {
    std::uint8_t tag;
    if (!byte(tag)) return false;
    switch (tag) {
      case kNull:
        out = Value();
        return true;
      case kFalse:
      case kTrue:
        out = Value(tag == kTrue);
        return true;
      case kInt32: {
        std::uint64_t v;
        if (!fixed(v, 4)) return false;
        // Reverses Writer::write(int32_t): the low 32 bits are reinterpreted as signed.
        out = Value(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
        return true;
      }
      case kInt64: {
        std::uint64_t v;
        if (!fixed(v, 8)) return false;
        out = Value(static_cast<std::int64_t>(v));
        return true;
      }
      case kDouble: {
        std::uint64_t bits;
        if (!fixed(bits, 8)) return false;
        double d;
        std::memcpy(&d, &bits, sizeof d);
        out = Value(d);
        return true;
      }
      case kString: {
        std::string s;
        if (!raw(s)) return false;
        out = Value(std::move(s));
        return true;
      }
      case kBytes: {
        ByteList b;
        if (!raw(b)) return false;
        out = Value(std::move(b));
        return true;
      }
      case kList: {
        // Checked before the count is read. With a limit of 64, containers sit at depths 0 to 63.
        if (depth >= kMaxNestingDepth) return fail("nesting too deep");
        std::size_t n;
        if (!length(n, 1)) return false;  // each item takes at least its tag
        // No reserve for the count: it is only a claim, and nested lists could
        // each claim the whole buffer, many times its size in Values.
        ValueList list;
        for (std::size_t i = 0; i < n; ++i) {
          // The item is built in place and then filled. On failure the partial list is simply
          // dropped.
          list.emplace_back();
          if (!value(list.back(), depth + 1)) return false;
        }
        out = Value(std::move(list));
        return true;
      }
      case kMap: {
        if (depth >= kMaxNestingDepth) return fail("nesting too deep");
        std::size_t n;
        if (!length(n, 2)) return false;  // a key length and a value tag
        ValueMap map;
        for (std::size_t i = 0; i < n; ++i) {
          std::string key;
          Value item;
          if (!raw(key) || !value(item, depth + 1)) return false;
          // emplace reports false for a key already present; refusing it keeps decoding one to one
          // with encoding.
          if (!map.emplace(std::move(key), std::move(item)).second) {
            return fail("duplicate map key");
          }
        }
        out = Value(std::move(map));
        return true;
      }
      default:
        return fail("unknown tag");
    }
  }

  // Reads a whole tagged value and demands the string alternative, so method names and error
  // strings must carry kString.
  bool string(std::string& out) {
    Value v;
    if (!value(v, 0)) return false;
    auto* s = v.get<std::string>();
    if (!s) return fail("expected a string");
    out = std::move(*s);
    return true;
  }

  // True at the end of the buffer; otherwise it records "trailing bytes" and returns false.
  bool finish() { return atEnd() || fail("trailing bytes"); }

 private:
  const QByteArray bytes_;  // shares the caller's buffer, so p_ stays valid
  // Stays empty until raw(ByteList) needs it.
  std::shared_ptr<const QByteArray> owner_;
  const std::uint8_t* p_;
  std::size_t remaining_;
  const char* error_ = nullptr;
};

// Yields the value only if decoding succeeded and the buffer is fully consumed. Otherwise it sets
// error to the first recorded reason, or to "malformed" when none was set.
template <class T>
std::optional<T> result(Reader& reader, bool ok, T value, std::string* error) {
  if (ok && reader.finish()) return value;
  if (error) *error = reader.error() ? reader.error() : "malformed";
  return std::nullopt;
}

}  // namespace

// One pass measures the tree and a second writes it into the buffer reserved from that measure.
QByteArray encodeValue(const Value& value) {
  QByteArray out;
  Writer(out, Sizer().value(value)).value(value);
  return out;
}

std::optional<Value> decodeValue(const QByteArray& bytes, std::string* error) {
  Reader reader(bytes);
  Value value;
  bool ok = reader.value(value, 0);
  return result(reader, ok, std::move(value), error);
}

QByteArray encodeMethodCall(const MethodCall& call) {
  QByteArray out;
  const Value method(call.method);
  // Wrapping the method in a Value gives it the kString tag that Reader::string expects.
  Writer writer(out, Sizer().value(method) + Sizer().value(call.arguments));
  writer.value(method);
  writer.value(call.arguments);
  return out;
}

std::optional<MethodCall> decodeMethodCall(const QByteArray& bytes, std::string* error) {
  Reader reader(bytes);
  MethodCall call;
  bool ok = reader.string(call.method) && reader.value(call.arguments, 0);
  return result(reader, ok, std::move(call), error);
}

MethodResponse MethodResponse::success(Value value) {
  MethodResponse r;
  r.kind = Kind::success;
  r.value = std::move(value);
  return r;
}

MethodResponse MethodResponse::error(std::string code, std::string message, Value details) {
  MethodResponse r;
  r.kind = Kind::error;
  r.errorCode = std::move(code);
  r.errorMessage = std::move(message);
  r.errorDetails = std::move(details);
  return r;
}

// A default-constructed response already has kind notImplemented.
MethodResponse MethodResponse::notImplemented() { return MethodResponse(); }

QByteArray encodeMethodResponse(const MethodResponse& response) {
  QByteArray out;
  const Sizer sizer;
  // For notImplemented, out stays empty, which decodeMethodResponse reads back as not implemented.
  switch (response.kind) {
    case MethodResponse::Kind::success: {
      Writer writer(out, 1 + sizer.value(response.value));
      writer.byte(kReplySuccess);
      writer.value(response.value);
      break;
    }
    case MethodResponse::Kind::error: {
      const Value code(response.errorCode);
      const Value message(response.errorMessage);
      Writer writer(out, 1 + sizer.value(code) + sizer.value(message) + sizer.value(response.errorDetails));
      writer.byte(kReplyError);
      writer.value(code);
      writer.value(message);
      writer.value(response.errorDetails);
      break;
    }
    case MethodResponse::Kind::notImplemented:
      break;
  }
  return out;
}

// Writes the header, grows the buffer, and hands fill the tail. For size 300 the header is
// kReplySuccess, kBytes, 0xAC 0x02, and the data starts at offset 4; the reservation 2 + 2 + 300 =
// 304 is exact.
std::optional<QByteArray> encodeBytesResponse(std::size_t size,
                                              const std::function<bool(std::span<std::uint8_t>)>& fill) {
  QByteArray out;
  Writer writer(out, 2 + Sizer::raw(size));
  writer.byte(kReplySuccess);
  writer.byte(kBytes);
  writer.length(size);
  const qsizetype start = out.size();
  out.resize(start + static_cast<qsizetype>(size));
  if (!fill(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(out.data()) + start, size))) {
    return std::nullopt;
  }
  return out;
}

std::optional<MethodResponse> decodeMethodResponse(const QByteArray& bytes, std::string* error) {
  // Checked before any reading, matching the empty encoding of not implemented.
  if (bytes.isEmpty()) return MethodResponse::notImplemented();
  Reader reader(bytes);
  MethodResponse response;
  std::uint8_t tag = 0;
  bool ok = reader.byte(tag);
  if (ok && tag == kReplySuccess) {
    response.kind = MethodResponse::Kind::success;
    ok = reader.value(response.value, 0);
  } else if (ok && tag == kReplyError) {
    response.kind = MethodResponse::Kind::error;
    ok = reader.string(response.errorCode) && reader.string(response.errorMessage) &&
         reader.value(response.errorDetails, 0);
  } else if (ok) {
    // fail returns false, so ok turns false and the reason is kept for result().
    ok = reader.fail("unknown reply tag");
  }
  return result(reader, ok, std::move(response), error);
}

}  // namespace embedding
