/*
 * Tests the text conversions and the command-line readers. UTF-8 to QString conversion must
 * convert a whole valid buffer or refuse all of it. UTF-16 to UTF-8 stops at the first NUL, reads
 * at most 32767 units and refuses any unpaired surrogate. The readers sort an argument vector into
 * a request, options, plain paths and shared paths. Each table test runs every row through the
 * function under test and labels a failure with the row's name or its joined command line, so one
 * failing row does not hide the others.
 */
#include "base/text_conversion.h"

#include <string>

#include <gtest/gtest.h>

#include "base/command_line.h"

namespace {

// One row of the UTF-8 table. The input is a std::string passed with its size, so it may hold NUL
// bytes. A refusal and an empty input both expect an empty result, so the two read the same.
struct Utf8Case {
  const char* name;
  std::string input;
  std::u16string expected;  // empty: the input is refused
};

// A refused row expects an empty result even when a valid prefix comes before the fault, so
// nothing partial is ever kept.
TEST(Utf8ToWide, ConvertsValidAndRefusesInvalidInputWhole) {
  using namespace std::string_literals;
  // The embedded-NUL row uses the s literals so that the NUL stays inside both the input and the
  // expected text. The four-byte rows expect two char16_t units, a surrogate pair. Every row from
  // "overlong two-byte" on expects refusal, including the row whose valid "abc" is followed by a
  // lone lead byte.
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
    // The size is passed explicitly, so an embedded NUL is converted rather than ending the input.
    const QString converted = Utf8ToWide(c.input.data(), c.input.size());
    // Comparing as std::u16string checks the length too, so a conversion that stopped early at the
    // NUL would fail here.
    EXPECT_EQ(converted.toStdU16String(), c.expected) << c.name;
  }
  // A null pointer with a nonzero length gives an empty string instead of reading from the
  // pointer.
  EXPECT_TRUE(Utf8ToWide(nullptr, 4).isEmpty());
}

// The pointer overloads read up to the terminating NUL, so text after an embedded NUL is dropped.
// Any unpaired surrogate empties the whole result rather than leaving a partial prefix.
TEST(WideToUtf8, StopsAtNulAndRefusesUnpairedSurrogates) {
  using namespace std::string_literals;
  // The cast picks the char16_t pointer overload for nullptr, which gives an empty string.
  EXPECT_EQ(WideToUtf8(static_cast<const char16_t*>(nullptr)), "");
  EXPECT_EQ(WideToUtf8(u""), "");
  EXPECT_EQ(WideToUtf8(u"abc"), "abc");
  // The literal holds "ab", a NUL, then "cd"; reading stops at the NUL and gives "ab".
  EXPECT_EQ(WideToUtf8(u"ab\0cd"), "ab");
  // A code point above U+FFFF arrives as a surrogate pair and becomes one four-byte UTF-8
  // sequence.
  EXPECT_EQ(WideToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(WideToUtf8(u"\u00E9\u20AC"), "\xC3\xA9\xE2\x82\xAC");

  // Each array is NUL-terminated by hand. 0xD83D is a high surrogate and 0xDE00 a low one, and
  // each array puts one of them where it cannot pair.
  const char16_t loneHigh[] = {u'a', 0xD83D, u'b', 0};
  const char16_t loneLow[] = {u'a', 0xDE00, 0};
  // A low surrogate followed by a high one is not a pair, although the same two units would pair
  // in the other order.
  const char16_t reversed[] = {0xDE00, 0xD83D, 0};
  // A high surrogate followed by the terminator has no partner.
  const char16_t highAtEnd[] = {u'a', 0xD83D, 0};
  // Even the leading 'a' is not kept; each of these inputs gives an empty string.
  for (const char16_t* invalid : {loneHigh, loneLow, reversed, highAtEnd}) {
    EXPECT_EQ(WideToUtf8(invalid), "");
  }
  // The QString overload refuses the same unpaired surrogate.
  EXPECT_EQ(WideToUtf8(QString::fromUtf16(loneHigh)), "");
}

TEST(WideToUtf8, ConvertsAtMostTheFirst32767Units) {
  // 40000 units exceed the limit, so only the first 32767 are converted. ASCII makes units and
  // bytes one to one, so the result is 32767 bytes.
  const std::u16string longer(40000, u'a');
  EXPECT_EQ(WideToUtf8(longer.c_str()), std::string(32767, 'a'));

  // Exactly 32767 units is within the limit and converts in full.
  const std::u16string exact(32767, u'x');
  EXPECT_EQ(WideToUtf8(exact.c_str()), std::string(32767, 'x'));

  // Beyond the limit nothing is looked at, not even an unpaired surrogate.
  std::u16string invalidBeyond(32767, u'a');
  // The low surrogate is unit 32768, one past the limit.
  invalidBeyond += char16_t(0xDE00);
  EXPECT_EQ(WideToUtf8(invalidBeyond.c_str()), std::string(32767, 'a'));

  // A pair that the limit cuts in half leaves an unpaired surrogate.
  std::u16string pairCut(32766, u'a');
  // 32766 'a' units plus one pair put the high surrogate at unit 32767, the last one read, and its
  // low partner just beyond.
  pairCut += u"\U0001F600";
  // The result is empty, not 32766 'a's, because a pair cut by the limit refuses everything.
  EXPECT_EQ(WideToUtf8(pairCut.c_str()), "");
}

// The first entry, the program path, is skipped. An argument that is not valid UTF-8 becomes an
// empty string in its place, so the output has one entry for each input argument after the
// program.
TEST(CollectCommandLineArguments, SkipsTheProgramAndKeepsInvalidArgumentsAsEmpty) {
  const std::vector<QByteArray> commandLine = {"/usr/bin/Kestrovane", "--startup", "bad\xFF",
                                               "", "/tmp/a b.txt"};
  const std::vector<std::string> expected = {"--startup", "", "", "/tmp/a b.txt"};
  // Four arguments after the program give four results: both "bad\xFF" and the empty argument read
  // as empty.
  EXPECT_EQ(CollectCommandLineArguments(commandLine), expected);
  // An empty vector, without even a program path, gives no arguments rather than failing.
  EXPECT_TRUE(CollectCommandLineArguments(std::vector<QByteArray>{}).empty());
}

TEST(ProcessCommandLine, ReadsThisProcessesCommandLine) {
  const std::vector<QByteArray> commandLine = ProcessCommandLine();
  ASSERT_FALSE(commandLine.empty());
  // Slot zero is this test binary's own path, so this check depends on the executable being named
  // host_tests.
  EXPECT_TRUE(commandLine[0].endsWith("host_tests")) << commandLine[0].toStdString();
}

// Slot zero is never read as a path or an option. Qt's options consume their values, and once an
// unknown option is found the plain paths are still collected, as "-x /a" shows.
TEST(ReadCommandLineOptions, SortsOptionsFromPathsUpToTheEndOfOptions) {
  using Request = CommandLineOptions::Request;
  // The expected outcome for one command line: the request chosen, the first unknown option, the
  // plain paths and the paths given after --share-target.
  const struct {
    std::vector<QByteArray> commandLine;
    Request request;
    // Empty unless the request is unknownOption. Otherwise it holds the first unrecognised option,
    // so "--bogus --help -y" names "--bogus" and "-y" is never reported.
    QByteArray unknownOption;
    std::vector<QByteArray> paths;
    // Arguments after "--share-target" land here instead of in paths. A bare "--share-target"
    // gives an empty list and still a start request.
    std::vector<QByteArray> sharedPaths;
  } cases[] = {
      {{"prog", "/a", "relative", "-", ""}, Request::start, "", {"/a", "relative", "-", ""}, {}},
      {{"prog", "/a", "--share-target", "/b", "/c"}, Request::start, "", {"/a"}, {"/b", "/c"}},
      {{"prog", "--share-target"}, Request::start, "", {}, {}},
      // After "--" everything is a path, options and all.
      {{"prog", "--", "-x", "--help", "--"}, Request::start, "", {"-x", "--help", "--"}, {}},
      {{"prog", "--share-target", "--", "-x", "--share-target"}, Request::start, "", {}, {"-x", "--share-target"}},
      {{"prog", "--startup", "/a"}, Request::start, "", {"/a"}, {}},
      {{"prog", "--help", "/a"}, Request::help, "", {"/a"}, {}},
      {{"prog", "-h"}, Request::help, "", {}, {}},
      {{"prog", "--version", "--help"}, Request::version, "", {}, {}},
      {{"prog", "--bogus", "--help", "-y"}, Request::unknownOption, "--bogus", {}, {}},
      {{"prog", "--startup=1"}, Request::unknownOption, "--startup=1", {}, {}},
      {{"prog", "--Help"}, Request::unknownOption, "--Help", {}, {}},
      {{"prog", "--share-targets", "/a"}, Request::unknownOption, "--share-targets", {"/a"}, {}},
      {{"prog", "-x", "/a"}, Request::unknownOption, "-x", {"/a"}, {}},
      // Qt's own options, with their values, are Qt's.
      {{"prog", "-platform", "offscreen", "-session", "abc", "-reverse", "/a"}, Request::start, "", {"/a"}, {}},
      {{"prog", "--platform", "offscreen", "--reverse", "/a"}, Request::start, "", {"/a"}, {}},
      {{"prog", "/a", "-platform"}, Request::unknownOption, "-platform", {"/a"}, {}},
      {{"prog"}, Request::start, "", {}, {}},
      {{}, Request::start, "", {}, {}},
  };
  // The joined command line labels each failure, so a failing row can be told apart from the
  // others.
  for (const auto& c : cases) {
    const CommandLineOptions options = ReadCommandLineOptions(c.commandLine);
    QByteArrayList shown(c.commandLine.begin(), c.commandLine.end());
    const std::string where = shown.join(' ').toStdString();
    EXPECT_EQ(options.request, c.request) << where;
    EXPECT_EQ(options.unknownOption, c.unknownOption) << where;
    EXPECT_EQ(options.paths, c.paths) << where;
    EXPECT_EQ(options.sharedPaths, c.sharedPaths) << where;
  }
}

// The startup flag matches "--startup" in any letter case. exactStartup is set only if one
// occurrence is spelled exactly in lower case. Slot zero and anything after "--" are not read as
// options, and "startup" without dashes is a path.
TEST(ReadCommandLineOptions, TakesTheStartupOptionInAnyCaseAndTellsAnExactOne) {
  const struct {
    std::vector<QByteArray> commandLine;
    bool startup;
    bool exact;
  } cases[] = {
      {{"prog", "/x", "--STARTUP"}, true, false},  {{"prog", "--StartUp", "--startup"}, true, true},
      {{"prog", "--startup"}, true, true},         {{"--startup"}, false, false},  // the program path
      {{"prog", "--", "--startup"}, false, false}, {{"prog", "startup"}, false, false},
  };
  for (const auto& c : cases) {
    const CommandLineOptions options = ReadCommandLineOptions(c.commandLine);
    EXPECT_EQ(options.startup, c.startup) << c.commandLine.back().toStdString();
    EXPECT_EQ(options.exactStartup, c.exact) << c.commandLine.back().toStdString();
  }
}

// When -platform or --platform repeats, the last value wins. After "--" the option is a path, so
// platform stays empty.
TEST(ReadCommandLineOptions, KeepsTheLastPlatformOption) {
  EXPECT_EQ(ReadCommandLineOptions({"prog", "-platform", "xcb", "-platform", "offscreen"}).platform, "offscreen");
  EXPECT_EQ(ReadCommandLineOptions({"prog", "-platform", "xcb", "--platform", "offscreen"}).platform, "offscreen");
  EXPECT_EQ(ReadCommandLineOptions({"prog", "--", "-platform", "xcb"}).platform, "");
}

}  // namespace
