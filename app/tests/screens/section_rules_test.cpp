// The rules the sections compute from the controller's state, as tables:
// file kinds, the shown percentage and the two date texts; what Activity
// lists under a filter and its count; the automatic screenshot rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "screens/activity/listed_history.h"
#include "screens/selection/nearby_screen.h"
#include "screens/settings/screenshot_sources.h"
#include "tests/support/ids.h"

namespace {

// Local time in a zone with daylight saving, for the span of a test.
class BerlinTime : public ::testing::Test {
 protected:
  // Saves TZ, sets Europe/Berlin and calls tzset, so local times in the test follow that zone;
  // TearDown puts the saved value back.
  void SetUp() override {
    const char* before = std::getenv("TZ");
    _before = before ? std::optional<std::string>(before) : std::nullopt;
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }
  void TearDown() override {
    // A TZ that was unset before is unset again instead of being set to an empty value.
    if (_before) setenv("TZ", _before->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  // Builds a time in local time, which during a test is Berlin time.
  static QDateTime local(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
  }

 private:
  // Empty when TZ was not set before the test.
  std::optional<std::string> _before;
};

TEST(FileKinds, ExtensionsColoursAndIcons) {
  struct Case {
    const char* name;
    const char* extension;
    QRgb colour;
    TablerIconData icon;
  };
  for (const Case& c : {
           // The extension is the text after the last dot, in lower case: "archive.tar.gz" gives
           // "gz". A name with no text after a dot, or nothing before its only dot, gives none and
           // the blue colour, which an unknown extension such as "longext" gets too.
           Case{"photo.JPG", "jpg", 0xFF155EEF, TablerIconData::photo},
           Case{"archive.tar.gz", "gz", 0xFF8A5A00, TablerIconData::fileZip},
           Case{"zip", "", 0xFF155EEF, TablerIconData::fileZip},  // the icon reads the whole name
           Case{".bashrc", "", 0xFF155EEF, TablerIconData::fileText},
           Case{"notes.", "", 0xFF155EEF, TablerIconData::fileText},
           Case{"Manual.pdf", "pdf", 0xFFB42318, TablerIconData::fileText},
           Case{"app.apk", "apk", 0xFF008A62, TablerIconData::fileText},
           Case{"sheet.XLSX", "xlsx", 0xFF008A62, TablerIconData::fileText},
           Case{"deck.pptx", "pptx", 0xFF8A5A00, TablerIconData::fileText},
           Case{"clip.webm", "webm", 0xFF6941C6, TablerIconData::fileText},
           Case{"data.longext", "longext", 0xFF155EEF, TablerIconData::fileText},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(nearby_screen::fileExtension(c.name), c.extension);
    EXPECT_EQ(nearby_screen::fileExtensionColour(c.extension).rgba(), c.colour);
    EXPECT_EQ(nearby_screen::fileIconForName(c.name), c.icon);
  }
  // A PDF's thumbnail uses the contained image; a PNG's does not.
  EXPECT_TRUE(nearby_screen::thumbnailUsesContainedImage("pdf"));
  EXPECT_FALSE(nearby_screen::thumbnailUsesContainedImage("png"));
}

TEST(VisibleTransferPercentage, ARunningTransferNeverShows100) {
  struct Case {
    TransferState state;
    qint64 transferred;
    qint64 total;
    int percent;
  };
  // The percentage rounds down, 425 of 1000 giving 42; a running transfer stops at 99 even at 1000
  // of 1000, and 0 of 0 gives 0. A complete one shows 100 with no bytes, and a failed one whose
  // count overran its total shows 99.
  for (const Case c : {Case{TransferState::transferring, 0, 0, 0}, Case{TransferState::transferring, 999, 1000, 99},
                       Case{TransferState::transferring, 1000, 1000, 99}, Case{TransferState::transferring, 425, 1000, 42},
                       Case{TransferState::complete, 0, 0, 100}, Case{TransferState::failed, 2000, 1000, 99}}) {
    TransferRecord record;
    record.state = c.state;
    record.transferredBytes = c.transferred;
    record.totalBytes = c.total;
    EXPECT_EQ(nearby_screen::visibleTransferPercentage(record), c.percent) << c.transferred << "/" << c.total;
  }
}

TEST_F(BerlinTime, RelativeDatesCountCalendarDays) {
  struct Case {
    QDateTime time;
    QDateTime now;
    const char* text;
  };
  for (const Case& c : {
           // Thirty seconds back is "Just now", but a time ten seconds ahead is shown as today's
           // clock time. Twenty minutes across midnight is already "Yesterday", since calendar
           // dates are compared, not elapsed hours; two days back gives the date alone.
           Case{local(2024, 6, 3, 14, 0, 0), local(2024, 6, 3, 14, 0, 30), "Just now"},
           Case{local(2024, 6, 3, 13, 58), local(2024, 6, 3, 14, 0), "Today, 13:58"},
           Case{local(2024, 6, 3, 14, 0, 10), local(2024, 6, 3, 14, 0, 0), "Today, 14:00"},  // in the future
           Case{local(2024, 6, 2, 23, 50), local(2024, 6, 3, 0, 10), "Yesterday"},
           Case{local(2024, 3, 31, 12, 0), local(2024, 4, 1, 0, 30), "Yesterday"},   // a day of 23 hours
           Case{local(2024, 10, 27, 12, 0), local(2024, 10, 28, 0, 30), "Yesterday"},  // a day of 25 hours
           Case{local(2024, 6, 1, 9, 5), local(2024, 6, 3, 9, 0), "01/06/2024"},
       }) {
    SCOPED_TRACE(c.time.toString(Qt::ISODate).toStdString());
    EXPECT_EQ(nearby_screen::formatRelativeTransferDate(c.time, c.now, QTimeZone::systemTimeZone()), c.text);
  }
  // The full form is day/month/year, a middle dot, then the 24-hour time.
  EXPECT_EQ(nearby_screen::formatTransferDate(local(2024, 3, 5, 7, 4)), "05/03/2024 · 07:04");
  // Written in local time whatever zone the time was given in.
  EXPECT_EQ(nearby_screen::formatTransferDate(QDateTime(QDate(2024, 3, 5), QTime(23, 30), Qt::UTC)),
            "06/03/2024 · 00:30");
}

// A history record with only the fields that the listing and the count read.
TransferRecord record(const char* id, TransferDirection direction, TransferState state, QDateTime started) {
  TransferRecord r;
  r.id = id;
  r.direction = direction;
  r.state = state;
  r.startedAt = Timestamp::fromDateTime(started);
  return r;
}

using test_support::idsOf;

TEST_F(BerlinTime, ActivityListsWhatIsNeitherRunningNorACardUnderItsFilter) {
  const QDateTime now = local(2024, 6, 3, 10, 0);
  const QList<TransferRecord> history = {
      record("running", TransferDirection::sent, TransferState::transferring, now),
      record("card", TransferDirection::sent, TransferState::complete, now),
      record("sent", TransferDirection::sent, TransferState::complete, now),
      record("failed-out", TransferDirection::sent, TransferState::failed, now),
      record("in", TransferDirection::received, TransferState::complete, now),
      record("failed-in", TransferDirection::received, TransferState::failed, now),
  };
  // "running" is active and "card" is shown as a card, so neither is listed under any filter.
  const QList<TransferRecord> active = {history[0]};
  const QList<TransferRecord> cards = {history[1]};
  using history_screen::HistoryFilter;
  struct Case {
    HistoryFilter filter;
    QStringList listed;
  };
  // Failed transfers of either direction stay under All and under their own direction, and form
  // the Failed list.
  for (const Case& c : {Case{HistoryFilter::all, {"sent", "failed-out", "in", "failed-in"}},
                        Case{HistoryFilter::sent, {"sent", "failed-out"}},
                        Case{HistoryFilter::received, {"in", "failed-in"}},
                        Case{HistoryFilter::failed, {"failed-out", "failed-in"}}}) {
    EXPECT_EQ(idsOf(history_screen::listedHistory(history, active, cards, c.filter)), c.listed);
  }
  // "All" maps to no filter value.
  EXPECT_FALSE(history_screen::filterFromName("All"));
}

TEST_F(BerlinTime, TheCountIsTodaysOrTheTotal) {
  const QDateTime now = local(2024, 6, 3, 0, 5);
  QList<TransferRecord> history;
  // Now is 00:05 on 3 June, and the first three start on that date, so "3 today". The rest, 23:59
  // on 2 June and 1 May, count none today, so "2 total".
  for (const QDateTime& started : {local(2024, 6, 3, 0, 1), local(2024, 6, 3, 0, 4), local(2024, 6, 3, 0, 0),
                                   local(2024, 6, 2, 23, 59), local(2024, 5, 1, 12, 0)}) {
    history.append(record("r", TransferDirection::sent, TransferState::complete, started));
  }
  EXPECT_EQ(history_screen::countText(history, now), "3 today");
  EXPECT_EQ(history_screen::countText(history.mid(3), now), "2 total");
  // Today is the local date, not the last 24 hours.
  EXPECT_EQ(history_screen::countText(history.mid(3), local(2024, 6, 2, 23, 59, 30)), "1 today");
}

// A nearby peer for the screenshot rows; capable adds the automatic screenshot capability, and the
// key defaults to the one the trusted devices below store.
NearbyPeer peer(const char* id, const char* name, const char* platform, qint64 version, bool capable,
                QByteArray key = "key-1") {
  NearbyPeer p;
  p.id = id;
  p.name = name;
  p.platform = platform;
  p.transferVersion = version;
  if (capable) p.capabilities = {"automaticScreenshots"};
  p.publicKey = key;
  return p;
}

TEST(ScreenshotSourceRows, OneRowPerTrustedOrEligibleDeviceByName) {
  TrustedScreenshotDeviceMap trusted;
  // Trusted entries: "offline" is absent from the peers, "changed" stores a key unlike the peer's,
  // and "ready" stores an older name.
  trusted.set({"offline", "zed tablet", "key-1"});
  trusted.set({"changed", "Bea phone", "old-key"});
  trusted.set({"ready", "Old name", "key-1"});
  const QList<NearbyPeer> peers = {
      peer("new", "amy phone", "android", 6, true),
      peer("changed", "Bea phone", "android", 7, true, "new-key"),
      peer("ready", "Cal phone", "android", 6, true),
      peer("old", "Dee phone", "android", 5, true),
      peer("mac", "Eve mac", "macos", 6, true),
      peer("win", "Fay pc", "windows", 6, true),
      peer("plain", "Gus phone", "android", 6, false),
  };
  struct Row {
    const char* id;
    const char* title;
    const char* subtitle;
    bool selected;
    bool nearby;
  };
  // Expected rows: "ready" shows its current name, not "Old name", and "offline" keeps its stored
  // name with nearby false. Version 5, macOS, Windows and the peer without the capability give no
  // row. Lowercase "amy phone" comes before "Bea phone".
  const std::vector<Row> expected = {
      {"new", "amy phone", "Nearby Android device", false, true},
      {"changed", "Bea phone", "Identity changed · Select again", false, true},
      {"ready", "Cal phone", "Selected · Ready", true, true},
      {"offline", "zed tablet", "Selected · Offline", true, false},
  };
  const QList<ScreenshotSourceRow> rows = settings_screen::screenshotSourceRows(peers, trusted);
  ASSERT_EQ(rows.size(), static_cast<qsizetype>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].id);
    EXPECT_EQ(rows[i].id, expected[i].id);
    EXPECT_EQ(rows[i].title, expected[i].title);
    EXPECT_EQ(rows[i].subtitle, expected[i].subtitle);
    EXPECT_EQ(rows[i].selected, expected[i].selected);
    EXPECT_EQ(rows[i].nearby, expected[i].nearby);
  }
  // The row for the changed device carries the peer's new key.
  EXPECT_EQ(rows[1].peer.publicKey, "new-key");  // turning it on stores the key it has now
  // Without trusted devices, the four peers from index 3 on yield no rows at all.
  EXPECT_TRUE(settings_screen::screenshotSourceRows(peers.mid(3), {}).isEmpty());
}

}  // namespace
