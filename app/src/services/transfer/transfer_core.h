// Inside the transfer service: the state every session shares and the
// sessions themselves. Sessions keep the core alive while they run; once the
// service object is gone they stop at their next step without calling back.
#pragma once

#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "services/connection_listener.h"
#include "services/transfer/framed_connection.h"
#include "services/transfer/incoming_transfer_session.h"
#include "services/platform_service.h"
#include "models/json_fields.h"
#include "services/transfer/resume_store.h"
#include "services/transfer/transfer_protocol.h"
#include "services/transfer/transfer_service.h"
#include "shared/errors.h"

class JobThread;
class QTcpSocket;

namespace transfer_detail {

using std::chrono::milliseconds;

// The recipient refused the offer (or let it run out).
class DeclinedError : public AppError {
 public:
  DeclinedError() : AppError(QStringLiteral("The recipient declined.")) {}
};

// The recipient sent "cancel".
class CancelledByPeerError : public AppError {
 public:
  CancelledByPeerError() : AppError(QStringLiteral("The recipient cancelled.")) {}
};

// An answer after which another attempt would meet the same answer: the
// transfer fails at once.
class FinalAnswerError : public AppError {
 public:
  using AppError::AppError;
};

// The recipient could not store what it was sent (its disk is full or may
// not be written to); another attempt would meet the same disk.
class RefusedByPeerError : public FinalAnswerError {
 public:
  RefusedByPeerError() : FinalAnswerError(QStringLiteral("The recipient could not save the transfer.")) {}
};

// The recipient answered with another key than the device the transfer is
// for has: someone else is at its address. Nothing is sent to it, and another
// attempt would reach it again.
class UnexpectedRecipientError : public FinalAnswerError {
 public:
  UnexpectedRecipientError() : FinalAnswerError(QStringLiteral("The recipient returned an invalid response.")) {}
};

// Bytes of a transfer done so far, and when they are due for a report: once
// more than the progress threshold passed since the last one, and on reaching
// `total` where one is set.
struct ProgressMeter {
  qint64 done = 0;
  qint64 reported = 0;
  std::optional<qint64> total;

  // True when a report of `done` is due; it then counts as made.
  bool due() {
    if ((total && done == *total) || done - reported > transfer_protocol::kProgressThreshold) {
      reported = done;
      return true;
    }
    return false;
  }
};

// The compact UTF-8 JSON text of a message.
QByteArray encodeMessage(const Json& message);
// A JSON object from UTF-8 text; a FormatError otherwise.
Json decodeMessage(const QByteArray& utf8);

class TransferCore : public std::enable_shared_from_this<TransferCore> {
 public:
  explicit TransferCore(TransferServiceOptions options);
  ~TransferCore();

  QCoro::Task<void> start();
  quint16 port() const;
  QCoro::Task<void> sendFiles(QList<ShareFile> entries, NearbyPeer peer, TransferPurpose purpose,
                              std::optional<QString> resumeToken, QString transferId);
  QCoro::Task<bool> pauseActiveTransfer();
  QCoro::Task<void> cancelActiveTransfer();
  QCoro::Task<void> cancelReceivedTransfer(QString transferId);
  QCoro::Task<void> dispose();
  void setDeviceName(QString name) { _options.deviceName = std::move(name); }
  // The service object was destroyed: no more callbacks or bridge requests.
  void abandon();

  // Operations every session uses on a connection.
  QCoro::Task<void> _sendEncryptedJson(std::shared_ptr<FramedConnection> connection, QByteArray key,
                                       Json message);
  QCoro::Task<Json> _nextJson(FrameStream frames, std::optional<milliseconds> timeout);
  QCoro::Task<Json> _nextEncryptedJson(FrameStream frames, QByteArray key, std::optional<milliseconds> timeout);
  QCoro::Task<Json> _decryptJson(QByteArray key, QByteArray payload);
  // The next reply other than a keep-alive, each read limited to the response time.
  QCoro::Task<Json> _nextTransferResponse(FrameStream frames, QByteArray key);
  static QString _verificationCode(const QByteArray& sharedKey);
  static QString _friendlyError(const std::exception_ptr& error);
  // The text of a received transfer's failure: the cause when the disk
  // refused it, else the friendly error.
  QString _receiveFailureText(const std::exception_ptr& error) const;
  // The cause a receive the disk refused names, with the receive folder.
  QString _storageFailureText(StorageProblem problem) const;


 private:
  struct ActiveState {
    std::shared_ptr<FramedConnection> connection;
    std::optional<QByteArray> key;
    std::optional<qint64> version;
    std::optional<QString> transferId;
  };

  // The state of one running session and its steps, beside their use.
  class OutgoingV4;       // sender: a V4 attempt's entries
  struct IncomingV4;      // receiver: a V4 offer read as far as the decision
  class V4Reception;      // receiver: the V4 data phase
  class LegacyReception;  // receiver: the legacy loop

  // Sender.
  using AttemptOutcome = std::pair<TransferState, std::optional<QString>>;
  // How one V4 attempt ended: with the transfer's outcome, or with the error
  // that calls for another attempt.
  struct AttemptEnd {
    std::optional<AttemptOutcome> outcome;
    std::exception_ptr error;
  };
  QCoro::Task<void> _sendLegacy(QList<ShareFile> entries, NearbyPeer peer, QString transferId);
  QCoro::Task<void> _sendLegacySession(std::shared_ptr<FramedConnection> connection, QList<ShareFile> entries,
                                       QByteArray recipientKey, QString transferId);
  // The V4 pre-checks; each failure fails the send itself.
  static void _checkV4Send(const QList<ShareFile>& entries, const NearbyPeer& peer, TransferPurpose purpose);
  QCoro::Task<void> _sendV4(QList<ShareFile> entries, NearbyPeer peer, TransferPurpose purpose,
                            std::optional<QString> resumeToken, QString transferId);
  QCoro::Task<AttemptEnd> _tryV4Attempt(QList<ShareFile> entries, NearbyPeer peer, TransferPurpose purpose,
                                        std::optional<QString> token, QString transferId);
  // Paused or cancelled while an attempt ran or between attempts.
  std::optional<AttemptOutcome> _stopRequested(const QString& transferId);
  QCoro::Task<QString> _sendV4Attempt(QList<ShareFile> entries, NearbyPeer peer, TransferPurpose purpose,
                                      std::optional<QString> token, QString transferId);
  QCoro::Task<std::shared_ptr<FramedConnection>> _connect(NearbyPeer peer);
  // Sends the offer and gives the key agreed from its answer, which must
  // carry `recipientKey` when that is known (an UnexpectedRecipientError else).
  QCoro::Task<QByteArray> _openSession(std::shared_ptr<FramedConnection> connection, FrameStream frames,
                                       qint64 version, QString transferId, std::optional<QString> token,
                                       QByteArray recipientKey);
  // Sends the manifest and gives the accept; anything else is a decline.
  QCoro::Task<Json> _sendManifest(std::shared_ptr<FramedConnection> connection, FrameStream frames, QByteArray key,
                                  Json manifest);
  // Sends one message and gives the next reply other than a keep-alive.
  QCoro::Task<Json> _sendAndAwaitReply(std::shared_ptr<FramedConnection> connection, QByteArray key,
                                       FrameStream frames, Json message);
  // Sends the entry's sealed start message, then the file from `offset` in
  // blocks, each encrypted, sent and acknowledged before the next; the next
  // is sealed meanwhile, and the one after it read on `reader`. The start
  // goes out with the first block. `opened` is given the file's descriptor
  // once it is open (valid until this ends). `onAck` checks each reply and
  // counts it into `progress`; a report that falls due is made once the next
  // block is on its way, so the receiver does not wait for it.
  QCoro::Task<void> _sendFileBlocks(std::shared_ptr<FramedConnection> connection, QByteArray key, QString path,
                                    qint64 offset, QCoro::Task<QByteArray> sealedStart,
                                    std::function<void(int descriptor)> opened, QString transferId,
                                    ProgressMeter& progress,
                                    std::function<void(const Json& reply, qint64 length)> onAck, JobThread& reader);

  // Receiver.
  // A connection is in its handshake from its accept until its offer reaches
  // the controller; beyond kMaxHandshakes the oldest is closed.
  void _enterHandshake(std::shared_ptr<FramedConnection> connection);
  void _leaveHandshake(const std::shared_ptr<FramedConnection>& connection);
  QCoro::Task<void> _handleIncomingSocket(QTcpSocket* socket);
  // `message` is the offer as it arrived, `offer` what was read from it.
  QCoro::Task<void> _handleIncomingV4(std::shared_ptr<FramedConnection> connection, FrameStream frames,
                                      transfer_protocol::Offer offer, Json message);
  // Answers the offer, reads the manifest and finds out whether it resumes.
  QCoro::Task<IncomingV4> _readIncomingV4(std::shared_ptr<FramedConnection> connection, FrameStream frames,
                                          transfer_protocol::Offer offer, Json message);
  std::shared_ptr<IncomingTransferSession> _incomingV4Session(std::shared_ptr<FramedConnection> connection,
                                                              FrameStream frames, const transfer_protocol::Offer& offer,
                                                              Json message, const IncomingV4& incoming,
                                                              TransferPurpose purpose);
  QCoro::Task<void> _declineIncomingV4(std::shared_ptr<FramedConnection> connection, const IncomingV4& incoming,
                                       QString transferId);
  // Whether the file systems of the resume store and of the receive folder
  // have room for what the accepted offer still brings; true when that
  // cannot be told.
  QCoro::Task<bool> _hasRoomFor(QString transferId, const IncomingV4& incoming);
  // An accepted offer without that room is declined to its sender before any
  // of its data comes, keeps nothing, and fails with the cause.
  QCoro::Task<void> _refuseIncomingV4(std::shared_ptr<FramedConnection> connection, const IncomingV4& incoming,
                                      QString transferId);
  // Saves the state and sends the accept; gives the granted offsets, or none
  // when that broke.
  QCoro::Task<std::optional<QList<qint64>>> _acceptIncomingV4(std::shared_ptr<FramedConnection> connection,
                                                              qint64 version, QString transferId,
                                                              const IncomingV4& incoming);
  QCoro::Task<void> _handleIncomingLegacy(std::shared_ptr<FramedConnection> connection, FrameStream frames,
                                          transfer_protocol::Offer offer, Json message);
  // An accepted offer whose session broke before its data phase.
  void _endBrokenAcceptance(const std::shared_ptr<FramedConnection>& connection, const QString& transferId);
  // The accepted V4 session on `connection` holds the transfer from now on:
  // an older one still connected is closed, and its end (its part file
  // closed, its last state saved) awaited.
  QCoro::Task<void> _holdTransfer(QString transferId, std::shared_ptr<FramedConnection> connection,
                                  Completion<bool> released);
  // Called once the holding session has ended.
  void _releaseTransfer(const QString& transferId, const std::shared_ptr<FramedConnection>& connection,
                        Completion<bool> released);
  // False once a newer session took the transfer over.
  bool _holdsTransfer(const QString& transferId, const std::shared_ptr<FramedConnection>& connection) const;
  QCoro::Task<bool> _awaitDecision(std::shared_ptr<IncomingTransferSession> session);
  // Declines an undecided session and tells its owner.
  void _closeDecisionWindow(IncomingTransferSession& session);
  QCoro::Task<void> _receiveFilesV4(QList<transfer_protocol::ManifestEntry> entries, QList<qint64> offsets,
                                    QByteArray key, std::shared_ptr<IncomingTransferSession> session,
                                    ResumeState state, QString transferId);
  QCoro::Task<void> _receiveFiles(std::shared_ptr<IncomingTransferSession> session, QByteArray key,
                                  QString transferId);
  // `sealedKeepAlive` (the caller's, kept for its next publish) holds the
  // keep-alive once one was sealed.
  QCoro::Task<ReceivedFile> _publishV4EntryWithKeepAlive(std::shared_ptr<FramedConnection> connection,
                                                         transfer_protocol::ManifestEntry entry, QByteArray key,
                                                         QString partPath, QString transferId,
                                                         std::optional<QByteArray>& sealedKeepAlive);
  QCoro::Task<QString> _publishWithKeepAlive(std::shared_ptr<FramedConnection> connection, QByteArray key,
                                             QString name, QString temporaryPath);
  // Runs the work `start` begins, sending a keep-alive each time the interval
  // passes before it ends.
  template <class T>
  QCoro::Task<T> _withKeepAlive(std::shared_ptr<FramedConnection> connection, QByteArray key,
                                std::function<QCoro::Task<T>()> start, std::optional<QByteArray>& sealedKeepAlive);
  QCoro::Task<void> _sendKeepAlive(std::shared_ptr<FramedConnection> connection, QByteArray key);
  void _scheduleResumeFailure(const QString& transferId);
  // True when a timer was running.
  bool _cancelResumeFailure(const QString& transferId);

  void _setActive(std::shared_ptr<FramedConnection> connection, qint64 version, QString transferId);
  void _clearActiveProtocolState(const std::optional<QString>& transferId);
  void _forgetActiveConnection(const std::shared_ptr<FramedConnection>& connection);

  // The bridge while the service lives; a StateError once it is gone.
  PlatformService& platform();

  void reportFinished(const QString& id, TransferState state, const std::optional<QString>& message);
  void reportProgress(const QString& id, qint64 bytes);
  void reportReceivedFile(const QString& id, const ReceivedFile& file);
  // Reports the meter's bytes when they are due.
  void reportDue(const QString& id, ProgressMeter& progress);

  TransferServiceOptions _options;
  QPointer<PlatformService> _platform;
  const transfer_protocol::TransferTimings _timings;
  ResumeStore _store;
  std::unique_ptr<ConnectionListener> _server;
  bool _abandoned = false;
  // Once disposed, no broken transfer is reported any more.
  bool _disposed = false;
  ActiveState _active;
  std::deque<std::shared_ptr<FramedConnection>> _handshakes;  // oldest first
  // The accepted V4 session of each transfer, and how it tells its end.
  struct HeldTransfer {
    std::shared_ptr<FramedConnection> connection;
    Completion<bool> released;
  };
  std::map<QString, HeldTransfer> _heldTransfers;
  std::map<QString, std::unique_ptr<QTimer>> _resumeFailureTimers;
  QHash<QString, QString> _grantedTokens;
  QSet<QString> _pausedIds;
  QSet<QString> _cancelledIds;
};

}  // namespace transfer_detail
