/*
 * Builds the title and body of the incoming-offer and finished-transfer notifications from an
 * offer's details or a history record, formatting names, byte counts and the verification code
 * with the shared formatters.
 */
#include "controllers/notification_texts.h"

#include "services/transfer/incoming_transfer_session.h"
#include "shared/formatters.h"

namespace notification_texts {

QString fileSummary(const QStringList& files, qint64 totalBytes) {
  // A single file shows its shown name, otherwise the count, so 3 files of 2048 bytes give "3
  // files · " followed by formatBytes(2048); an empty list gives "0 files".
  const QString items = files.size() == 1 ? formatters::shownName(files.first())
                                          : QString::number(files.size()) + QStringLiteral(" files");
  return items + QStringLiteral(" · ") + formatters::formatBytes(totalBytes);
}

Notification incomingTransfer(const IncomingOfferDetails& offer) {
  // The body reads "<sender> wants to send <summary> · Code <formatted code>".
  return {QStringLiteral("Incoming transfer"),
          formatters::shownName(offer.senderName) + QStringLiteral(" wants to send ") +
              fileSummary(offer.files, offer.totalBytes) + QStringLiteral(" · Code ") +
              formatters::formatVerificationCode(offer.verificationCode)};
}

Notification finishedTransfer(const TransferRecord& record) {
  Notification notification;
  switch (record.state) {
    case TransferState::complete:
      notification.title = QStringLiteral("Transfer complete");
      break;
    case TransferState::cancelled:
      notification.title = QStringLiteral("Transfer cancelled");
      break;
    // Any state other than complete or cancelled, waiting included, is titled as a failure.
    default:
      notification.title = QStringLiteral("Transfer failed");
  }
  const QString direction =
      (record.direction == TransferDirection::received ? QStringLiteral("from ") : QStringLiteral("to ")) +
      formatters::shownName(record.peerName);
  // Only a completed transfer names its files; the others show the recorded error when there is
  // one, else a sentence such as "The transfer to <peer> did not finish."
  if (record.state == TransferState::complete) {
    notification.body = fileSummary(record.files, record.totalBytes) + QLatin1Char(' ') + direction;
  } else if (record.error) {
    notification.body = *record.error;
  } else {
    notification.body = QStringLiteral("The transfer ") + direction + QStringLiteral(" did not finish.");
  }
  return notification;
}

}  // namespace notification_texts
