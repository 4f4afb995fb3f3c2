/*
 * Gives QML a singleton with thin const wrappers over the shared formatters and the Nearby file
 * and transfer helpers. Each call forwards its arguments unchanged.
 */
#include "screens/selection/transfer_format.h"

#include "screens/selection/nearby_screen.h"
#include "shared/formatters.h"

QString TransferFormat::formatBytes(qint64 bytes) const { return formatters::formatBytes(bytes); }

QString TransferFormat::formatVerificationCode(const QString& code) const {
  return formatters::formatVerificationCode(code);
}

QString TransferFormat::formatTransferDate(const QDateTime& time) const { return nearby_screen::formatTransferDate(time); }

QString TransferFormat::formatRelativeTransferDate(const QDateTime& time, const QDateTime& now) const {
  return nearby_screen::formatRelativeTransferDate(time, now);
}

// QML passes the record as a QVariant. Anything that cannot convert to a TransferRecord shows 0
// rather than failing.
int TransferFormat::visibleTransferPercentage(const QVariant& record) const {
  return record.canConvert<TransferRecord>() ? nearby_screen::_visibleTransferPercentage(record.value<TransferRecord>())
                                             : 0;
}

QString TransferFormat::fileExtension(const QString& name) const { return nearby_screen::_fileExtension(name); }

bool TransferFormat::isImageExtension(const QString& extension) const {
  return nearby_screen::_isImageExtension(extension);
}

bool TransferFormat::isVideoExtension(const QString& extension) const {
  return nearby_screen::_isVideoExtension(extension);
}

bool TransferFormat::usesContainedImage(const QString& extension) const {
  return nearby_screen::_thumbnailUsesContainedImage(extension);
}

QColor TransferFormat::extensionColour(const QString& extension) const {
  return nearby_screen::_fileExtensionColour(extension);
}

// QML cannot use the icon enum directly, so its value is handed over as an int.
int TransferFormat::fileIcon(const QString& name) const { return static_cast<int>(nearby_screen::_fileIconForName(name)); }
