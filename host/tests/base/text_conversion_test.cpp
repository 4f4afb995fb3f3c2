#include "base/text_conversion.h"

#include <string>

#include <gtest/gtest.h>

#include "base/command_line.h"

namespace {

struct Utf8Case {
  const char* name;
  std::string input;
  std::u16string expected;  // empty: the input is refused
};

TEST(Utf8ToWide, ConvertsValidAndRefusesInvalidInputWhole) {
  using namespace std::string_literals;
  const Utf8Case cases[] = {
      {"empty", "", u""},
      {"ascii", "abc", u"abc"},
      {"embedded NUL", "a\0b"s, u"a\0b"s},
      {"two-byte", "\xC3\xA9", u"\u00E9"},
      {"three-byte", "\xE2\x82\xAC", u"\u20AC"},
      {"four-byte becomes a pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"largest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"overlong two-byte", "\xC0\xAF", u""},
      {"overlong three-byte", "\xE0\x80\xAF", u""},
      {"overlong four-byte", "\xF0\x80\x80\xAF", u""},
      {"encoded high surrogate", "\xED\xA0\x80", u""},
      {"encoded low surrogate", "\xED\xBF\xBF", u""},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u""},
      {"truncated sequence", "\xE2\x82", u""},
      {"lone continuation byte", "\x80", u""},
      {"invalid lead byte", "\xFF", u""},
      {"valid text then a truncated tail", "abc\xC3", u""},
      {"continuation replaced by ASCII", "\xC3" "a", u""},
  };
  for (const Utf8Case& c : cases) {
    const QString converted = Utf8ToWide(c.input.data(), c.input.size());
    EXPECT_EQ(converted.toStdU16String(), c.expected) << c.name;
  }
  EXPECT_TRUE(Utf8ToWide(nullptr, 4).isEmpty());
}

TEST(WideToUtf8, StopsAtNulAndRefusesUnpairedSurrogates) {
  using namespace std::string_literals;
  EXPECT_EQ(WideToUtf8(static_cast<const char16_t*>(nullptr)), "");
  EXPECT_EQ(WideToUtf8(u""), "");
  EXPECT_EQ(WideToUtf8(u"abc"), "abc");
  EXPECT_EQ(WideToUtf8(u"ab\0cd"), "ab");
  EXPECT_EQ(WideToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(WideToUtf8(u"\u00E9\u20AC"), "\xC3\xA9\xE2\x82\xAC");

  const char16_t loneHigh[] = {u'a', 0xD83D, u'b', 0};
  const char16_t loneLow[] = {u'a', 0xDE00, 0};
  const char16_t reversed[] = {0xDE00, 0xD83D, 0};
  const char16_t highAtEnd[] = {u'a', 0xD83D, 0};
  for (const char16_t* invalid : {loneHigh, loneLow, reversed, highAtEnd}) {
    EXPECT_EQ(WideToUtf8(invalid), "");
  }
  EXPECT_EQ(WideToUtf8(QString::fromUtf16(loneHigh)), "");
}

TEST(WideToUtf8, ConvertsAtMostTheFirst32767Units) {
  const std::u16string longer(40000, u'a');
  EXPECT_EQ(WideToUtf8(longer.c_str()), std::string(32767, 'a'));

  const std::u16string exact(32767, u'x');
  EXPECT_EQ(WideToUtf8(exact.c_str()), std::string(32767, 'x'));

  // Beyond the limit nothing is looked at, not even an unpaired surrogate.
  std::u16string invalidBeyond(32767, u'a');
  invalidBeyond += char16_t(0xDE00);
  EXPECT_EQ(WideToUtf8(invalidBeyond.c_str()), std::string(32767, 'a'));

  // A pair that the limit cuts in half leaves an unpaired surrogate.
  std::u16string pairCut(32766, u'a');
  pairCut += u"\U0001F600";
  EXPECT_EQ(WideToUtf8(pairCut.c_str()), "");
}

TEST(CollectCommandLineArguments, SkipsTheProgramAndKeepsInvalidArgumentsAsEmpty) {
  const std::vector<QByteArray> commandLine = {"/usr/bin/Kestrovane", "--startup", "bad\xFF",
                                               "", "/tmp/a b.txt"};
  const std::vector<std::string> expected = {"--startup", "", "", "/tmp/a b.txt"};
  EXPECT_EQ(CollectCommandLineArguments(commandLine), expected);
  EXPECT_TRUE(CollectCommandLineArguments(std::vector<QByteArray>{}).empty());
}

TEST(ProcessCommandLine, ReadsThisProcessesCommandLine) {
  const std::vector<QByteArray> commandLine = ProcessCommandLine();
  ASSERT_FALSE(commandLine.empty());
  EXPECT_TRUE(commandLine[0].endsWith("host_tests")) << commandLine[0].toStdString();
}

TEST(HasStartupOptionInAnyCase, IgnoresLetterCaseAndTheProgramPath) {
  EXPECT_TRUE(HasStartupOptionInAnyCase({"prog", "/x", "--STARTUP"}));
  EXPECT_TRUE(HasStartupOptionInAnyCase({"prog", "--StartUp"}));
  EXPECT_FALSE(HasStartupOptionInAnyCase({"--startup"}));
  EXPECT_FALSE(HasStartupOptionInAnyCase({"prog", "--startup=1", "startup"}));
  EXPECT_FALSE(HasStartupOptionInAnyCase({}));
}

}  // namespace
