// A validated incoming offer as the engine hands it to the controller: who
// sends, the verification code, the entries, and the one decision.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "models/enums.h"
#include "models/json_fwd.h"
#include "models/received_file.h"
#include "services/transfer/framed_connection.h"
#include "shared/completion.h"

namespace transfer_detail {
class TransferCore;
}

struct IncomingEntryPreview {
  QString name;
  QString path;
  qint64 size = 0;
  ShareEntryKind kind = ShareEntryKind::file;

  bool operator==(const IncomingEntryPreview&) const = default;
};

struct IncomingOfferDetails {
  QString senderId;
  QString senderName;
  QByteArray senderPublicKey;
  QStringList files;  // legacy: names; V4: normalised entry paths
  qint64 totalBytes = 0;
  QString verificationCode;
  TransferPurpose purpose = TransferPurpose::standard;
  bool isResume = false;
  bool containsText = false;
  QList<IncomingEntryPreview> entries;
  // A resume's items that the receiver published before, as its resume
  // store holds them, in the order they completed.
  QList<ReceivedFile> receivedItems;
};

class IncomingTransferSession {
 public:
  ~IncomingTransferSession();
  IncomingTransferSession(const IncomingTransferSession&) = delete;
  IncomingTransferSession& operator=(const IncomingTransferSession&) = delete;

  const IncomingOfferDetails& details() const { return _details; }
  // The offer as checked: legacy "files" are the checked file maps; V4
  // "entries" are the validated entries and "resumeToken" the granted token.
  const Json& offer() const { return *_offer; }
  // Fails with a FormatError when the offer carries no transfer id.
  QString transferId() const;

  // Each gives true when it made the decision; once decided (by either, or
  // by the engine after the waiting time ran out) later calls change nothing.
  bool accept();
  bool decline() { return _decision.complete(false); }
  bool isDecided() const { return _decision.isCompleted(); }
  // True from the acceptance for as long as the transfer occupies the
  // receiver: it lets go once the sender's "complete" is answered, once the
  // session ends (the connection broke, the transfer failed or was
  // cancelled), and while its sender, due to send, has kept silent for
  // longer than a sending peer does. A transfer that let go and waits for
  // its resume keeps nobody else out.
  bool isReceiving() const;
  // Called once when the engine stops waiting for an answer and declines by
  // itself (the time ran out, or the sender went); an answer given later
  // changes nothing.
  void setOnDecisionWindowClosed(std::function<void()> callback) { _onDecisionWindowClosed = std::move(callback); }

 private:
  friend class transfer_detail::TransferCore;

  IncomingTransferSession(IncomingOfferDetails details,
                          std::shared_ptr<transfer_detail::FramedConnection> connection,
                          transfer_detail::FrameStream frames, Json offer);

  // The engine waits for the sender's next frame, which may take `allowance`.
  void _awaitSender(std::chrono::milliseconds allowance);
  void _senderSent() { _silentAfter.reset(); }
  // The transfer no longer occupies the receiver.
  void _letGo() { _receiving = false; }

  IncomingOfferDetails _details;
  std::shared_ptr<transfer_detail::FramedConnection> _connection;
  transfer_detail::FrameStream _frames;
  std::unique_ptr<Json> _offer;
  Completion<bool> _decision;
  std::function<void()> _onDecisionWindowClosed;
  bool _receiving = false;
  // While the engine waits for the sender: when that wait starts to count as silence.
  std::optional<std::chrono::steady_clock::time_point> _silentAfter;
};
