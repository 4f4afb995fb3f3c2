/*
 * Holds the shared core of the transfer service: JSON message encoding, starting the listener, the
 * record of the one active transfer, pause and cancel, the encrypted send and read helpers the
 * sessions use, failure texts, and the timers that fail a resume nobody came back for.
 * TransferService forwards each of its calls to a TransferCore it holds by shared_ptr, and its
 * destructor calls abandon. After that, finish and progress reports stop, platform() throws, and
 * new sockets are aborted. start, the cancels and dispose hold a shared_from_this across their
 * awaits, so the core outlives the service while they run. port answers only once start has
 * succeeded.
 */
#include "services/transfer/transfer_core.h"

#include <QTcpSocket>
#include <QtEndian>

#include "services/transfer/transfer_messages.h"
#include "shared/errors.h"
#include "shared/logging.h"

namespace transfer_detail {

// dump() with no indent gives compact text on one line.
QByteArray encodeMessage(const Json& message) { return QByteArray::fromStdString(message.dump()); }

Json decodeMessage(const QByteArray& utf8) {
  // The payload is passed as a pointer range, so its whole size counts and it needs no terminating
  // zero.
  std::optional<Json> parsed = json_fields::parse(utf8.constData(), utf8.constData() + utf8.size());
  if (!parsed) {
    throw FormatError(QStringLiteral("The protocol message is not JSON."));
  }
  Json message = std::move(*parsed);
  // Valid JSON that is an array, string or number still fails here, because callers read fields by
  // name.
  if (!message.is_object()) {
    throw FormatError(QStringLiteral("The protocol message is not an object."));
  }
  return message;
}

// _platform is a QPointer, so it turns null when the platform object is destroyed; platform()
// checks for that.
TransferCore::TransferCore(TransferServiceOptions options)
    : _options(std::move(options)),
      _platform(_options.platform),
      _timings(_options.timings),
      _store(_options.resumeRootPath) {}

TransferCore::~TransferCore() = default;

// The flag is set first, so the accept callback and the reports see it. Clearing the map destroys
// every resume-failure timer before it fires. The active connection is left to its session.
void TransferCore::abandon() {
  _abandoned = true;
  _resumeFailureTimers.clear();
  if (_server) {
    _server->close();
  }
}

// Throwing here makes a session that reaches the bridge after abandon unwind at that step instead
// of using a dead object.
PlatformService& TransferCore::platform() {
  if (_abandoned || _platform.isNull()) {
    throw StateError(QStringLiteral("The transfer service is gone."));
  }
  return *_platform;
}

void TransferCore::reportFinished(const QString& id, TransferState state, const std::optional<QString>& message) {
  if (!_abandoned && _options.onFinished) {
    _options.onFinished(id, state, message);
  }
}

void TransferCore::reportProgress(const QString& id, qint64 bytes) {
  if (!_abandoned && _options.onProgress) {
    _options.onProgress(id, bytes);
  }
}

void TransferCore::reportReceivedFile(const QString& id, const ReceivedFile& file) {
  // Even once the owner has let go: the item is published and in the resume
  // state, and only the owner can record it where a restart looks.
  if (_options.onReceivedFile) {
    _options.onReceivedFile(id, file);
  }
}

// due() marks the report as made when it returns true. With total 100 and done 100 it is due
// whatever the threshold.
void TransferCore::reportDue(const QString& id, ProgressMeter& progress) {
  if (progress.due()) {
    reportProgress(id, progress.done);
  }
}

// keep pins the core across the await. The _abandoned check after it catches a service destroyed
// while stale folders were being removed.
QCoro::Task<void> TransferCore::start() {
  auto keep = shared_from_this();
  // A failed receive that nobody resumed must not hold its bytes for ever.
  // Nothing is received yet, so no folder in use goes.
  co_await _store.removeStaleStates(kStaleResumeAge);
  if (_abandoned) {
    throw StateError(QStringLiteral("The transfer service is gone."));
  }
  std::weak_ptr<TransferCore> weak = weak_from_this();
  // The callback captures a weak pointer because the listener is owned by the core; a strong one
  // would keep the core alive through its own member.
  const auto accepted = [weak](QTcpSocket* socket) {
    auto core = weak.lock();
    if (!core || core->_abandoned) {
      socket->abort();
      socket->deleteLater();
      return;
    }
    core->_handleIncomingSocket(socket);
  };
  auto server = std::make_unique<ConnectionListener>(accepted, _timings.acceptPause, lcTransfer);
  if (!server->listen()) {
    throw ConnectionError(server->errorString());
  }
  // _server is only set after listen succeeds, so port() keeps throwing when listening failed.
  _server = std::move(server);
}

quint16 TransferCore::port() const {
  if (!_server || !_server->isListening()) {
    throw StateError(QStringLiteral("The transfer service is not listening."));
  }
  return _server->port();
}

// The key is not set here, so _active.key stays empty until the session stores it.
void TransferCore::_setActive(std::shared_ptr<FramedConnection> connection, qint64 version, QString transferId) {
  _active.connection = std::move(connection);
  _active.version = version;
  _active.transferId = std::move(transferId);
}

// With an id, nothing is cleared when another transfer is now active, so a late call from an ended
// session leaves the newer one alone. Without an id, it always clears. The connection is handled
// separately.
void TransferCore::_clearActiveProtocolState(const std::optional<QString>& transferId) {
  if (transferId && _active.transferId && *_active.transferId != *transferId) {
    return;
  }
  _active.key.reset();
  _active.version.reset();
  _active.transferId.reset();
}

void TransferCore::_forgetActiveConnection(const std::shared_ptr<FramedConnection>& connection) {
  // Pointer identity: closing an older connection does not drop a newer active one.
  if (_active.connection == connection) {
    _active.connection.reset();
  }
}

QCoro::Task<bool> TransferCore::pauseActiveTransfer() {
  // Without a connection the sender is still connecting; it looks at the
  // paused set before it offers anything.
  if (!_active.transferId || !_active.version ||
      !transfer_protocol::isAdvancedTransferProtocolVersion(*_active.version)) {
    co_return false;
  }
  // The id is copied before _clearActiveProtocolState resets it.
  const QString id = *_active.transferId;
  _pausedIds.insert(id);
  // std::exchange empties the active record before close, so it never names a connection that is
  // closing.
  if (std::shared_ptr<FramedConnection> connection = std::exchange(_active.connection, nullptr)) {
    connection->close();
  }
  _clearActiveProtocolState(id);
  co_return true;
}

QCoro::Task<void> TransferCore::cancelActiveTransfer() {
  auto keep = shared_from_this();
  // The active fields are copied first, because the awaits below let other code replace _active.
  const std::shared_ptr<FramedConnection> connection = _active.connection;
  const std::optional<QByteArray> key = _active.key;
  const std::optional<QString> id = _active.transferId;
  const bool advanced = _active.version && transfer_protocol::isAdvancedTransferProtocolVersion(*_active.version);
  if (id) {
    _cancelledIds.insert(*id);
  }
  // The cancel message goes out only on a keyed connection with an advanced version; otherwise the
  // close alone tells the peer.
  if (connection && key && advanced) {
    try {
      const Json cancel = transfer_protocol::bareMessage(transfer_protocol::BareMessage::cancel);
      co_await _sendEncryptedJson(connection, *key, cancel);
      co_await connection->flush();
    } catch (const std::exception&) {
      // The peer may be gone already; closing below is what matters.
      logging::passedOver(lcTransfer, "telling the peer of a cancel");
    }
  }
  if (connection) {
    connection->close();
    _forgetActiveConnection(connection);
  }
  // Only clears state if this id is still the active one (see _clearActiveProtocolState).
  _clearActiveProtocolState(id);
}

// Works in three steps: an active transfer is cancelled first; a held one has its session remove
// the folder; with no session left, the pending failure timer is stopped and the folder deleted
// here.
QCoro::Task<void> TransferCore::cancelReceivedTransfer(QString transferId) {
  auto keep = shared_from_this();
  if (_active.transferId == transferId) {
    co_await cancelActiveTransfer();
  }
  if (const auto held = _heldTransfers.find(transferId); held != _heldTransfers.end()) {
    // Its session ends on the closed connection and removes the folder last,
    // after anything it was still writing there.
    _cancelledIds.insert(transferId);
    held->second.connection->close();
    co_return;
  }
  _cancelResumeFailure(transferId);
  co_await _store._deleteResumeState(transferId);
}

QCoro::Task<void> TransferCore::dispose() {
  auto keep = shared_from_this();
  // Set before the cancel so that sessions ending because of it arm no resume-failure timer.
  _disposed = true;
  co_await cancelActiveTransfer();
  _resumeFailureTimers.clear();
  if (_server) {
    _server->close();
  }
}

QCoro::Task<void> TransferCore::_sendEncryptedJson(std::shared_ptr<FramedConnection> connection, QByteArray key,
                                                   Json message) {
  const QByteArray clear = encodeMessage(message);
  // Goes through platform(), so it throws StateError once the service is abandoned.
  const QByteArray sealed = co_await platform().encrypt(key, clear);
  connection->send(FrameType::encryptedJson, sealed);
}

QCoro::Task<Json> TransferCore::_nextJson(FrameStream frames, std::optional<milliseconds> timeout) {
  std::optional<Frame> frame = co_await frames.next(timeout);
  // No frame means the stream ended; _friendlyError turns this ConnectionError into "The
  // connection was lost."
  if (!frame) {
    throw ConnectionError(QStringLiteral("Disconnected."));
  }
  if (frame->type != FrameType::json) {
    throw FormatError(QStringLiteral("Expected a protocol message."));
  }
  co_return decodeMessage(frame->payload);
}

QCoro::Task<Json> TransferCore::_nextEncryptedJson(FrameStream frames, QByteArray key,
                                                   std::optional<milliseconds> timeout) {
  std::optional<Frame> frame = co_await frames.next(timeout);
  if (!frame) {
    throw ConnectionError(QStringLiteral("Disconnected."));
  }
  if (frame->type != FrameType::encryptedJson) {
    throw FormatError(QStringLiteral("Expected an encrypted protocol message."));
  }
  Json message = co_await _decryptJson(key, std::move(frame->payload));
  co_return message;
}

QCoro::Task<Json> TransferCore::_decryptJson(QByteArray key, QByteArray payload) {
  const QByteArray clear = co_await platform().decrypt(key, payload);
  co_return decodeMessage(clear);
}

QCoro::Task<Json> TransferCore::_nextTransferResponse(FrameStream frames, QByteArray key) {
  for (;;) {
    // Each keep-alive starts a new wait of the full response time.
    Json message = co_await _nextEncryptedJson(frames, key, _timings.response);
    if (transfer_protocol::hasType(message, "keepAlive")) {
      continue;
    }
    co_return message;
  }
}

// Worked example: key bytes 00 00 30 39 read big-endian give 12345, which is padded to "012345".
// Any value is reduced mod 1,000,000 to six digits.
QString TransferCore::_verificationCode(const QByteArray& sharedKey) {
  if (sharedKey.size() < 4) {
    throw FormatError(QStringLiteral("The shared key is too short."));
  }
  const quint32 value = qFromBigEndian<quint32>(sharedKey.constData());
  return QStringLiteral("%1").arg(value % 1'000'000, 6, 10, QLatin1Char('0'));
}

QString TransferCore::_friendlyError(const std::exception_ptr& error) {
  // A null error_ptr, or any type not named, gives the general text below.
  try {
    if (error) {
      std::rethrow_exception(error);
    }
  } catch (const UnavailableFileError& unavailable) {
    return unavailable.message();
  } catch (const ConnectionError&) {
    return QStringLiteral("The connection was lost.");
  } catch (const TimeoutError&) {
    return QStringLiteral("The other device did not respond.");
  } catch (...) {
  }
  return QStringLiteral("The transfer could not be completed.");
}

QString TransferCore::_receiveFailureText(const std::exception_ptr& error) const {
  try {
    if (error) {
      std::rethrow_exception(error);
    }
  } catch (const StorageError& refused) {
    return _storageFailureText(refused.problem());
  } catch (...) {
  }
  return _friendlyError(error);
}

QString TransferCore::_storageFailureText(StorageProblem problem) const {
  const QString folder = _options.receiveFolderLabel();
  return problem == StorageProblem::noSpace ? QStringLiteral("There is no space left in %1.").arg(folder)
                                            : QStringLiteral("%1 cannot be written to.").arg(folder);
}

void TransferCore::_scheduleResumeFailure(const QString& transferId) {
  // Erasing destroys any earlier timer for the id, so at most one is ever pending per transfer.
  _cancelResumeFailure(transferId);
  // The sessions that dispose ends fail after it; their timers would outlive it.
  if (_disposed || _abandoned) {
    return;
  }
  auto timer = std::make_unique<QTimer>();
  timer->setSingleShot(true);
  QTimer* const raw = timer.get();
  std::weak_ptr<TransferCore> weak = weak_from_this();
  // A weak pointer, so a pending timer does not keep the core alive.
  QObject::connect(raw, &QTimer::timeout, raw, [weak, transferId, raw] {
    auto core = weak.lock();
    if (!core) {
      return;
    }
    auto it = core->_resumeFailureTimers.find(transferId);
    // Fires only if this timer is still the one stored for the id.
    if (it == core->_resumeFailureTimers.end() || it->second.get() != raw) {
      return;
    }
    // Not deleted inside its own signal.
    it->second.release()->deleteLater();
    core->_resumeFailureTimers.erase(it);
    core->reportFinished(transferId, TransferState::failed, kAwaitedResumeMessage);
  });
  timer->start(_timings.resumeFailure);
  _resumeFailureTimers[transferId] = std::move(timer);
}

bool TransferCore::_cancelResumeFailure(const QString& transferId) {
  // Destroying the QTimer stops it, so its failure is never reported.
  return _resumeFailureTimers.erase(transferId) > 0;
}

}  // namespace transfer_detail

// ---- the service object ----------------------------------------------------------

TransferService::TransferService(TransferServiceOptions options)
    : _core(std::make_shared<transfer_detail::TransferCore>(std::move(options))) {}

// Coroutines may still hold _core; abandon stops their callbacks and their use of the bridge.
TransferService::~TransferService() { _core->abandon(); }

QCoro::Task<void> TransferService::start() { return _core->start(); }

quint16 TransferService::port() const { return _core->port(); }

QCoro::Task<void> TransferService::sendFiles(QList<ShareFile> entries, NearbyPeer peer, TransferPurpose purpose,
                                             std::optional<QString> resumeToken, QString transferId) {
  return _core->sendFiles(std::move(entries), std::move(peer), purpose, std::move(resumeToken),
                          std::move(transferId));
}

QCoro::Task<bool> TransferService::pauseActiveTransfer() { return _core->pauseActiveTransfer(); }

QCoro::Task<void> TransferService::cancelActiveTransfer() { return _core->cancelActiveTransfer(); }

QCoro::Task<void> TransferService::cancelReceivedTransfer(QString transferId) {
  return _core->cancelReceivedTransfer(std::move(transferId));
}

QCoro::Task<void> TransferService::dispose() { return _core->dispose(); }

void TransferService::setDeviceName(QString name) { _core->setDeviceName(std::move(name)); }
