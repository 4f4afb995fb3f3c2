// The functions the sections share: a file's extension and what it gives
// (colour, icon, tile, badge), the percentage a card shows, and the dates,
// counted in calendar days of the local zone.
#include <QBuffer>
#include <QImage>
#include <QQuickItem>
#include <gtest/gtest.h>

#include "screens/selection/nearby_screen.h"
#include "tests/screens/support/screen_rig.h"

namespace {

using namespace nearby_screen;

// The table expects an empty extension when the name has no dot, ends in a dot, is only a leading
// dot and a name (".bashrc"), or is ".." or empty; otherwise only the part after the last dot
// counts, so "backup.tar.gz" gives "gz".
TEST(FileKinds, TheExtensionIsWhatFollowsTheLastDotInLowerCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"photo.JPG", "jpg"},   {"backup.tar.gz", "gz"}, {"README", ""},      {".bashrc", ""},
      {"notes.", ""},         {"a.b.Pdf", "pdf"},      {"", ""},            {"..", ""},
  };
  // Streaming the name into the expectation labels any failure with the input that caused it.
  for (const auto& [name, extension] : cases) EXPECT_EQ(fileExtension(name), extension) << name;
}

TEST(FileKinds, ColoursIconsAndBadges) {
  // Extensions share colours: apk and xlsx expect one value, pptx and 7z another, and txt expects
  // the same colour as the empty extension.
  const std::pair<const char*, QColor> colours[] = {
      {"pdf", QColor(0xFFB42318)}, {"apk", QColor(0xFF008A62)}, {"xlsx", QColor(0xFF008A62)},
      {"pptx", QColor(0xFF8A5A00)}, {"7z", QColor(0xFF8A5A00)},  {"mkv", QColor(0xFF6941C6)},
      {"txt", QColor(0xFF155EEF)}, {"", QColor(0xFF155EEF)},
  };
  for (const auto& [extension, colour] : colours) EXPECT_EQ(fileExtensionColour(extension), colour) << extension;

  // The icon reads the whole name when it has no dot.
  const std::pair<const char*, TablerIconData> icons[] = {
      {"a.HEIC", TablerIconData::photo}, {"zip", TablerIconData::fileZip}, {"a.tar", TablerIconData::fileZip},
      {"a.pdf", TablerIconData::fileText}, {"png", TablerIconData::photo},
  };
  // "a.HEIC" shows that case does not matter. "zip" and "png" have no dot, so the whole name
  // chooses the icon.
  for (const auto& [name, icon] : icons) EXPECT_EQ(fileIconForName(name), icon) << name;

  // The badge is the upper-cased extension cut to five characters, so "longext" gives "LONGE".
  EXPECT_EQ(extensionBadgeText("longext"), "LONGE");
  // An empty extension falls back to the word "FILE" rather than an empty badge.
  EXPECT_EQ(extensionBadgeText(""), "FILE");
  EXPECT_EQ(extensionBadgeText("pdf"), "PDF");

  // Only pdf and apk are expected to draw an image inside the tile; png is not.
  EXPECT_TRUE(thumbnailUsesContainedImage("pdf"));
  EXPECT_TRUE(thumbnailUsesContainedImage("apk"));
  EXPECT_FALSE(thumbnailUsesContainedImage("png"));

  // A directory ignores its pdf-like name and extension and takes the folder icon with the colour
  // txt and the empty extension get.
  const FileThumbnailAppearance folder = fileThumbnailAppearance(ShareEntryKind::directory, "x.pdf", "pdf");
  EXPECT_EQ(folder.icon, TablerIconData::folder);
  EXPECT_EQ(folder.foreground, QColor(0xFF155EEF));
  // A text entry takes the clipboard icon whatever its name.
  EXPECT_EQ(fileThumbnailAppearance(ShareEntryKind::text, "Clipboard text", "").icon, TablerIconData::clipboard);
  const FileThumbnailAppearance pdf = fileThumbnailAppearance(ShareEntryKind::file, "x.pdf", "pdf");
  EXPECT_EQ(pdf.foreground, QColor(0xFFB42318));
  // rgb() drops alpha, so this checks that the background is the foreground's colour at a lower
  // opacity.
  EXPECT_EQ(pdf.background.rgb(), pdf.foreground.rgb());
  // The tolerance allows for 8-bit alpha: 0.09 × 255 = 22.95 rounds to 23, and 23/255 ≈ 0.0902.
  EXPECT_NEAR(pdf.background.alphaF(), 0.09, 0.005);
}

TEST(TransferPercentage, ARunningTransferNeverShows100) {
  struct Case {
    qint64 transferred;
    qint64 total;
    TransferState state;
    int percentage;
  };
  // A running transfer rounds down and is capped at 99, even at 1000/1000. A zero total gives 0
  // rather than dividing by zero. Complete always shows 100 and failed always shows 0. Waiting at
  // 421/1000 truncates to 42.
  const Case cases[] = {
      {999, 1000, TransferState::transferring, 99}, {1000, 1000, TransferState::transferring, 99},
      {0, 0, TransferState::transferring, 0},       {0, 0, TransferState::complete, 100},
      {10, 1000, TransferState::complete, 100},     {5, 1000, TransferState::failed, 0},
      {421, 1000, TransferState::waiting, 42},
  };
  for (const Case& c : cases) {
    // Only bytes and state are set; every other field keeps its default.
    TransferRecord record;
    record.transferredBytes = c.transferred;
    record.totalBytes = c.total;
    record.state = c.state;
    EXPECT_EQ(visibleTransferPercentage(record), c.percentage) << c.transferred << "/" << c.total;
  }
}

TEST(TransferDates, RelativeDatesCountCalendarDaysInTheLocalZone) {
  const QTimeZone berlin("Europe/Berlin");
  // The zone comes from the system's time-zone data. Without it every case below would be
  // meaningless, so the test stops here.
  ASSERT_TRUE(berlin.isValid());
  // Builds wall-clock times in Berlin; seconds default to 0.
  const auto at = [&berlin](int year, int month, int day, int hour, int minute, int second = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), berlin);
  };
  struct Case {
    const char* what;
    QDateTime time;
    QDateTime now;
    const char* text;
  };
  // Under a minute in the past reads "Just now", 59.999 s included. A time 10 s in the future
  // still reads "Today", not "Just now". The previous calendar date reads "Yesterday" even when
  // only 20 minutes separate the two times. Older or future dates get the full dd/MM/yyyy form.
  const Case cases[] = {
      {"30 s ago", at(2026, 6, 10, 12, 0, 0), at(2026, 6, 10, 12, 0, 30), "Just now"},
      {"59.999 s ago", at(2026, 6, 10, 12, 0, 0), at(2026, 6, 10, 12, 0, 0).addMSecs(59'999), "Just now"},
      {"2 min ago", at(2026, 6, 10, 11, 58), at(2026, 6, 10, 12, 0), "Today, 11:58"},
      {"10 s ahead", at(2026, 6, 10, 9, 5, 10), at(2026, 6, 10, 9, 5, 0), "Today, 09:05"},
      {"just before midnight", at(2026, 6, 9, 23, 50), at(2026, 6, 10, 0, 10), "Yesterday"},
      // 29 March has 23 hours, 25 October 25: spans of 24 hours would be wrong.
      {"after a 23-hour day", at(2026, 3, 29, 0, 10), at(2026, 3, 30, 0, 5), "Yesterday"},
      {"after a 25-hour day", at(2026, 10, 25, 0, 10), at(2026, 10, 26, 23, 50), "Yesterday"},
      {"two dates back", at(2026, 6, 8, 23, 59), at(2026, 6, 10, 0, 1), "08/06/2026"},
      {"tomorrow", at(2026, 6, 11, 8, 0), at(2026, 6, 10, 8, 0), "11/06/2026"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatRelativeTransferDate(c.time, c.now, berlin), c.text) << c.what;
  }
  // The same moment, told in another zone, still counts Berlin's dates.
  EXPECT_EQ(formatRelativeTransferDate(at(2026, 6, 9, 23, 50).toUTC(), at(2026, 6, 10, 0, 10).toUTC(), berlin),
            "Yesterday");
}

TEST(TransferDates, TheFullDateIsZeroPaddedOnThe24HourClock) {
  // Built in the system zone, so the expected text does not depend on where the test runs.
  const QDateTime time(QDate(2026, 3, 5), QTime(9, 7), QTimeZone::systemTimeZone());
  EXPECT_EQ(formatTransferDate(time), "05/03/2026 · 09:07");
  // Day and month are zero-padded but the year is not: 987 stays "987". 21:30 shows the 24-hour
  // clock.
  const QDateTime evening(QDate(987, 11, 23), QTime(21, 30), QTimeZone::systemTimeZone());
  EXPECT_EQ(formatTransferDate(evening), "23/11/987 · 21:30");
}

// The tile and its badge, as drawn.
TEST(FileTypeTile, TheBadgeShowsOnlyForFilesWithAnExtension) {
  // The window is wide enough that the three tiles in the row sit side by side.
  screen_testing::ScreenRig rig(QSize(400, 200));
  // The three tiles are a file with a long extension, a file with none, and a directory. Each has
  // its own keys so tile and badge can be found separately.
  rig.show(R"(
      Row {
        spacing: 10
        FileTypeThumbnail { name: "archive.longext"; kind: "file"; extension: "longext"; side: 48; tileKey: "t-long"; badgeKey: "b-long" }
        FileTypeThumbnail { name: "README"; kind: "file"; extension: ""; side: 48; tileKey: "t-none"; badgeKey: "b-none" }
        FileTypeThumbnail { name: "Projects"; kind: "directory"; extension: ""; side: 34; tileKey: "t-dir"; badgeKey: "b-dir" }
      })");
  rig.settle();
  // Only the file with an extension shows a badge, and its text is cut to five letters as
  // extensionBadgeText does.
  EXPECT_TRUE(rig.showing("b-long"));
  EXPECT_TRUE(rig.findText("LONGE"));
  EXPECT_FALSE(rig.showing("b-none"));
  EXPECT_FALSE(rig.showing("b-dir"));

  // The badge takes the bottom strip, so the icon of a badged tile sits 8 higher.
  const auto iconLift = [&](const char* key) {
    // The icon is taken to be the tile's first child; value(0) gives null if the tile has none.
    const QQuickItem* tile = rig.find(key);
    const QQuickItem* icon = tile->childItems().value(0);
    // The lift is the tile's centre minus the icon's centre, so a positive number means the icon
    // sits above the middle.
    return tile->height() / 2 - (icon->y() + icon->height() / 2);
  };
  // (Centring rounds to whole pixels: half a pixel either way.)
  EXPECT_NEAR(iconLift("t-long"), 8, 0.5);
  EXPECT_NEAR(iconLift("t-none"), 0, 0.5);
  EXPECT_NEAR(iconLift("t-dir"), 0, 0.5);
}

TEST(FileTypeTile, APreviewOfAFileWithoutExtensionIsBadgedFile) {
  screen_testing::ScreenRig rig(QSize(200, 200));
  // A preview with an empty extension and no bytes yet.
  rig.show(R"(
      Item {
        PreviewThumbnailImage { objectName: "thumbnail"; extension: ""; side: 48; previewKey: "p-none"; badgeKey: "b-none" }
      })");
  // Encodes a small solid image to PNG in memory so the preview has real image bytes to decode.
  QImage picture(32, 32, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  QByteArray png;
  QBuffer buffer(&png);
  ASSERT_TRUE(picture.save(&buffer, "PNG"));
  rig.find("thumbnail")->setProperty("bytes", png);
  // Setting the bytes changes the preview, so the badge is polled for rather than checked at once.
  ASSERT_TRUE(rig.waitFor([&] { return rig.showing("b-none"); }));
  // The badge reads "FILE", as extensionBadgeText("") gives.
  EXPECT_TRUE(rig.findText("FILE"));
}

}  // namespace
