/*
 * Tests the share hand-off payload. Payload writes raw little-endian fields so that valid and
 * broken records can be built by hand, and Record pairs a payload with a tag. The tests check the
 * exact byte layout, round trips, that every malformed record is refused without touching the
 * output, and the entry and string limits.
 */
#include "base/share_handoff.h"

#include <gtest/gtest.h>

#include <QtEndian>

namespace {

// Builds payloads byte by byte, including malformed ones.
class Payload {
 public:
  Payload& u8(quint8 v) {
    bytes.append(char(v));
    return *this;
  }
  Payload& u32(quint32 v) {
    char le[4];
    qToLittleEndian(v, le);
    bytes.append(le, 4);
    return *this;
  }
  Payload& units(const QString& s) {
    for (QChar c : s) {
      char le[2];
      qToLittleEndian(c.unicode(), le);
      bytes.append(le, 2);
    }
    return *this;
  }
  // The length field counts UTF-16 code units, not bytes: "/a" gives length 2 followed by 4 bytes
  // of units.
  Payload& entry(quint8 kind, const QString& s) { return u8(kind).u32(quint32(s.size())).units(s); }
  // Version 1 and then the entry count, the two fields every payload starts with.
  Payload& header(quint32 count) { return u32(1).u32(count); }

  QByteArray bytes;
};

ShareHandOffRecord Record(const QByteArray& payload, quint64 tag = kShareHandOffTag) {
  return ShareHandOffRecord{tag, payload};
}

TEST(ShareHandOffPayload, HasTheFixedLittleEndianLayout) {
  SharedContent content;
  content.files = {QStringLiteral("A")};
  content.text = QStringLiteral("hi");
  const QByteArray expected = QByteArray::fromHex(
      "01000000"              // version
      "02000000"              // two entries
      "01" "01000000" "4100"  // path "A"
      "02" "02000000" "68006900");  // text "hi"
  EXPECT_EQ(BuildShareHandOffPayload(content).toHex(), expected.toHex());
}

TEST(ShareHandOffPayload, RoundTripsFilesInOrderAndText) {
  SharedContent content;
  // The last path ends in a character outside the BMP, stored as two UTF-16 units (a surrogate
  // pair).
  content.files = {QStringLiteral("/home/u/b.txt"), QStringLiteral("/home/u/\u00E9t\u00E9/a"),
                   QString::fromUtf16(u"/tmp/\U0001F600")};
  content.text = QStringLiteral("some text");
  const ShareHandOffRecord record = Record(BuildShareHandOffPayload(content));

  SharedContent parsed;
  ASSERT_TRUE(ParseForwardedShare(&record, &parsed));
  EXPECT_EQ(parsed.files, content.files);
  EXPECT_EQ(parsed.text, content.text);

  SharedContent filesOnly;
  filesOnly.files = {QStringLiteral("/x")};
  const ShareHandOffRecord second = Record(BuildShareHandOffPayload(filesOnly));
  SharedContent parsedFiles;
  // Filled beforehand so the check below shows that parsing clears text the record lacks.
  parsedFiles.text = QStringLiteral("earlier");
  ASSERT_TRUE(ParseForwardedShare(&second, &parsedFiles));
  EXPECT_EQ(parsedFiles.files, filesOnly.files);
  EXPECT_FALSE(parsedFiles.text.has_value()) << "moving in replaces the text too";
}

TEST(ShareHandOffPayload, RejectsMalformedRecordsAndLeavesTheOutputAlone) {
  const QString longest(qsizetype(kMaximumHandOffStringUnits), u'a');
  const QString tooLong(qsizetype(kMaximumHandOffStringUnits) + 1, u'a');
  struct Case {
    const char* name;
    ShareHandOffRecord record;
  };
  // Each case breaks one part of an otherwise valid record. The first two change only the tag, so
  // all 64 bits of it are compared. In "last entry claims more than is left" the second entry
  // declares 3 units (6 bytes) with only 4 bytes left. In "length beyond half the odd rest" the
  // entry declares 2 units (4 bytes) with 3 bytes left. In "no room for the length" only 2 bytes
  // follow the kind byte, where 4 are needed.
  const Case cases[] = {
      {"tag with its upper half set", Record(Payload().header(1).entry(1, "/a").bytes,
                                             kShareHandOffTag | (quint64(1) << 32))},
      {"tag byte-swapped", Record(Payload().header(1).entry(1, "/a").bytes, 0x5654534B)},
      {"empty payload", Record(QByteArray())},
      {"payload shorter than the version", Record(QByteArray("\x01\x00\x00", 3))},
      {"version 2", Record(Payload().u32(2).u32(1).entry(1, "/a").bytes)},
      {"version without count", Record(Payload().u32(1).bytes)},
      {"count above 1000", Record(Payload().header(1001).entry(1, "/a").bytes)},
      {"count 0", Record(Payload().header(0).bytes)},
      {"only empty strings", Record(Payload().header(2).entry(1, "").entry(2, "").bytes)},
      {"unknown kind", Record(Payload().header(2).entry(1, "/a").entry(3, "x").bytes)},
      {"kind 0", Record(Payload().header(1).entry(0, "x").bytes)},
      {"string above the limit", Record(Payload().header(1).entry(2, tooLong).bytes)},
      {"last entry claims more than is left",
       Record(Payload().header(2).entry(1, "/a").u8(1).u32(3).units("/b").bytes)},
      {"length beyond half the odd rest", Record(Payload().header(1).u8(1).u32(2).units("/").u8(0).bytes)},
      {"fewer entries than counted", Record(Payload().header(2).entry(1, "/a").bytes)},
      {"no room for the length", Record(Payload().header(1).u8(1).u8(1).u8(0).bytes)},
      {"trailing byte", Record(Payload().header(1).entry(1, "/a").u8(0).bytes)},
  };
  for (const Case& c : cases) {
    SharedContent output;
    // Filled beforehand so each case can show that a refused record changes neither the files nor
    // the text.
    output.files = {QStringLiteral("untouched")};
    EXPECT_FALSE(ParseForwardedShare(&c.record, &output)) << c.name;
    EXPECT_EQ(output.files, QStringList{QStringLiteral("untouched")}) << c.name;
    EXPECT_FALSE(output.text.has_value()) << c.name;
  }

  SharedContent output;
  const ShareHandOffRecord valid = Record(Payload().header(1).entry(1, "/a").bytes);
  EXPECT_FALSE(ParseForwardedShare(nullptr, &output));
  EXPECT_FALSE(ParseForwardedShare(&valid, nullptr));

  // A string of exactly kMaximumHandOffStringUnits units passes; the case list above shows that
  // one more unit fails.
  const ShareHandOffRecord atLimit = Record(Payload().header(1).entry(2, longest).bytes);
  ASSERT_TRUE(ParseForwardedShare(&atLimit, &output));
  EXPECT_EQ(output.text->size(), qsizetype(kMaximumHandOffStringUnits));
}

TEST(ShareHandOffPayload, KeepsTheLastTextAndSkipsEmptyEntries) {
  Payload payload;
  payload.header(kMaximumHandOffEntries);
  // Writes the maximum minus 4 empty paths, so with the 4 entries below the count is exactly
  // kMaximumHandOffEntries. Empty entries are skipped rather than refused, and the later text
  // wins.
  for (quint32 i = 0; i + 4 < kMaximumHandOffEntries; ++i) {
    payload.entry(1, "");
  }
  payload.entry(2, "first").entry(1, "/a").entry(2, "").entry(2, "second");
  const ShareHandOffRecord record = Record(payload.bytes);
  SharedContent output;
  ASSERT_TRUE(ParseForwardedShare(&record, &output));
  EXPECT_EQ(output.files, QStringList{QStringLiteral("/a")});
  EXPECT_EQ(output.text, QStringLiteral("second"));
}

}  // namespace
