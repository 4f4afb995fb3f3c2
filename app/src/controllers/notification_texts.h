// The texts of the notifications for incoming offers and finished transfers.
#pragma once

#include <QString>
#include <QStringList>

#include "models/transfer_record.h"

struct IncomingOfferDetails;

namespace notification_texts {

// "<the one name>" or "<n> files", then " · " and the byte count.
QString fileSummary(const QStringList& files, qint64 totalBytes);

inline QString incomingId(const QString& transferId) { return QStringLiteral("incoming:") + transferId; }
inline QString transferId(const QString& transferId) { return QStringLiteral("transfer:") + transferId; }

struct Notification {
  QString title;
  QString body;

  bool operator==(const Notification&) const = default;
};

Notification incomingTransfer(const IncomingOfferDetails& offer);
Notification finishedTransfer(const TransferRecord& record);

}  // namespace notification_texts
