#include "models/timestamp.h"

#include <gtest/gtest.h>

namespace {

TEST(Timestamp, LocalTextRoundTripsWithThreeOrSixDecimals) {
  const char* texts[] = {
      "2024-03-05T14:07:09.123",     // milliseconds only: three decimals
      "2024-03-05T14:07:09.123456",  // microseconds: six
      "2024-03-05T14:07:09.000001",
      "1999-12-31T23:59:59.999999",
      "2024-01-01T00:00:00.000",
  };
  for (const char* text : texts) {
    const auto parsed = Timestamp::fromIsoString(QString::fromLatin1(text));
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(parsed->toIsoString(), QString::fromLatin1(text));
    EXPECT_EQ(Timestamp::fromIsoString(parsed->toIsoString()), parsed);
  }
}

TEST(Timestamp, WritingKeepsMicrosecondsOfAnyInstant) {
  const Timestamp now = Timestamp::now();
  EXPECT_EQ(Timestamp::fromIsoString(now.toIsoString()), now);

  // Before the epoch the sub-millisecond rest still counts upwards.
  const Timestamp justBefore = Timestamp::fromMicrosecondsSinceEpoch(-1);
  EXPECT_TRUE(justBefore.toIsoString().endsWith(QLatin1String(".999999"))) << justBefore.toIsoString().toStdString();
  EXPECT_EQ(justBefore.toDateTime(), QDateTime::fromMSecsSinceEpoch(-1));
  EXPECT_EQ(Timestamp::fromIsoString(justBefore.toIsoString()), justBefore);
}

TEST(Timestamp, ReadsGeneralIsoForms) {
  const auto local = [](int y, int mo, int d, int h, int mi, int s, int ms) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime).toMSecsSinceEpoch() * 1000;
  };
  const auto utc = [](int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toMSecsSinceEpoch() * 1000;
  };
  const struct {
    const char* text;
    qint64 microseconds;
  } cases[] = {
      {"2024-03-05", local(2024, 3, 5, 0, 0, 0, 0)},
      {"2024-03-05 14:07", local(2024, 3, 5, 14, 7, 0, 0)},
      {"20240305T140709", local(2024, 3, 5, 14, 7, 9, 0)},
      {"2024-03-05T14:07:09,5", local(2024, 3, 5, 14, 7, 9, 500)},
      {"2024-03-05T14:07:09.1234567", local(2024, 3, 5, 14, 7, 9, 123) + 456},
      {"2024-03-05T14:07:09Z", utc(2024, 3, 5, 14, 7, 9)},
      {"2024-03-05T14:07:09+02:00", utc(2024, 3, 5, 12, 7, 9)},
      {"2024-03-05T14:07:09-0130", utc(2024, 3, 5, 15, 37, 9)},
  };
  for (const auto& c : cases) {
    const auto parsed = Timestamp::fromIsoString(QString::fromLatin1(c.text));
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(parsed->microsecondsSinceEpoch(), c.microseconds) << c.text;
  }
}

TEST(Timestamp, RefusesTextsThatAreNoTime) {
  for (const char* text : {"", "yesterday", "2024-13-01", "2024-02-30", "2024-03-05T25:00",
                           "2024-03-05T14:07:09+25:00", "2024-03-05T14:07:09 UTC"}) {
    EXPECT_FALSE(Timestamp::fromIsoString(QString::fromLatin1(text))) << text;
  }
}

}  // namespace
