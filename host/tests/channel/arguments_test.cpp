/*
 * Tests the typed readers over an argument map. Each reader looks a key up by exact,
 * case-sensitive match. It returns a default when the map is null, the key is missing or the value
 * has another kind; otherwise it converts the value. The integer reader accepts both 32-bit and
 * 64-bit integers and narrows the 64-bit ones to their low 32 bits.
 */
#include "channel/arguments.h"

#include <gtest/gtest.h>

namespace {

using embedding::ByteList;
using embedding::Value;
using embedding::ValueList;
using embedding::ValueMap;

TEST(ArgumentReaders, FindOnlyTheExactKey) {
  const ValueMap arguments{{"name", "x"}, {"Name", "y"}};
  ASSERT_NE(FindArgument(&arguments, "name"), nullptr);
  EXPECT_EQ(*FindArgument(&arguments, "name"), Value("x"));
  EXPECT_EQ(FindArgument(&arguments, "NAME"), nullptr);
  EXPECT_EQ(FindArgument(&arguments, "nam"), nullptr);
  EXPECT_EQ(FindArgument(nullptr, "name"), nullptr);
}

TEST(ArgumentReaders, GetIntTakesBothIntegerKindsAndNothingElse) {
  const ValueMap arguments{
      {"small", std::int32_t{-7}},
      {"large", std::int64_t{0x100000005}},
      {"allOnes", std::int64_t{0xFFFFFFFF}},
      {"highBit", std::int64_t{0x80000000}},
      {"negative", std::int64_t{-2}},
      {"double", 5.0},
      {"text", "5"},
      {"null", Value()},
  };
  struct Case {
    const char* key;
    std::int32_t expected;
  };
  // Narrowing keeps the low 32 bits: 0x100000005 gives 5, 0xFFFFFFFF gives -1 and 0x80000000 gives
  // INT32_MIN. A double, text holding a number, a null and a missing key all give the default
  // 1200.
  const Case cases[] = {
      {"small", -7},     {"large", 5},   {"allOnes", -1},   {"highBit", INT32_MIN}, {"negative", -2},
      {"double", 1200}, {"text", 1200}, {"null", 1200},    {"missing", 1200},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetIntArgument(&arguments, c.key, 1200), c.expected) << c.key;
  }
  EXPECT_EQ(GetIntArgument(nullptr, "small", 9), 9);
}

TEST(ArgumentReaders, OtherReadersGiveTheirDefaultForEveryOtherKind) {
  const ValueMap arguments{
      {"yes", true},
      {"no", false},
      {"one", std::int32_t{1}},
      {"trueText", "true"},
      {"bytes", ByteList{1, 2, 3}},
      {"list", ValueList{std::int32_t{1}}},
      {"text", "caf\xC3\xA9"},
      {"invalid", "bad\xFF"},
  };
  // Only a stored true reads true; the integer 1 and the text "true" give the default, false.
  EXPECT_TRUE(GetBoolArgument(&arguments, "yes"));
  for (const char* key : {"no", "one", "trueText", "missing"}) {
    EXPECT_FALSE(GetBoolArgument(&arguments, key)) << key;
  }

  // Only a byte list is returned as bytes; a list holding an integer and a string both read as
  // empty.
  EXPECT_EQ(GetBytesArgument(&arguments, "bytes"), (ByteList{1, 2, 3}));
  EXPECT_TRUE(GetBytesArgument(&arguments, "list").empty());
  EXPECT_TRUE(GetBytesArgument(&arguments, "text").empty());

  EXPECT_EQ(GetStringArgument(&arguments, "text"), "caf\xC3\xA9");
  EXPECT_EQ(GetStringArgument(&arguments, "invalid"), "bad\xFF") << "UTF-8 strings pass unchecked";
  EXPECT_EQ(GetStringArgument(&arguments, "bytes"), "");

  // The wide reader decodes UTF-8. It gives a null QString for invalid bytes, for a non-string
  // value and for a null map, while the narrow reader passes the stored bytes through.
  EXPECT_EQ(GetWideStringArgument(&arguments, "text"), QStringLiteral("caf\u00E9"));
  EXPECT_EQ(GetWideStringArgument(&arguments, "invalid"), QString());
  EXPECT_EQ(GetWideStringArgument(&arguments, "yes"), QString());
  EXPECT_EQ(GetWideStringArgument(nullptr, "text"), QString());
}

}  // namespace
