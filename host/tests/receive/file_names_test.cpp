/*
 * Checks the receive side's name helpers against fixed tables of UTF-16 inputs and expected
 * results. SanitizeFileName and LastPathComponent reduce a sent name to one final component.
 * SplitRelativePath and SplitPublishedRelativePath either refuse or map a folder path under a
 * UTF-8 byte limit. PublishedFileName cuts names to 255 bytes. The sanitizing and publishing
 * checks also require each result to come back unchanged when passed through again.
 */
#include "receive/file_names.h"

#include <gtest/gtest.h>

#include "tests/support/temporary_home.h"

namespace {

using namespace receive;

// Inputs and expectations are UTF-16 literals so control, direction and non-Latin characters
// appear exactly as written.
struct NameCase {
  const char16_t* input;
  const char16_t* expected;
};

TEST(SanitizeFileName, MakesEveryNameSafe) {
  // Both slash kinds and a drive prefix drop all before the last component; <>:"|?* and controls
  // become '_'; trailing dots and blanks go, so "notes. . .." gives "notes"; an empty result or a
  // reserved device name in any case, with extension or trailing blank, becomes "Received file",
  // while "COM10" and "CON.tar.gz" stay.
  const NameCase cases[] = {
      {u"report.pdf", u"report.pdf"},
      {u"a/b\\c.txt", u"c.txt"},
      {u"C:name.txt", u"name.txt"},
      {u"dir\\", u"Received file"},
      {u"dir/", u"Received file"},
      {u"what?.txt", u"what_.txt"},
      {u"a\tb", u"a_b"},
      {u"notes. . ..", u"notes"},
      {u"...", u"Received file"},
      {u" ", u"Received file"},
      {u"", u"Received file"},
      {u"nul", u"Received file"},
      {u"Com1.txt", u"Received file"},
      {u"LPT9", u"Received file"},
      {u"CON ", u"Received file"},
      {u"COM10", u"COM10"},
      {u"CON.tar.gz", u"CON.tar.gz"},
      {u"Received file", u"Received file"},
      {u"<>\"|*", u"_____"},
      {u"a\u0001b\u001fc", u"a_b_c"},
      {u"..", u"Received file"},
      {u"../../etc/passwd", u"passwd"},
      {u"\\\\server", u"Received file"},
      {u"\\\\server\\share\\", u"Received file"},
      {u"//server/share/x.txt", u"x.txt"},
      {u"\\\\?\\C:\\dir\\x.txt", u"x.txt"},
      {u"\\??\\x.txt", u"x.txt"},
      {u"C:", u"Received file"},
      {u"photo \u00e9t\u00e9.jpg", u"photo \u00e9t\u00e9.jpg"},
      // Direction controls would show "invoice_\u202etxt.exe" as ending in ".txt".
      {u"invoice_\u202etxt.exe", u"invoice__txt.exe"},
      {u"\u200e\u200f\u202a\u202b\u202c\u202d\u2066\u2067\u2068\u2069.pdf", u"__________.pdf"},
      // Other format characters are names' own: joiners, hyphens.
      {u"\u0915\u094d\u200d\u0937 soft\u00adhyphen", u"\u0915\u094d\u200d\u0937 soft\u00adhyphen"},
  };
  for (const auto& c : cases) {
    const QString input = QString::fromUtf16(c.input);
    const QString safe = SanitizeFileName(input);
    EXPECT_EQ(safe, QString::fromUtf16(c.expected)) << input.toStdString();
    // Sanitizing an already sanitized name must change nothing, so a name may pass through more
    // than once with the same result.
    EXPECT_EQ(SanitizeFileName(safe), safe) << "not idempotent for " << input.toStdString();
  }
  // A NUL inside a name is a control character like any other.
  EXPECT_EQ(SanitizeFileName(QString::fromUtf16(u"a\0b", 3)), QStringLiteral("a_b"));
}

// A drive prefix is a single letter and a colon, so "1:b.txt" and "ab:c" stay whole; a bare UNC
// server or "\\?\" leaves no component and falls back to "Received file", while "\\server\share"
// gives "share".
TEST(LastPathComponent, SkipsRootsByTheirOwnRules) {
  const NameCase cases[] = {
      {u"a/b.txt", u"b.txt"},
      {u"C:b.txt", u"b.txt"},
      {u"C:\\\\b.txt", u"b.txt"},
      {u"C:", u"Received file"},
      {u"\\\\server", u"Received file"},
      {u"\\\\server\\share", u"share"},
      {u"\\\\.\\COM1", u"COM1"},
      {u"\\\\?\\", u"Received file"},
      {u"///x", u"x"},
      {u"1:b.txt", u"1:b.txt"},
      {u"ab:c", u"ab:c"},
      {u"plain", u"plain"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LastPathComponent(QString::fromUtf16(c.input)), QString::fromUtf16(c.expected))
        << QString::fromUtf16(c.input).toStdString();
  }
}

// Matching ignores case and an extension or colon suffix: "Con.txt", "NUL." and "CON:stream" are
// reserved, but "CON.tar.gz" is not; COM and LPT take only the digits 1 to 9, and a superscript
// one does not count.
TEST(IsReservedDeviceName, ChecksTheStemOnly) {
  const std::pair<const char16_t*, bool> cases[] = {
      {u"con", true},      {u"Con.txt", true},  {u"lpt3.log", true}, {u"PRN", true},
      {u"aux", true},      {u"NUL.", true},    {u"COM9", true},     {u"CON:stream", true},
      {u"CON.tar.gz", false}, {u"COM0", false}, {u"LPT0", false},    {u"COM10", false},
      {u"console", false}, {u".con", false},    {u"com\u00b9", false},
  };
  for (const auto& [name, reserved] : cases) {
    EXPECT_EQ(IsReservedDeviceName(QString::fromUtf16(name)), reserved) << QString::fromUtf16(name).toStdString();
  }
}

// The last dot starts the extension unless it is the name's first or last character: "..a" splits
// into "." and ".a", while ".profile" and ".." stay whole.
TEST(SplitStemAndExtension, FollowsTheLastDot) {
  const std::tuple<const char16_t*, const char16_t*, const char16_t*> cases[] = {
      {u"notes.tar.gz", u"notes.tar", u".gz"}, {u".profile", u".profile", u""},
      {u"README", u"README", u""},            {u"..", u"..", u""},
      {u"..a", u".", u".a"},
  };
  for (const auto& [name, stem, extension] : cases) {
    const StemAndExtension parts = SplitStemAndExtension(QString::fromUtf16(name));
    EXPECT_EQ(parts.stem, QString::fromUtf16(stem));
    EXPECT_EQ(parts.extension, QString::fromUtf16(extension));
  }
}

// Accepted paths split on either slash. Refused are empty or absolute paths, empty, "." or ".."
// segments, a trailing separator, colons, forbidden or control characters, segments ending in a
// blank or dot, and a reserved name as any segment.
TEST(SplitRelativePath, AcceptsOnlySafeRelativePaths) {
  const std::pair<const char16_t*, QStringList> accepted[] = {
      {u"photos/2024/a.jpg", {"photos", "2024", "a.jpg"}},
      {u"photos\\a.jpg", {"photos", "a.jpg"}},
      {u"a", {"a"}},
  };
  for (const auto& [path, expected] : accepted) {
    QStringList segments;
    EXPECT_TRUE(SplitRelativePath(QString::fromUtf16(path), segments));
    EXPECT_EQ(segments, expected);
  }
  const char16_t* refused[] = {
      u"",     u"/a",     u"\\a",   u"a//b",  u"a/",     u"a/./b",  u"a/../b", u"..",
      u".",    u"a:b/c",  u"a/b?",  u"a /b",  u"a./b",   u"CON/x",  u"aux.txt/x",
      u"a\tb", u"C:/x",   u"x/a|b", u"a/b\\", u"\\\\server/x",
  };
  for (const char16_t* path : refused) {
    // The list starts non-empty so the check below shows a refusal clears it rather than leaving
    // earlier or partial segments.
    QStringList segments{"left over"};
    EXPECT_FALSE(SplitRelativePath(QString::fromUtf16(path), segments)) << QString::fromUtf16(path).toStdString();
    EXPECT_TRUE(segments.isEmpty());
  }
}

TEST(SplitRelativePath, CountsTheLimitInUtf8Bytes) {
  QStringList segments;
  // Exactly 1,024 bytes pass and one more "c" makes 1,025 and fails; the 1,020-character segment
  // also shows no 255-byte limit applies to one segment here.
  const QString exact = QString(1020, u'a') + QStringLiteral("/b\u00e9");  // 1,020 + 1 + 3 bytes
  EXPECT_TRUE(SplitRelativePath(exact, segments));
  EXPECT_EQ(segments.size(), 2);
  EXPECT_FALSE(SplitRelativePath(exact + u'c', segments));
  EXPECT_FALSE(SplitRelativePath(QString(1025, u'a'), segments));
  // 342 euro signs of three UTF-8 bytes each: 1,026 bytes.
  EXPECT_FALSE(SplitRelativePath(QString(342, QChar(0x20AC)), segments));
}

// Where SplitRelativePath refuses, this maps: forbidden characters and colons become '_', trailing
// dots go, reserved or all-dot segments become "Received file", and a bare drive prefix is
// dropped; paths whose shape is wrong, including a drive with a separator, still fail.
TEST(SplitPublishedRelativePath, MapsWhatCanBeMadeSafe) {
  const std::pair<const char16_t*, QStringList> mapped[] = {
      {u"what?.txt", {"what_.txt"}},
      {u"docs/a?b/notes.", {"docs", "a_b", "notes"}},
      {u"CON/x", {"Received file", "x"}},
      {u"a\\ab:c/d", {"a", "ab_c", "d"}},
      {u"x/...", {"x", "Received file"}},
      {u"C:x", {"x"}},
      {u"photos/2024/a.jpg", {"photos", "2024", "a.jpg"}},
      {u"\u202egpj/a\u2066.txt", {"_gpj", "a_.txt"}},
  };
  for (const auto& [path, expected] : mapped) {
    QStringList segments;
    EXPECT_TRUE(SplitPublishedRelativePath(QString::fromUtf16(path), segments)) << QString::fromUtf16(path).toStdString();
    EXPECT_EQ(segments, expected);
  }
  const char16_t* refused[] = {u"", u"/a", u"\\a", u"a//b", u"a/", u"a/./b", u"a/../b", u"..", u"C:\\x", u"c:/x"};
  for (const char16_t* path : refused) {
    QStringList segments;
    EXPECT_FALSE(SplitPublishedRelativePath(QString::fromUtf16(path), segments)) << QString::fromUtf16(path).toStdString();
    EXPECT_TRUE(segments.isEmpty());
  }
  QStringList segments;
  EXPECT_FALSE(SplitPublishedRelativePath(QString(1025, u'a'), segments));
  // Segments beyond the file system's limit are cut as published names are.
  EXPECT_TRUE(SplitPublishedRelativePath(QString(300, u'a') + "/" + QString(300, u'b') + ".txt", segments));
  EXPECT_EQ(segments, QStringList({QString(255, u'a'), QString(251, u'b') + ".txt"}));
}

QString Repeat(const char16_t* piece, int count) { return QString::fromUtf16(piece).repeated(count); }

// Names beyond the file system's 255 bytes are cut at a character, keeping
// their extension; every other name is only made safe.
TEST(PublishedFileName, CutsNamesLongerThanTheFileSystemAllows) {
  // 252 "a" plus ".txt" is 256 bytes, so one "a" goes; 100 three-byte characters plus ".txt" are
  // 304 bytes, and 83 leave 253 where 84 would give 256; after 252 "a" only three bytes are free
  // and each emoji needs four; a 301-character extension cannot be kept, so the whole name is cut;
  // a cut ending in a blank loses it.
  const std::pair<QString, QString> cases[] = {
      {Repeat(u"a", 255), Repeat(u"a", 255)},
      {Repeat(u"a", 251) + ".txt", Repeat(u"a", 251) + ".txt"},
      {Repeat(u"a", 252) + ".txt", Repeat(u"a", 251) + ".txt"},
      {Repeat(u"a", 300) + ".txt", Repeat(u"a", 251) + ".txt"},
      {Repeat(u"\u5199", 100) + ".jpg", Repeat(u"\u5199", 83) + ".jpg"},     // three bytes each: 249 + 4
      {Repeat(u"a", 252) + Repeat(u"\U0001F600", 3), Repeat(u"a", 252)},  // no half of a pair
      {"a." + Repeat(u"b", 300), "a." + Repeat(u"b", 253)},                // no room beside that extension
      {Repeat(u"a", 254) + " " + Repeat(u"b", 9), Repeat(u"a", 254)},      // no trailing blank left
      {Repeat(u"?", 300) + ".txt", Repeat(u"_", 251) + ".txt"},
      {"what?.txt", "what_.txt"},
  };
  for (const auto& [name, expected] : cases) {
    const QString published = PublishedFileName(name);
    EXPECT_EQ(published, expected) << name.toStdString();
    EXPECT_LE(published.toUtf8().size(), 255);
    EXPECT_EQ(SanitizeFileName(published), published);
    EXPECT_EQ(PublishedFileName(published), published);
  }
}

// The count picks how many leading segments are joined: 0 returns the root unchanged, a root of
// "/" gives "/docs" rather than "//docs", and a relative root is joined the same way.
TEST(AppendSegments, JoinsTheFirstSegments) {
  const QStringList segments{"docs", "sub", "a.txt"};
  EXPECT_EQ(AppendSegments("/r", segments, 2), QStringLiteral("/r/docs/sub"));
  EXPECT_EQ(AppendSegments("/r", segments, 0), QStringLiteral("/r"));
  EXPECT_EQ(AppendSegments("/", segments, 1), QStringLiteral("/docs"));
  EXPECT_EQ(AppendSegments("Kestrovane", segments, 3), QStringLiteral("Kestrovane/docs/sub/a.txt"));
}

}  // namespace
