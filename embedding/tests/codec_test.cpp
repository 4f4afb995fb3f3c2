/*
 * Tests the codec for values, method calls and method responses: round trips over each value kind
 * and edge numbers, decoded bytes that share their message, the nesting limit, refusal of each
 * truncation and each malformed input with its exact error text, a memory bound on claimed counts,
 * and the in-place byte response. Inputs are literal byte lists whose first byte is a type tag (0
 * null, 3 int32, 4 int64, 5 double, 6 string, 7 bytes, 8 list, 9 map, as the malformed cases
 * show).
 */
#include "embedding/codec.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace embedding {
namespace {

// Each int becomes one byte, e.g. {6, 5, 'a', 'b'} is a string tag, a length of 5 and only two
// bytes.
QByteArray bytes(std::initializer_list<int> list) {
  QByteArray out;
  for (int b : list) out.append(static_cast<char>(b));
  return out;
}

// One map holding each kind: a non-ASCII path, an int64 past 32 bits, bytes 0xfe and 0xff, an
// empty key and empty containers.
Value sampleTree() {
  return ValueMap{
      {"path", "/home/me/Übung/файл.txt"},
      {"size", std::int64_t{5'000'000'000}},
      {"count", std::int32_t{-7}},
      {"ratio", 0.25},
      {"flags", ValueList{true, false, nullptr}},
      {"blob", ByteList{0, 1, 0xfe, 0xff}},
      {"nested", ValueMap{{"", ValueList{}}, {"empty", ValueMap{}}, {"s", ""}}},
  };
}

TEST(CodecTest, ValuesRoundTrip) {
  const std::vector<Value> cases = {
      Value(),
      Value(true),
      Value(false),
      Value(std::int32_t{0}),
      Value(std::numeric_limits<std::int32_t>::min()),
      Value(std::numeric_limits<std::int32_t>::max()),
      Value(std::int64_t{0}),
      Value(std::numeric_limits<std::int64_t>::min()),
      Value(std::numeric_limits<std::int64_t>::max()),
      Value(-0.0),
      Value(1.5e300),
      Value(std::numeric_limits<double>::infinity()),
      Value(""),
      Value("Kestrovane · 日本語 😀"),
      Value(std::string("a\0b", 3)),
      Value(ByteList{}),
      Value(ByteList(300, 0xab)),  // a length that needs two varint bytes
      Value(ValueList{}),
      Value(ValueMap{}),
      Value(ValueList{ValueList{ValueList{}}, ValueMap{{"k", ValueList{}}}}),
      sampleTree(),
  };
  for (const Value& v : cases) {
    std::string error;
    auto decoded = decodeValue(encodeValue(v), &error);
    ASSERT_TRUE(decoded) << error;
    EXPECT_EQ(*decoded, v);
    // Equality alone is not enough: the decoded value must also hold the same variant alternative
    // as the original.
    EXPECT_EQ(decoded->storage.index(), v.storage.index());
  }
}

// A decoded byte list points into its message rather than copying it, so it
// must keep the message alive; and bytes handed to the channel must not
// follow later writes to the array they came from.
TEST(CodecTest, DecodedBytesShareTheMessageAndOutliveIt) {
  QByteArray block(65536, Qt::Uninitialized);
  // The byte pattern is i*7 truncated to a char; sent is a separate copy to compare against after
  // block is zeroed.
  for (qsizetype i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7);
  const QByteArray sent(block.constData(), block.size());
  std::optional<MethodCall> call;
  {
    const QByteArray message = encodeMethodCall({"m", ValueMap{{"data", ByteList(block)}}});
    call = decodeMethodCall(message);
    ASSERT_TRUE(call);
    const ByteList* data = call->arguments.get<ValueMap>()->at("data").get<ByteList>();
    ASSERT_NE(data, nullptr);
    // Both ends of the decoded bytes lie inside the message's buffer, showing they were not copied
    // out.
    EXPECT_GE(data->data(), reinterpret_cast<const std::uint8_t*>(message.constData()));
    EXPECT_LE(data->end(), reinterpret_cast<const std::uint8_t*>(message.constData() + message.size()));
  }
  // message is out of scope and block is zeroed; the decoded bytes must still equal sent, so they
  // kept the message alive and do not follow block.
  block.fill('\0');
  const ByteList& data = *call->arguments.get<ValueMap>()->at("data").get<ByteList>();
  ASSERT_EQ(data.size(), static_cast<std::size_t>(sent.size()));
  EXPECT_TRUE(std::equal(data.begin(), data.end(), reinterpret_cast<const std::uint8_t*>(sent.constData())));
}

TEST(CodecTest, IntegerKindsStayDistinct) {
  auto small = decodeValue(encodeValue(Value(std::int64_t{5})));
  auto plain = decodeValue(encodeValue(Value(std::int32_t{5})));
  ASSERT_TRUE(small && plain);
  EXPECT_TRUE(small->is<std::int64_t>());
  EXPECT_TRUE(plain->is<std::int32_t>());
  EXPECT_NE(*small, *plain);
}

TEST(CodecTest, NanSurvives) {
  auto decoded = decodeValue(encodeValue(Value(std::nan(""))));
  ASSERT_TRUE(decoded && decoded->is<double>());
  EXPECT_TRUE(std::isnan(*decoded->get<double>()));
}

TEST(CodecTest, NestingUpToTheLimitDecodes) {
  Value v = "leaf";
  // Exactly kMaxNestingDepth lists around the leaf must decode; one more level must fail.
  for (int i = 0; i < kMaxNestingDepth; ++i) v = ValueList{v};
  EXPECT_TRUE(decodeValue(encodeValue(v)));
  v = ValueList{v};
  std::string error;
  EXPECT_FALSE(decodeValue(encodeValue(v), &error));
  EXPECT_EQ(error, "nesting too deep");
}

TEST(CodecTest, EveryTruncationIsAnError) {
  const QByteArray full = encodeValue(sampleTree());
  // Every proper prefix, from empty to one byte short, must fail with a non-empty error.
  for (qsizetype n = 0; n < full.size(); ++n) {
    std::string error;
    EXPECT_FALSE(decodeValue(full.left(n), &error)) << "prefix of " << n << " bytes";
    EXPECT_FALSE(error.empty());
  }
}

// `depth` containers, each holding the next, around a null.
QByteArray nested(const QByteArray& level, int depth) { return level.repeated(depth) + bytes({0}); }

TEST(CodecTest, MalformedInputIsRefused) {
  struct Case {
    const char* name;
    QByteArray input;
    const char* error;
  };
  // Varint lengths here carry 7 bits per byte: {6, 0x81, 0x00} spells 1 with a needless zero byte,
  // and nine 0xff bytes fill 63 bits so a tenth byte of 0x02 overflows. As {8, 1} and {9, 2, 0, 0}
  // show, a count the remaining bytes cannot hold fails as "length beyond the buffer", not
  // "truncated"; map keys are a bare length and bytes, e.g. {9, 1, 1, 'a'} has key "a" and no
  // value.
  const Case cases[] = {
      {"empty buffer", QByteArray(), "truncated"},
      {"unknown tag", bytes({10}), "unknown tag"},
      {"unknown high tag", bytes({0xff}), "unknown tag"},
      {"string longer than the buffer", bytes({6, 5, 'a', 'b'}), "length beyond the buffer"},
      {"bytes longer than the buffer", bytes({7, 1}), "length beyond the buffer"},
      {"string length near 2^32", bytes({6, 0xff, 0xff, 0xff, 0xff, 0x0f, 'a'}),
       "length beyond the buffer"},
      {"list count near 2^32", bytes({8, 0xfe, 0xff, 0xff, 0xff, 0x0f, 0}),
       "length beyond the buffer"},
      {"map count near 2^64",
       bytes({9, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01, 6, 0, 0}),
       "length beyond the buffer"},
      {"length over 64 bits",
       bytes({6, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x02}),
       "length overflows 64 bits"},
      {"length of eleven bytes",
       bytes({6, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}),
       "length overflows 64 bits"},
      {"length not in shortest form", bytes({6, 0x81, 0x00, 'a'}), "length not in shortest form"},
      {"map count beyond its entries", bytes({9, 2, 0, 0}), "length beyond the buffer"},
      {"map key truncated", bytes({9, 1, 3, 'a'}), "length beyond the buffer"},
      {"map value missing", bytes({9, 1, 1, 'a'}), "truncated"},
      {"duplicate map key", bytes({9, 2, 1, 'a', 0, 1, 'a', 1}), "duplicate map key"},
      {"int32 truncated", bytes({3, 1, 2, 3}), "truncated"},
      {"int64 truncated", bytes({4, 1, 2, 3, 4, 5, 6, 7}), "truncated"},
      {"double truncated", bytes({5, 0}), "truncated"},
      {"list item missing", bytes({8, 1}), "length beyond the buffer"},
      {"trailing bytes", bytes({0, 0}), "trailing bytes"},
      {"trailing bytes after a list", bytes({8, 0, 2}), "trailing bytes"},
      {"lists nested 10,000 deep", nested(bytes({8, 1}), 10'000), "nesting too deep"},
      {"maps nested 10,000 deep", nested(bytes({9, 1, 1, 'k'}), 10'000), "nesting too deep"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(decodeValue(c.input, &error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

// Caps this process's address space at what it maps now plus `headroom`.
bool limitAddressSpace(std::uint64_t headroom) {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  // The first field of /proc/self/statm is the process's total mapped size in pages.
  if (!(statm >> pages)) return false;
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0) return false;
  const std::uint64_t wanted = pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) + headroom;
  // A hard limit below what is wanted cannot be raised, so the caller learns the cap was not set.
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted) return false;
  limit.rlim_cur = wanted;
  return setrlimit(RLIMIT_AS, &limit) == 0;
}

TEST(CodecDeathTest, ClaimedCountsAllocateNothingUpFront) {
  // Lists nested to the limit, each claiming 4 Mi items (the bytes are there:
  // one 4 MiB byte list inside), then nothing more. Decoding it may cost a few
  // times the buffer, not the claims times the depth.
  constexpr int kPayload = 4 << 20;
  // A list tag with the varint 0x80 0x80 0x80 0x02, which is 2 << 21 = 4,194,304 items.
  const QByteArray claim = bytes({8, 0x80, 0x80, 0x80, 0x02});
  const QByteArray input = claim.repeated(kMaxNestingDepth) + bytes({7, 0x80, 0x80, 0x80, 0x02}) +
                           QByteArray(kPayload, '\x5a');
  // Runs in a child process, so lowering the address-space limit to 1 GiB above current use leaves
  // the other tests alone. _Exit's code is the verdict: 0 when decoding fails as "truncated", 1
  // for any other outcome, 3 when the cap could not be set, so the test fails rather than passes
  // unbounded.
  EXPECT_EXIT(
      {
        if (!limitAddressSpace(std::uint64_t{1} << 30)) std::_Exit(3);
        std::string error;
        const bool decoded = decodeValue(input, &error).has_value();
        std::_Exit(!decoded && error == "truncated" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(CodecTest, MethodCallRoundTrip) {
  MethodCall call{"publishReceivedFile", ValueMap{{"name", "ä.txt"}, {"path", "/tmp/x"}}};
  auto decoded = decodeMethodCall(encodeMethodCall(call));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->method, call.method);
  EXPECT_EQ(decoded->arguments, call.arguments);

  // A call with null arguments must still decode, with isNull() holding.
  auto noArguments = decodeMethodCall(encodeMethodCall(MethodCall{"deviceName", Value()}));
  ASSERT_TRUE(noArguments);
  EXPECT_TRUE(noArguments->arguments.isNull());
}

TEST(CodecTest, MalformedMethodCallsAreRefused) {
  const QByteArray good = encodeMethodCall(MethodCall{"m", ValueList{std::int32_t{1}}});
  for (qsizetype n = 0; n < good.size(); ++n) {
    EXPECT_FALSE(decodeMethodCall(good.left(n))) << n;
  }
  std::string error;
  // The method name comes first and must be a string; an int32 there is refused.
  EXPECT_FALSE(
      decodeMethodCall(encodeValue(Value(std::int32_t{1})) + encodeValue(Value()), &error));
  EXPECT_EQ(error, "expected a string");
  // Even one byte after the arguments is refused.
  EXPECT_FALSE(decodeMethodCall(good + bytes({0}), &error));
  EXPECT_EQ(error, "trailing bytes");
}

TEST(CodecTest, ResponsesRoundTrip) {
  const MethodResponse cases[] = {
      MethodResponse::success(),
      MethodResponse::success(ByteList{1, 2, 3}),
      MethodResponse::error("crypto_error", "Transfer data could not be decrypted."),
      MethodResponse::error("", "", ValueMap{{"why", "x"}}),
      MethodResponse::notImplemented(),
  };
  for (const MethodResponse& r : cases) {
    auto decoded = decodeMethodResponse(encodeMethodResponse(r));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->kind, r.kind);
    EXPECT_EQ(decoded->value, r.value);
    EXPECT_EQ(decoded->errorCode, r.errorCode);
    EXPECT_EQ(decoded->errorMessage, r.errorMessage);
    EXPECT_EQ(decoded->errorDetails, r.errorDetails);
  }
  // "Not implemented" encodes as an empty message, the same empty reply the messenger gives when
  // no handler answers.
  EXPECT_TRUE(encodeMethodResponse(MethodResponse::notImplemented()).isEmpty());
}

// A byte list written in place encodes exactly as the same list answered as
// a value, whatever its length's size; a fill that fails gives no reply.
TEST(CodecTest, BytesWrittenInPlaceEncodeAsASuccess) {
  // 127 and 128 straddle a one- and a two-byte varint length; 65564 needs three.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{127}, std::size_t{128}, std::size_t{65564}}) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13);
    const auto inPlace = encodeBytesResponse(size, [&](std::span<std::uint8_t> out) {
      EXPECT_EQ(out.size(), size);
      std::copy(bytes.begin(), bytes.end(), out.begin());
      return true;
    });
    ASSERT_TRUE(inPlace) << size;
    EXPECT_TRUE(*inPlace == encodeMethodResponse(MethodResponse::success(ByteList(bytes)))) << size;
  }
  EXPECT_FALSE(encodeBytesResponse(4, [](std::span<std::uint8_t>) { return false; }));
}

TEST(CodecTest, MalformedResponsesAreRefused) {
  const QByteArray error = encodeMethodResponse(MethodResponse::error("c", "m", "d"));
  // Starts at 1 because the empty prefix is a valid response, "not implemented", not an error.
  for (qsizetype n = 1; n < error.size(); ++n) {
    EXPECT_FALSE(decodeMethodResponse(error.left(n))) << n;
  }
  std::string reason;
  // The first byte is the reply tag, and 2 is not one of them.
  EXPECT_FALSE(decodeMethodResponse(bytes({2, 0}), &reason));
  EXPECT_EQ(reason, "unknown reply tag");
  // Tag 1 starts an error whose code is here an int32 (tag 3) instead of a string.
  EXPECT_FALSE(decodeMethodResponse(bytes({1, 3, 0, 0, 0, 0, 6, 0, 0})));  // code not a string
  // A success (tag 0) carrying null, then a byte too many.
  EXPECT_FALSE(decodeMethodResponse(bytes({0, 0, 0}), &reason));
  EXPECT_EQ(reason, "trailing bytes");
}

}  // namespace
}  // namespace embedding
