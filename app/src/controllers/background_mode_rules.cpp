/*
 * Works out the background-mode state from the foreground flag, the visibility, a pending offer
 * and the active transfers. The title and body come from the first case that holds, checked in
 * this order: a pending offer, two or more active transfers, none, or exactly one. A verification
 * code from the offer or from the single transfer goes in front of the body. The progress figures
 * are summed over all active transfers, whichever case chose the text.
 */
#include "controllers/background_mode_rules.h"

#include <optional>

#include "controllers/notification_texts.h"
#include "services/transfer/incoming_transfer_session.h"
#include "shared/formatters.h"

namespace background_mode_rules {

BackgroundMode backgroundMode(bool foreground, bool visible, const IncomingOfferDetails* offer,
                              const QList<TransferRecord>& active) {
  BackgroundMode mode;
  // Background mode is on only while the app is not in the foreground, and then only when the
  // device is visible, a transfer is active or an offer waits. For example, in the background and
  // hidden with one active transfer, it is on.
  mode.enabled = !foreground && (visible || !active.isEmpty() || offer != nullptr);
  std::optional<QString> code;
  if (offer != nullptr) {
    mode.title = QStringLiteral("Incoming transfer from ") + formatters::shownName(offer->senderName);
    mode.body = notification_texts::fileSummary(offer->files, offer->totalBytes);
    code = offer->verificationCode;
  } else if (active.size() >= 2) {
    qint64 files = 0;
    qint64 bytes = 0;
    for (const TransferRecord& record : active) {
      files += record.files.size();
      bytes += record.totalBytes;
    }
    mode.title = QString::number(active.size()) + QStringLiteral(" transfers in progress");
    mode.body = QString::number(files) + QStringLiteral(" files · ") + formatters::formatBytes(bytes);
  } else if (active.isEmpty()) {
    mode.title = QStringLiteral("Kestrovane is available");
    mode.body = QStringLiteral("Ready for nearby transfers");
  } else {
    const TransferRecord& record = active.first();
    if (record.direction == TransferDirection::received) {
      mode.title = QStringLiteral("Receiving from ") + record.shownPeerName();
    } else if (record.state == TransferState::waiting) {
      mode.title = QStringLiteral("Waiting for ") + record.shownPeerName();
    } else {
      mode.title = QStringLiteral("Sending to ") + record.shownPeerName();
    }
    mode.body = notification_texts::fileSummary(record.files, record.totalBytes);
    code = record.verificationCode;
  }
  if (code) {
    mode.body = QStringLiteral("Code ") + formatters::formatVerificationCode(*code) + QStringLiteral(" · ") + mode.body;
  }
  // This loop runs even when an offer chose the text, so the figures always cover the active
  // transfers. transferInProgress is set when any one of them is transferring.
  for (const TransferRecord& record : active) {
    mode.transferInProgress = mode.transferInProgress || record.state == TransferState::transferring;
    mode.transferredBytes += record.transferredBytes;
    mode.totalBytes += record.totalBytes;
  }
  return mode;
}

}  // namespace background_mode_rules
