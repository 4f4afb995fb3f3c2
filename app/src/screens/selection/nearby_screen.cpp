/*
 * Computes what the nearby screen's tiles and transfer rows show: a file name's extension and its
 * category, the tile's colours and icon, the badge text, the progress percentage, and the transfer
 * date, either absolute or relative to now. The rules live in the nearby_screen functions;
 * NearbyFunctions forwards to them for QML, turning a kind name into a ShareEntryKind and the
 * thumbnail appearance into a map.
 */
#include "screens/selection/nearby_screen.h"

#include <cmath>

#include <algorithm>
#include <QVariantMap>

#include "shared/formatters.h"

namespace nearby_screen {
namespace {

// The palette roles the tiles use, and the two colours it lacks.
const QColor brandBlue(0xFF155EEF);
const QColor lightBlue(0xFFEDF4FF);
const QColor dangerRed(0xFFB42318);
const QColor successGreen(0xFF008A62);
const QColor amber(0xFF8A5A00);
const QColor violet(0xFF6941C6);

// The match is exact and case-sensitive, so "JPG" is not among {"jpg"}; fileExtension and
// fileIconForName lower-case the extension before they call it.
bool among(const QString& extension, std::initializer_list<const char*> members) {
  for (const char* member : members) {
    if (extension == QLatin1String(member)) return true;
  }
  return false;
}

// Pads to at least two digits, so 7 gives "07"; a value with more digits is not cut.
QString twoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

QString dateText(const QDate& date) {
  return twoDigits(date.day()) + QLatin1Char('/') + twoDigits(date.month()) + QLatin1Char('/') +
         QString::number(date.year());
}

QString clockText(const QTime& time) { return twoDigits(time.hour()) + QLatin1Char(':') + twoDigits(time.minute()); }

}  // namespace

// A name with no dot, only a leading dot or a trailing dot has no extension: ".bashrc" and
// "notes." give empty, "report.PDF" gives "pdf", and "a.tar.gz" gives "gz".
QString fileExtension(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot <= 0 || dot == name.size() - 1) return QString();
  return name.mid(dot + 1).toLower();
}

bool isImageExtension(const QString& extension) {
  return among(extension, {"jpg", "jpeg", "png", "gif", "webp", "heic", "bmp"});
}

bool isVideoExtension(const QString& extension) { return among(extension, {"mp4", "mov", "m4v", "avi", "mkv", "webm"}); }

bool isArchiveExtension(const QString& extension) { return among(extension, {"zip", "rar", "7z", "tar", "gz"}); }

bool thumbnailUsesContainedImage(const QString& extension) { return among(extension, {"pdf", "apk"}); }

// The first match wins: "pdf" gives dangerRed, then come the green set, the amber set and video;
// anything else, including an empty extension, gives brandBlue.
QColor fileExtensionColour(const QString& extension) {
  if (extension == QLatin1String("pdf")) return dangerRed;
  if (among(extension, {"apk", "xls", "xlsx"})) return successGreen;
  if (among(extension, {"ppt", "pptx", "zip", "rar", "7z", "tar", "gz"})) return amber;
  if (isVideoExtension(extension)) return violet;
  return brandBlue;
}

// Unlike fileExtension, a name with no dot is taken whole and a leading dot counts, so "png" and
// ".png" both give the photo icon.
TablerIconData fileIconForName(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  const QString last = (dot < 0 ? name : name.mid(dot + 1)).toLower();
  if (isImageExtension(last)) return TablerIconData::photo;
  if (isArchiveExtension(last)) return TablerIconData::fileZip;
  return TablerIconData::fileText;
}

FileThumbnailAppearance fileThumbnailAppearance(ShareEntryKind kind, const QString& name, const QString& extension) {
  switch (kind) {
    case ShareEntryKind::directory:
      return {lightBlue, brandBlue, TablerIconData::folder};
    case ShareEntryKind::text:
      return {lightBlue, brandBlue, TablerIconData::clipboard};
    case ShareEntryKind::file:
      break;
  }
  const QColor foreground = fileExtensionColour(extension);
  QColor background = foreground;
  // The background is the foreground colour at 9% opacity.
  background.setAlphaF(0.09f);
  return {background, foreground, fileIconForName(name)};
}

// Upper-cased and cut to five characters: "markdown" gives "MARKD".
QString extensionBadgeText(const QString& extension) {
  return extension.isEmpty() ? QStringLiteral("FILE") : extension.toUpper().left(5);
}

// Only a complete record reads 100. Any other record is floored and held to 0..99, so a progress
// of 0.999 shows 99.
int visibleTransferPercentage(const TransferRecord& record) {
  if (record.state == TransferState::complete) return 100;
  const double percent = std::floor(record.progress() * 100);
  return static_cast<int>(std::clamp(percent, 0.0, 99.0));
}

QString formatTransferDate(const QDateTime& time) {
  const QDateTime local = time.toLocalTime();
  return dateText(local.date()) + QStringLiteral(" · ") + clockText(local.time());
}

QString formatRelativeTransferDate(const QDateTime& time) {
  return formatRelativeTransferDate(time, QDateTime::currentDateTime(), QTimeZone::systemTimeZone());
}

// Under a minute ago gives "Just now". Otherwise the calendar-day difference in `zone` gives
// "Today, hh:mm", "Yesterday", or dd/mm/yyyy.
QString formatRelativeTransferDate(const QDateTime& time, const QDateTime& now, const QTimeZone& zone) {
  const qint64 ago = time.msecsTo(now);
  // A time in the future skips "Just now": for 30 s ahead on the same day it reads "Today, hh:mm".
  if (ago >= 0 && ago < 60'000) return QStringLiteral("Just now");
  const QDateTime local = time.toTimeZone(zone);
  // Calendar days, not spans of 24 hours: a day may last 23 or 25 hours.
  const qint64 days = local.date().daysTo(now.toTimeZone(zone).date());
  if (days == 0) return QStringLiteral("Today, ") + clockText(local.time());
  if (days == 1) return QStringLiteral("Yesterday");
  return dateText(local.date());
}

}  // namespace nearby_screen

QString NearbyFunctions::formatBytes(qint64 bytes) { return formatters::formatBytes(bytes); }
QString NearbyFunctions::formatVerificationCode(const QString& code) {
  return formatters::formatVerificationCode(code);
}
QString NearbyFunctions::fileExtension(const QString& name) { return nearby_screen::fileExtension(name); }
bool NearbyFunctions::isImageExtension(const QString& extension) { return nearby_screen::isImageExtension(extension); }
bool NearbyFunctions::isVideoExtension(const QString& extension) { return nearby_screen::isVideoExtension(extension); }
bool NearbyFunctions::thumbnailUsesContainedImage(const QString& extension) {
  return nearby_screen::thumbnailUsesContainedImage(extension);
}
QColor NearbyFunctions::fileExtensionColour(const QString& extension) {
  return nearby_screen::fileExtensionColour(extension);
}
QString NearbyFunctions::extensionBadgeText(const QString& extension) {
  return nearby_screen::extensionBadgeText(extension);
}

// An unknown kind name falls back to file, and the icon reaches QML as its enum's integer.
QVariantMap NearbyFunctions::fileThumbnailAppearance(const QString& kind, const QString& name,
                                                     const QString& extension) {
  const ShareEntryKind value = enumFromName<ShareEntryKind>(kind).value_or(ShareEntryKind::file);
  const nearby_screen::FileThumbnailAppearance appearance = nearby_screen::fileThumbnailAppearance(value, name, extension);
  return {{QStringLiteral("background"), appearance.background},
          {QStringLiteral("foreground"), appearance.foreground},
          {QStringLiteral("icon"), static_cast<int>(appearance.icon)}};
}

int NearbyFunctions::visibleTransferPercentage(const TransferRecord& record) {
  return nearby_screen::visibleTransferPercentage(record);
}
QString NearbyFunctions::formatTransferDate(const QDateTime& time) { return nearby_screen::formatTransferDate(time); }
QString NearbyFunctions::formatRelativeTransferDate(const QDateTime& time) {
  return nearby_screen::formatRelativeTransferDate(time);
}
QString NearbyFunctions::formatRelativeTransferDate(const QDateTime& time, const QDateTime& now) {
  return nearby_screen::formatRelativeTransferDate(time, now, QTimeZone::systemTimeZone());
}
