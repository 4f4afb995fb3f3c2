// A validated incoming offer as the engine hands it to the controller: who
// sends, the verification code, the entries, and the one decision.
#pragma once

#include <functional>
#include <memory>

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
  bool accept() { return _decision.complete(true); }
  bool decline() { return _decision.complete(false); }
  bool isDecided() const { return _decision.isCompleted(); }
  // Called once when the engine stops waiting for an answer and declines by
  // itself (the time ran out, or the sender went); an answer given later
  // changes nothing.
  void setOnDecisionWindowClosed(std::function<void()> callback) { _onDecisionWindowClosed = std::move(callback); }

 private:
  friend class transfer_detail::TransferCore;

  IncomingTransferSession(IncomingOfferDetails details,
                          std::shared_ptr<transfer_detail::FramedConnection> connection,
                          transfer_detail::FrameStream frames, Json offer);

  IncomingOfferDetails _details;
  std::shared_ptr<transfer_detail::FramedConnection> _connection;
  transfer_detail::FrameStream _frames;
  std::unique_ptr<Json> _offer;
  Completion<bool> _decision;
  std::function<void()> _onDecisionWindowClosed;
};
