// The small functions the Nearby section shares with the other sections: the
// kind of a file by its name (extension, icon, colours of its tile), the
// percentage a transfer card shows, and the dates of the history. QML reaches
// them through the singleton NearbyFunctions, with the two formatters.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

#include "models/enums.h"
#include "models/transfer_record.h"
#include "screens/theme/icons/tabler_icon_data.h"

namespace nearby_screen {

// The text after the last dot, lower-cased; empty without a dot, or when the
// last dot is the first or the last character.
QString fileExtension(const QString& name);
bool isImageExtension(const QString& extension);
bool isVideoExtension(const QString& extension);
bool isArchiveExtension(const QString& extension);
// Previews of these are fitted inside the tile; all others fill and crop it.
bool thumbnailUsesContainedImage(const QString& extension);
QColor fileExtensionColour(const QString& extension);
// By the text after the last dot, or the whole name without a dot.
TablerIconData fileIconForName(const QString& name);

struct FileThumbnailAppearance {
  QColor background;
  QColor foreground;
  TablerIconData icon;
};
FileThumbnailAppearance fileThumbnailAppearance(ShareEntryKind kind, const QString& name, const QString& extension);
// The badge's text: the extension upper-cased, at most five characters;
// "FILE" without one.
QString extensionBadgeText(const QString& extension);

// 100 for a complete record, else the progress in whole percent, at most 99.
int visibleTransferPercentage(const TransferRecord& record);

// "dd/MM/yyyy · HH:mm" in local time.
QString formatTransferDate(const QDateTime& time);
// "Just now", "Today, HH:mm", "Yesterday" or "dd/MM/yyyy", by calendar days
// in local time.
QString formatRelativeTransferDate(const QDateTime& time);
// The same against `now`, in `zone`.
QString formatRelativeTransferDate(const QDateTime& time, const QDateTime& now, const QTimeZone& zone);

}  // namespace nearby_screen

// What QML calls: the functions above and the formatters of bytes and codes.
class NearbyFunctions : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  Q_INVOKABLE static QString formatBytes(qint64 bytes);
  Q_INVOKABLE static QString formatVerificationCode(const QString& code);
  Q_INVOKABLE static QString fileExtension(const QString& name);
  Q_INVOKABLE static bool isImageExtension(const QString& extension);
  Q_INVOKABLE static bool isVideoExtension(const QString& extension);
  Q_INVOKABLE static bool thumbnailUsesContainedImage(const QString& extension);
  Q_INVOKABLE static QColor fileExtensionColour(const QString& extension);
  Q_INVOKABLE static QString extensionBadgeText(const QString& extension);
  // The tile of a kind ("file", "directory", "text"): a map of "background",
  // "foreground" and "icon".
  Q_INVOKABLE static QVariantMap fileThumbnailAppearance(const QString& kind, const QString& name,
                                                         const QString& extension);
  Q_INVOKABLE static int visibleTransferPercentage(const TransferRecord& record);
  Q_INVOKABLE static QString formatTransferDate(const QDateTime& time);
  Q_INVOKABLE static QString formatRelativeTransferDate(const QDateTime& time);
  // Against a clock the caller holds, so a list re-reads it on every notification.
  Q_INVOKABLE static QString formatRelativeTransferDate(const QDateTime& time, const QDateTime& now);
};
