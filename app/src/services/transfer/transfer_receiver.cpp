// The receiving side: the handshake and approval of each accepted
// connection, then the data phases that write, verify and publish entries.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <variant>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QUrl>

#include "services/sha256/sha256.h"
#include "services/transfer/file_descriptor.h"
#include "services/transfer/transfer_core.h"
#include "services/transfer/transfer_messages.h"
#include "shared/errors.h"
#include "shared/job_thread.h"
#include "shared/logging.h"

namespace transfer_detail {

using namespace transfer_protocol;
using json_fields::text;

namespace {

// A part file or folder that could not be written: a StorageError when the
// disk said why (full, or not writable), else a FileSystemError.
[[noreturn]] void failWrite(int error, const QString& message, const QString& path) {
  if (const std::optional<StorageProblem> problem = storageProblemOf(error)) {
    throw StorageError(*problem, message, path);
  }
  throw FileSystemError(message, path);
}

[[noreturn]] void fail(const char* text) { throw FormatError(QString::fromLatin1(text)); }

void removeQuietly(const QString& path) { QFile::remove(path); }

// An entry's part file, open for appending its blocks and for reading them
// back to verify it.
class PartFile {
 public:
  PartFile(int descriptor, QString path) : _descriptor(descriptor), _path(std::move(path)) {}

  int handle() const { return _descriptor.get(); }
  const QString& fileName() const { return _path; }

 private:
  FileDescriptor _descriptor;
  QString _path;
};

int openPartDescriptor(const QByteArray& path, int flags) {
  int descriptor;
  do {
    descriptor = ::open(path.constData(), flags | O_RDWR | O_APPEND | O_CLOEXEC, 0666);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

// The part file holding an entry's first `offset` bytes, opened. An entry
// that starts from nothing makes its part file, and the folders above it
// when they are missing (made by the first entry in them, or removed since).
std::unique_ptr<PartFile> openPartFile(const QString& partPath, qint64 offset) {
  const QByteArray native = QFile::encodeName(partPath);
  int descriptor = -1;
  if (offset == 0) {
    descriptor = openPartDescriptor(native, O_CREAT | O_EXCL);
    if (descriptor < 0 && errno == ENOENT) {
      errno = 0;
      if (!QDir().mkpath(QFileInfo(partPath).absolutePath())) {
        failWrite(errno, QStringLiteral("The part folder could not be created."), partPath);
      }
      descriptor = openPartDescriptor(native, O_CREAT | O_EXCL);
    }
    if (descriptor >= 0) {
      // Made just now, so empty.
      return std::make_unique<PartFile>(descriptor, partPath);
    }
    if (errno != EEXIST) {
      failWrite(errno, QString::fromLocal8Bit(std::strerror(errno)), partPath);
    }
  }
  descriptor = openPartDescriptor(native, 0);
  if (descriptor < 0) {
    if (errno == ENOENT) {
      fail(kStaleOffsetText);
    }
    failWrite(errno, QString::fromLocal8Bit(std::strerror(errno)), partPath);
  }
  auto part = std::make_unique<PartFile>(descriptor, partPath);
  struct stat status;
  if (::fstat(descriptor, &status) != 0) {
    failWrite(errno, QString::fromLocal8Bit(std::strerror(errno)), partPath);
  }
  if (status.st_size != offset) {
    fail(kStaleOffsetText);
  }
  return part;
}

// What every offer tells of its sender, whatever the version.
IncomingOfferDetails senderDetails(const Offer& offer, const QByteArray& key) {
  IncomingOfferDetails details;
  details.senderId = offer.senderId;
  details.senderName = offer.senderName;
  details.senderPublicKey = offer.publicKey;
  details.verificationCode = TransferCore::_verificationCode(key);
  return details;
}

// The next frame of a data phase; the end of input, or no frame within
// `limit`, is a lost connection.
QCoro::Task<Frame> nextDataPhaseFrame(FrameStream frames, std::chrono::milliseconds limit) {
  std::optional<Frame> frame;
  try {
    frame = co_await frames.next(limit);
  } catch (const TimeoutError&) {
    throw ConnectionError(QStringLiteral("The sender stopped sending."));
  }
  if (!frame) {
    throw ConnectionError(QStringLiteral("The sender disconnected."));
  }
  co_return std::move(*frame);
}

}  // namespace

// A V4 offer read as far as the decision: the agreed key, the checked
// manifest, the state it continues or starts, and the session handed on.
struct TransferCore::IncomingV4 {
  QByteArray key;
  QList<ManifestEntry> entries;
  ResumeState state;
  bool isResume = false;
  QList<ReceivedFile> receivedItems;  // of a resume's completed entries
  std::shared_ptr<IncomingTransferSession> session;
};

void TransferCore::_endBrokenAcceptance(const std::shared_ptr<FramedConnection>& connection,
                                        const QString& transferId) {
  // The controller recorded the accepted transfer and waits for its one end.
  connection->close();
  reportFinished(transferId, TransferState::failed, QStringLiteral("The transfer could not be completed."));
}

QCoro::Task<void> TransferCore::_holdTransfer(QString transferId, std::shared_ptr<FramedConnection> connection,
                                              Completion<bool> released) {
  std::optional<HeldTransfer> older;
  if (auto it = _heldTransfers.find(transferId); it != _heldTransfers.end()) {
    older = std::move(it->second);
  }
  _heldTransfers[transferId] = HeldTransfer{std::move(connection), std::move(released)};
  if (!older) {
    co_return;
  }
  // Its next step fails; none of its blocks is written after this.
  older->connection->close();
  co_await older->released.wait();
}

void TransferCore::_releaseTransfer(const QString& transferId, const std::shared_ptr<FramedConnection>& connection,
                                    Completion<bool> released) {
  released.complete(true);
  if (_holdsTransfer(transferId, connection)) {
    _heldTransfers.erase(transferId);
  }
}

bool TransferCore::_holdsTransfer(const QString& transferId,
                                  const std::shared_ptr<FramedConnection>& connection) const {
  const auto it = _heldTransfers.find(transferId);
  return it != _heldTransfers.end() && it->second.connection == connection;
}

void TransferCore::_enterHandshake(std::shared_ptr<FramedConnection> connection) {
  _handshakes.push_back(std::move(connection));
  while (std::ssize(_handshakes) > kMaxHandshakes) {
    // Its session ends at its next read, as if the sender had gone.
    const std::shared_ptr<FramedConnection> oldest = std::move(_handshakes.front());
    _handshakes.pop_front();
    oldest->close();
  }
}

void TransferCore::_leaveHandshake(const std::shared_ptr<FramedConnection>& connection) {
  std::erase(_handshakes, connection);
}

QCoro::Task<void> TransferCore::_handleIncomingSocket(QTcpSocket* socket) {
  auto keep = shared_from_this();
  const auto connection = std::make_shared<FramedConnection>(socket, kMaxFirstFramePayload);
  _enterHandshake(connection);
  const FrameStream frames = connection->frames();
  std::optional<QString> namedId;
  try {
    const Json first = co_await _nextJson(frames, _timings.offer);
    const auto id = first.find("transferId");
    if (id != first.end() && id->is_string()) {
      namedId = QString::fromStdString(id->get_ref<const std::string&>());
    }
    Offer offer = _parseOffer(first);
    if (isAdvancedTransferProtocolVersion(offer.version)) {
      co_await _handleIncomingV4(connection, frames, std::move(offer), first);
    } else {
      co_await _handleIncomingLegacy(connection, frames, std::move(offer), first);
    }
  } catch (const std::exception&) {
    // The session ends silently; the sender sees the connection close.
    logging::passedOver(lcTransfer, "an incoming session");
  }
  // Whatever ended the session, its last message (if any) was flushed.
  connection->close();
  _leaveHandshake(connection);
  // The state belongs to whichever session holds the active connection: a
  // connection that never named a transfer, or an older session of the same
  // transfer that a resume replaced, leaves it alone.
  const bool ownsState = !_active.connection || _active.connection == connection;
  _forgetActiveConnection(connection);
  if (namedId && ownsState) {
    _clearActiveProtocolState(namedId);
  }
}

void TransferCore::_closeDecisionWindow(IncomingTransferSession& session) {
  // Undecided counts as a decline; a late answer changes nothing, and the
  // session's owner hears that the offer is gone.
  if (session.decline() && !_abandoned && session._onDecisionWindowClosed) {
    session._onDecisionWindowClosed();
  }
}

QCoro::Task<bool> TransferCore::_awaitDecision(std::shared_ptr<IncomingTransferSession> session) {
  _leaveHandshake(session->_connection);
  // A sender that goes while the offer waits withdraws it: the window closes
  // at once instead of holding every later offer off until it runs out.
  session->_connection->whenEnded([core = weak_from_this(), weak = std::weak_ptr(session)] {
    const auto self = core.lock();
    const auto withdrawn = weak.lock();
    if (self && withdrawn) {
      self->_closeDecisionWindow(*withdrawn);
    }
  });
  if (!_abandoned && _options.onIncomingOffer) {
    _options.onIncomingOffer(session);
  }
  co_await session->_decision.wait(_timings.decision);
  session->_connection->whenEnded(nullptr);
  _closeDecisionWindow(*session);
  co_return session->_decision.value().value_or(false);
}

QCoro::Task<void> TransferCore::_handleIncomingLegacy(std::shared_ptr<FramedConnection> connection,
                                                      FrameStream frames, Offer offer, Json message) {
  auto keep = shared_from_this();
  const QByteArray key = co_await platform().deriveSharedKey(offer.publicKey);
  connection->sendJson(encodeMessage(OfferReady{std::nullopt, _options.publicKey}.toJson()));
  co_await connection->flush();

  const Json manifest = co_await _nextEncryptedJson(frames, key, _timings.manifest);
  const QList<LegacyManifestFile> files = _parseLegacyManifest(manifest);
  IncomingOfferDetails details = senderDetails(offer, key);
  for (const LegacyManifestFile& file : files) {
    details.files.append(file.name);
    details.totalBytes += file.size;
    details.entries.append(IncomingEntryPreview{file.name, file.name, file.size, ShareEntryKind::file});
  }
  Json copy = std::move(message);
  copy["files"] = manifest["files"];
  auto session = std::shared_ptr<IncomingTransferSession>(
      new IncomingTransferSession(std::move(details), connection, frames, std::move(copy)));

  const bool accepted = co_await _awaitDecision(session);
  if (!accepted) {
    co_await _sendEncryptedJson(connection, key, bareMessage(BareMessage::decline));
    co_await connection->flush();
    co_return;
  }
  if (!offer.transferId) {
    throw FormatError(QStringLiteral("The offer has no transfer ID."));
  }
  const QString transferId = *offer.transferId;
  std::exception_ptr failure;
  try {
    _setActive(connection, kLegacyVersion, transferId);
    _active.key = key;
    co_await _sendEncryptedJson(connection, key, bareMessage(BareMessage::accept));
    co_await connection->flush();
  } catch (const std::exception&) {
    logging::passedOver(lcTransfer, "accepting a legacy transfer");
    failure = std::current_exception();
  }
  if (failure) {
    session->_letGo();
    _endBrokenAcceptance(connection, transferId);
    co_return;
  }
  co_await _receiveFiles(session, key, transferId);
}

QCoro::Task<void> TransferCore::_handleIncomingV4(std::shared_ptr<FramedConnection> connection, FrameStream frames,
                                                  Offer offer, Json message) {
  auto keep = shared_from_this();
  const QString transferId = *offer.transferId;
  const bool interruptedTimer = _cancelResumeFailure(transferId);
  bool accepted = false;
  Completion<bool> released;
  std::exception_ptr failure;
  std::shared_ptr<IncomingTransferSession> session;
  try {
    // 1. The answer, the manifest, and the session of a fresh or resumed transfer.
    const IncomingV4 incoming = co_await _readIncomingV4(connection, frames, offer, std::move(message));
    session = incoming.session;
    // 2. The decision.
    accepted = co_await _awaitDecision(incoming.session);
    if (!accepted) {
      co_await _declineIncomingV4(connection, incoming, transferId);
    } else {
      // 3. The transfer taken from an older session still connected, room
      // for what is still to come, then the state saved and the offsets
      // granted.
      co_await _holdTransfer(transferId, connection, released);
      const bool room = co_await _hasRoomFor(transferId, incoming);
      if (!room) {
        co_await _refuseIncomingV4(connection, incoming, transferId);
      } else {
        const std::optional<QList<qint64>> offsets =
            co_await _acceptIncomingV4(connection, offer.version, transferId, incoming);
        if (!offsets) {
          _endBrokenAcceptance(connection, transferId);
        } else {
          // 4. The data phase. This session now owns the transfer's end,
          // whatever an older one arranged while the handshake ran.
          _cancelResumeFailure(transferId);
          co_await _receiveFilesV4(incoming.entries, *offsets, incoming.key, incoming.session, incoming.state,
                                   transferId);
        }
      }
    }
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (accepted) {
    session->_letGo();
    _releaseTransfer(transferId, connection, released);
  }
  // The broken transfer this offer interrupted is still owed its report.
  if (!accepted && interruptedTimer) {
    _scheduleResumeFailure(transferId);
  }
  if (failure) {
    std::rethrow_exception(failure);
  }
}

QCoro::Task<TransferCore::IncomingV4> TransferCore::_readIncomingV4(std::shared_ptr<FramedConnection> connection,
                                                                    FrameStream frames, Offer offer, Json message) {
  IncomingV4 incoming;
  incoming.key = co_await platform().deriveSharedKey(offer.publicKey);
  connection->sendJson(encodeMessage(OfferReady{offer.version, _options.publicKey}.toJson()));
  co_await connection->flush();

  const Json manifest = co_await _nextEncryptedJson(frames, incoming.key, _timings.manifest);
  incoming.entries = _parseManifest(manifest);
  const TransferPurpose purpose = _parseTransferPurpose(manifest);
  const QString fingerprint = ResumeStore::_manifestFingerprint(incoming.entries, purpose);

  const std::optional<ResumeState> saved = co_await _store._loadResumeState(*offer.transferId);
  incoming.isResume = saved && offer.resumeToken && *offer.resumeToken == saved->token &&
                      saved->senderId == offer.senderId && saved->manifestFingerprint == fingerprint;
  incoming.state =
      incoming.isResume ? *saved : ResumeState{ResumeStore::_randomToken(), offer.senderId, fingerprint, {}};
  if (incoming.isResume) {
    incoming.receivedItems = co_await _store.receivedItems(*offer.transferId, incoming.state.completedPaths);
  }
  incoming.session = _incomingV4Session(connection, frames, offer, std::move(message), incoming, purpose);
  co_return incoming;
}

std::shared_ptr<IncomingTransferSession> TransferCore::_incomingV4Session(std::shared_ptr<FramedConnection> connection,
                                                                          FrameStream frames, const Offer& offer,
                                                                          Json message, const IncomingV4& incoming,
                                                                          TransferPurpose purpose) {
  IncomingOfferDetails details = senderDetails(offer, incoming.key);
  details.purpose = purpose;
  details.isResume = incoming.isResume;
  details.receivedItems = incoming.receivedItems;
  Json entryList = Json::array();
  for (const ManifestEntry& entry : incoming.entries) {
    details.files.append(entry.path);
    details.totalBytes += entry.size;
    details.containsText = details.containsText || entry.kind == ShareEntryKind::text;
    details.entries.append(IncomingEntryPreview{entry.name, entry.path, entry.size, entry.kind});
    entryList.push_back(entry.toJson());
  }
  Json copy = std::move(message);
  copy["entries"] = std::move(entryList);
  copy["resumeToken"] = text(incoming.state.token);
  return std::shared_ptr<IncomingTransferSession>(
      new IncomingTransferSession(std::move(details), std::move(connection), std::move(frames), std::move(copy)));
}

QCoro::Task<void> TransferCore::_declineIncomingV4(std::shared_ptr<FramedConnection> connection,
                                                   const IncomingV4& incoming, QString transferId) {
  // A sender that has gone hears nothing; its fresh offer's folder goes all the same.
  try {
    co_await _sendEncryptedJson(connection, incoming.key, bareMessage(BareMessage::decline));
    co_await connection->flush();
  } catch (const ConnectionError&) {
    logging::passedOver(lcTransfer, "declining an offer");
  }
  if (!incoming.isResume) {
    co_await _store._deleteResumeState(transferId);
  }
}

namespace {

qint64 wholeBlocks(qint64 bytes, qint64 blockSize) {
  const qint64 block = std::max<qint64>(blockSize, 1);
  return (bytes + block - 1) / block * block;
}

}  // namespace

QCoro::Task<bool> TransferCore::_hasRoomFor(QString transferId, const IncomingV4& incoming) {
  if (!_options.volumeSpace) {
    co_return true;
  }
  std::optional<QString> receiveFolder;
  try {
    const QString path = co_await platform().receiveFolderPath();
    receiveFolder = path;
  } catch (const std::exception&) {
    logging::passedOver(lcTransfer, "asking where received items go");
  }
  try {
    const std::optional<VolumeSpace> store = _options.volumeSpace(_store._resumeRoot());
    const std::optional<VolumeSpace> published =
        receiveFolder ? _options.volumeSpace(*receiveFolder) : std::optional<VolumeSpace>();
    // A resume needs only what its part files lack. Every byte still to come
    // lands in the resume store first; publishing moves a file within one
    // file system, and copies it whole to another.
    const QList<qint64> held = incoming.isResume ? _store.grantedOffsets(transferId, incoming.entries, incoming.state)
                                                 : QList<qint64>(incoming.entries.size(), 0);
    const QSet<QString> completed(incoming.state.completedPaths.begin(), incoming.state.completedPaths.end());
    qint64 missing = 0;
    qint64 copied = 0;
    for (qsizetype i = 0; i < incoming.entries.size(); ++i) {
      const ManifestEntry& entry = incoming.entries[i];
      if (entry.kind == ShareEntryKind::directory || completed.contains(entry.path)) {
        continue;
      }
      if (store) {
        missing += wholeBlocks(entry.size, store->blockSize) - wholeBlocks(held[i], store->blockSize);
      }
      if (published && entry.kind == ShareEntryKind::file) {
        copied += wholeBlocks(entry.size, published->blockSize);
      }
    }
    if (store && store->availableBytes < missing) {
      co_return false;
    }
    const bool elsewhere = published && (!store || published->volume != store->volume);
    co_return !elsewhere || published->availableBytes >= copied;
  } catch (const std::exception&) {
    // The acceptance meets whatever made this fail, and ends as it says.
    logging::passedOver(lcTransfer, "measuring the room for a transfer");
  }
  co_return true;
}

QCoro::Task<void> TransferCore::_refuseIncomingV4(std::shared_ptr<FramedConnection> connection,
                                                  const IncomingV4& incoming, QString transferId) {
  try {
    co_await _declineIncomingV4(connection, incoming, transferId);
    // Not even a resume keeps its part files: the sender does not come back
    // to a decline, and the disk needs the room.
    co_await _store._deleteResumeState(transferId);
  } catch (const std::exception&) {
    logging::passedOver(lcTransfer, "declining a transfer without room");
  }
  reportFinished(transferId, TransferState::failed, _storageFailureText(StorageProblem::noSpace));
}

QCoro::Task<std::optional<QList<qint64>>> TransferCore::_acceptIncomingV4(std::shared_ptr<FramedConnection> connection,
                                                                          qint64 version, QString transferId,
                                                                          const IncomingV4& incoming) {
  QList<qint64> offsets;
  bool broken = false;
  try {
    // A fresh offer never continues from bytes another offer left behind.
    if (!incoming.isResume) {
      co_await _store._deleteResumeState(transferId);
    }
    co_await _store._saveResumeState(transferId, incoming.state);
    // A fresh offer's folder was emptied just now: it holds no part file to look for.
    offsets = incoming.isResume ? _store.grantedOffsets(transferId, incoming.entries, incoming.state)
                                : QList<qint64>(incoming.entries.size(), 0);
    _setActive(connection, version, transferId);
    _active.key = incoming.key;
    const Json accept = acceptMessage(incoming.state.token, incoming.entries, offsets, incoming.state.completedPaths);
    co_await _sendEncryptedJson(connection, incoming.key, accept);
    co_await connection->flush();
  } catch (const std::exception&) {
    logging::passedOver(lcTransfer, "accepting a transfer");
    broken = true;
  }
  if (broken) {
    co_return std::nullopt;
  }
  co_return offsets;
}

QCoro::Task<void> TransferCore::_sendKeepAlive(std::shared_ptr<FramedConnection> connection, QByteArray key) {
  co_await _sendEncryptedJson(connection, key, keepAliveMessage());
  co_await connection->flush();
}

template <class T>
QCoro::Task<T> TransferCore::_withKeepAlive(std::shared_ptr<FramedConnection> connection, QByteArray key,
                                            std::function<QCoro::Task<T>()> start,
                                            std::optional<QByteArray>& sealedKeepAlive) {
  // The host answers one request at a time, so a keep-alive sealed while the
  // host works would wait for that work. One is sealed before the first work
  // of a session and sent as often as needed.
  if (!sealedKeepAlive) {
    const QByteArray sealed = co_await platform().encrypt(key, encodeMessage(keepAliveMessage()));
    sealedKeepAlive = sealed;
  }
  const QByteArray keepAlive = *sealedKeepAlive;
  using Outcome = std::variant<T, std::exception_ptr>;
  Completion<Outcome> done;
  auto run = [](QCoro::Task<T> task, Completion<Outcome> out) -> QCoro::Task<void> {
    try {
      T value = co_await std::move(task);
      out.complete(Outcome(std::in_place_index<0>, std::move(value)));
    } catch (...) {
      out.complete(Outcome(std::in_place_index<1>, std::current_exception()));
    }
  };
  run(start(), done);
  for (;;) {
    std::optional<Outcome> outcome = co_await done.wait(_timings.keepAliveInterval);
    if (outcome) {
      if (outcome->index() == 1) {
        std::rethrow_exception(std::get<1>(*outcome));
      }
      co_return std::get<0>(std::move(*outcome));
    }
    connection->send(FrameType::encryptedJson, keepAlive);
    co_await connection->flush();
  }
}

QCoro::Task<ReceivedFile> TransferCore::_publishV4EntryWithKeepAlive(std::shared_ptr<FramedConnection> connection,
                                                                     ManifestEntry entry, QByteArray key,
                                                                     QString partPath, QString transferId,
                                                                     std::optional<QByteArray>& sealedKeepAlive) {
  ReceivedFile received;
  received.name = entry.name;
  received.size = entry.size;
  received.relativePath = entry.path;
  received.kind = entry.kind;
  switch (entry.kind) {
    case ShareEntryKind::file: {
      std::function<QCoro::Task<QString>()> publish = [this, partPath, entry] {
        return platform().publishReceivedEntry(partPath, entry.name, entry.path);
      };
      received.location = co_await _withKeepAlive(connection, key, std::move(publish), sealedKeepAlive);
      break;
    }
    case ShareEntryKind::directory: {
      received.size = 0;
      std::function<QCoro::Task<QString>()> publish = [this, entry] {
        return platform().publishReceivedDirectory(entry.path);
      };
      received.location = co_await _withKeepAlive(connection, key, std::move(publish), sealedKeepAlive);
      break;
    }
    case ShareEntryKind::text: {
      QFile part(partPath);
      if (!part.open(QIODevice::ReadOnly)) {
        throw FileSystemError(part.errorString(), partPath);
      }
      QStringDecoder utf8(QStringDecoder::Utf8);
      const QString value = utf8(part.readAll());
      part.close();
      if (utf8.hasError()) {
        throw FormatError(QStringLiteral("The received text is not UTF-8."));
      }
      auto write = [](PlatformService& bridge, QString value) -> QCoro::Task<bool> {
        co_await bridge.writeClipboardText(value);
        co_return true;
      };
      std::function<QCoro::Task<bool>()> copy = [this, write, value] { return write(platform(), value); };
      co_await _withKeepAlive(connection, key, std::move(copy), sealedKeepAlive);
      removeQuietly(partPath);
      received.location = QStringLiteral("clipboard://") + transferId + QLatin1Char('/') +
                          QString::fromLatin1(QUrl::toPercentEncoding(entry.path, "!*'()"));
      received.text = value;
      break;
    }
  }
  co_return received;
}

QCoro::Task<QString> TransferCore::_publishWithKeepAlive(std::shared_ptr<FramedConnection> connection, QByteArray key,
                                                         QString name, QString temporaryPath) {
  std::function<QCoro::Task<QString>()> publish = [this, temporaryPath, name] {
    return platform().publishReceivedFile(temporaryPath, name);
  };
  std::optional<QByteArray> sealedKeepAlive;
  QString location = co_await _withKeepAlive(connection, key, std::move(publish), sealedKeepAlive);
  co_return location;
}

// One V4 data phase: the accepted entries by path, the entry being received
// with its part file, and the bytes of the transfer held so far.
class TransferCore::V4Reception {
 public:
  V4Reception(TransferCore& core, IncomingTransferSession& session, QByteArray key, QString transferId,
              QList<ManifestEntry> entries, const QList<qint64>& offsets, ResumeState state);

  bool running() const { return _end == End::running; }
  // The next frame of the sender's; how long it may take ends the phase,
  // how long it may take before the sender counts as silent does not.
  QCoro::Task<Frame> nextFrame(const TransferTimings& timings);
  // Step 1: the bytes already held count first.
  void reportResumed();
  // Steps 2 to 4: one frame of the sender's.
  QCoro::Task<void> onFrame(Frame frame);
  void closePart();
  // Step 5: the phase broke off; the resume store keeps what was verified.
  void onBroken();
  // The disk refused what arrived: the sender is told in place of the reply
  // it waits for, and the transfer fails with `reason` at once; the resume
  // store, part file included, stays for a resume once there is room.
  QCoro::Task<void> onRefused(QString reason);
  // The phase broke off because the user here cancelled it: nothing is kept.
  QCoro::Task<void> onCancelledHere();
  // The sender has its answer: the transfer is complete or cancelled.
  QCoro::Task<void> onEnded();

 private:
  enum class End { running, cancelled, complete };
  // Removes the resume folder and stops waiting for a resume.
  QCoro::Task<void> removeStore();
  // The acknowledgement of the next block, sealed while that block is on its
  // way: a block as long as the last one gives exactly this message. Sealing
  // it only once the block is in cost a channel round trip per block.
  struct PresealedAck {
    QString path;
    qint64 transferred;
    QCoro::Task<QByteArray> sealed;
  };

  QCoro::Task<void> onData(QByteArray payload);
  // Writes the block on the writer thread while the next one travels.
  void storeBlock(QByteArray clear);
  // Waits for the block in hand; throws when the part file did not take it.
  void settleBlock();
  void onEntryStart(const Json& message);
  void openPart(const EntryStart& start);
  QCoro::Task<void> onEntryEnd(const Json& message);
  // The digest of the entry just ended, once it proved whole and intact.
  QCoro::Task<QString> verifiedDigest(const ManifestEntry& entry, const QString& partPath, const QString& expected);
  QCoro::Task<void> onComplete();

  // How long the next frame may take.
  std::chrono::milliseconds readLimit(const TransferTimings& timings) const;

  TransferCore& _core;
  IncomingTransferSession& _session;
  std::shared_ptr<FramedConnection> _connection;
  QByteArray _key;
  QString _transferId;
  QList<ManifestEntry> _entries;
  QHash<QString, ManifestEntry> _byPath;
  QSet<QString> _completed;
  ResumeState _state;
  // state.json as the acceptance saved it, from the first completed entry on.
  std::optional<OpenResumeState> _savedState;
  qint64 _offerTotal = 0;
  ProgressMeter _progress;
  std::optional<ManifestEntry> _current;
  std::unique_ptr<PartFile> _part;
  // Declared after the part file, so it ends, and its block is in, first.
  std::optional<JobThread> _writer;
  // Where the part file ends once the block in hand is in, and how its write went.
  std::optional<qint64> _blockEnd;
  int _blockError = 0;
  qint64 _entryBytes = 0;
  bool _textFrameSeen = false;  // for the current entry
  std::optional<PresealedAck> _presealed;
  // The keep-alive sent while the host publishes, sealed once for the phase.
  std::optional<QByteArray> _sealedKeepAlive;
  // A part file that could not be opened at an entry's start. It is raised by
  // the entry's next frame (data or its end), which waits for a reply, so the
  // refusal is that reply and no frame of the sender's is left unread at the
  // close.
  std::exception_ptr _refusedPart;
  // The current part file's digest, computed while it grows.
  std::optional<sha256::GrowingFileDigest> _partDigest;
  End _end = End::running;
};

TransferCore::V4Reception::V4Reception(TransferCore& core, IncomingTransferSession& session, QByteArray key,
                                       QString transferId, QList<ManifestEntry> entries,
                                       const QList<qint64>& offsets, ResumeState state)
    : _core(core),
      _session(session),
      _connection(session._connection),
      _key(std::move(key)),
      _transferId(std::move(transferId)),
      _entries(std::move(entries)),
      _completed(state.completedPaths.begin(), state.completedPaths.end()),
      _state(std::move(state)) {
  qint64 resumed = 0;
  for (qsizetype i = 0; i < _entries.size(); ++i) {
    _byPath.insert(_entries[i].path, _entries[i]);
    _offerTotal += _entries[i].size;
    if (_entries[i].kind != ShareEntryKind::directory) {
      resumed += offsets[i];
    }
  }
  _progress = ProgressMeter{resumed, resumed, std::nullopt};
}

std::chrono::milliseconds TransferCore::V4Reception::readLimit(const TransferTimings& timings) const {
  if (!_current || _current->kind != ShareEntryKind::file || _entryBytes != _current->size) {
    return timings.dataPhase;
  }
  // The entry end waits for the sender's digest of the whole file.
  const double seconds = static_cast<double>(_current->size) / static_cast<double>(timings.slowestDigestBytesPerSecond);
  return timings.dataPhase + std::chrono::milliseconds{static_cast<qint64>(seconds * 1000.0)};
}

QCoro::Task<Frame> TransferCore::V4Reception::nextFrame(const TransferTimings& timings) {
  const std::chrono::milliseconds limit = readLimit(timings);
  _session._awaitSender(limit - timings.dataPhase + timings.senderSilence);
  Frame frame = co_await nextDataPhaseFrame(_session._frames, limit);
  _session._senderSent();
  co_return frame;
}

void TransferCore::V4Reception::reportResumed() {
  if (_progress.done > 0) {
    _core.reportProgress(_transferId, _progress.done);
  }
}

QCoro::Task<void> TransferCore::V4Reception::onFrame(Frame frame) {
  if (frame.type == FrameType::encryptedData) {
    co_await onData(std::move(frame.payload));
    co_return;
  }
  _presealed.reset();
  if (frame.type != FrameType::encryptedJson) {
    fail("Expected an encrypted protocol message.");
  }
  const Json message = co_await _core._decryptJson(_key, std::move(frame.payload));
  const std::string type = typeOf(message);
  if (type == "entryStart") {
    onEntryStart(message);
  } else if (type == "entryEnd") {
    co_await onEntryEnd(message);
  } else if (type == "cancel") {
    _end = End::cancelled;
  } else if (type == "complete") {
    co_await onComplete();
  }
  // Any other message, a keep-alive included, is passed over.
}

QCoro::Task<void> TransferCore::V4Reception::onData(QByteArray payload) {
  if (_refusedPart) {
    std::rethrow_exception(_refusedPart);
  }
  if (!_current || _current->kind == ShareEntryKind::directory || !_part) {
    fail("Received data without a file entry.");
  }
  // The rest of a text comes in one frame, whatever the offset.
  if (_current->kind == ShareEntryKind::text && std::exchange(_textFrameSeen, true)) {
    fail("A text entry came in more than one data frame.");
  }
  // A block's length is known from its sealed size, so its acknowledgement
  // goes before it is opened and written: the next block travels while this
  // one is. A block that fails either still ends the transfer before anything
  // after it is acknowledged (the write of the one before is settled first),
  // and a resume starts from what the part file holds.
  settleBlock();
  const qint64 length = payload.size() - kSealedOverhead;
  if (length < 0) {
    fail("The data frame is too short.");
  }
  const ManifestEntry& entry = *_current;
  _entryBytes += length;
  if (_entryBytes > entry.size) {
    fail("An entry exceeded its declared size.");
  }
  _progress.done += length;
  QByteArray sealedAck;
  if (_presealed && _presealed->path == entry.path && _presealed->transferred == _progress.done) {
    sealedAck = co_await std::move(_presealed->sealed);
  } else {
    const DataAck ack{entry.path, _progress.done, _entryBytes};
    sealedAck = co_await _core.platform().encrypt(_key, encodeMessage(ack.toJson()));
  }
  _presealed.reset();
  _connection->send(FrameType::encryptedJson, sealedAck);
  co_await _connection->flush();
  const QByteArray clear = co_await _core.platform().decrypt(_key, std::move(payload));
  if (clear.size() != length) {
    fail("The data frame did not open to its length.");
  }
  storeBlock(clear);
  _core.reportDue(_transferId, _progress);
  if (!clear.isEmpty() && _entryBytes + clear.size() <= entry.size) {
    const DataAck next{entry.path, _progress.done + clear.size(), _entryBytes + clear.size()};
    _presealed =
        PresealedAck{entry.path, next.transferred, _core.platform().encrypt(_key, encodeMessage(next.toJson()))};
  }
}

void TransferCore::V4Reception::storeBlock(QByteArray clear) {
  _blockEnd = _entryBytes;
  // The entry's last block is written here: its end settles it at once, and
  // a small file then never wakes the writer.
  if (_entryBytes == _current->size) {
    _blockError = appendAll(_part->handle(), clear.constData(), static_cast<std::size_t>(clear.size()));
    return;
  }
  _writer->start([this, descriptor = _part->handle(), clear = std::move(clear)] {
    _blockError = appendAll(descriptor, clear.constData(), static_cast<std::size_t>(clear.size()));
  });
}

void TransferCore::V4Reception::settleBlock() {
  if (!_blockEnd) {
    return;
  }
  const qint64 end = *std::exchange(_blockEnd, std::nullopt);
  _writer->settle();
  if (_blockError != 0) {
    failWrite(_blockError, QString::fromLocal8Bit(std::strerror(_blockError)), _part->fileName());
  }
  _partDigest->grewTo(end);
}

void TransferCore::V4Reception::onEntryStart(const Json& message) {
  if (_current) {
    fail("The previous entry is incomplete.");
  }
  const EntryStart start = _parseEntryStart(message, _byPath, _completed);
  if (start.entry.kind != ShareEntryKind::directory) {
    try {
      openPart(start);
    } catch (const StorageError&) {
      _refusedPart = std::current_exception();
    }
  }
  _current = start.entry;
  _entryBytes = start.offset;
  _textFrameSeen = false;
}

void TransferCore::V4Reception::openPart(const EntryStart& start) {
  if (start.offset > start.entry.size) {
    fail(kStaleOffsetText);
  }
  const QString partPath = _core._store.partPath(_transferId, start.entry.path);
  _part = openPartFile(partPath, start.offset);
  _partDigest.emplace(partPath);
  if (!_writer) {
    _writer.emplace("block writer");
  }
}

QCoro::Task<void> TransferCore::V4Reception::onEntryEnd(const Json& message) {
  if (_refusedPart) {
    std::rethrow_exception(_refusedPart);
  }
  const EntryEnd end = _parseEntryEnd(message);
  if (!_current || end.path != _current->path) {
    fail(kInvalidEntryEndText);
  }
  const ManifestEntry entry = *_current;
  const QString partPath = _core._store.partPath(_transferId, entry.path);
  const QString digest = co_await verifiedDigest(entry, partPath, end.sha256);
  // Sealed while the entry is published: the host answers it first, and it
  // is sent only once the entry is in place.
  QCoro::Task<QByteArray> sealedAck =
      _core.platform().encrypt(_key, encodeMessage(EntryAck{entry.path, digest}.toJson()));
  const ReceivedFile received = co_await _core._publishV4EntryWithKeepAlive(_connection, entry, _key, partPath,
                                                                           _transferId, _sealedKeepAlive);
  if (!_savedState) {
    _savedState.emplace(_core._store.statePath(_transferId), _state);
  }
  _savedState->addCompletedItem(entry.path, received);
  _completed.insert(entry.path);
  _state.completedPaths.append(entry.path);
  _core.reportReceivedFile(_transferId, received);
  const QByteArray ack = co_await std::move(sealedAck);
  _connection->send(FrameType::encryptedJson, ack);
  co_await _connection->flush();
  _current.reset();
}

QCoro::Task<QString> TransferCore::V4Reception::verifiedDigest(const ManifestEntry& entry, const QString& partPath,
                                                               const QString& expected) {
  settleBlock();
  QString digest;
  if (entry.kind == ShareEntryKind::directory) {
    digest = sha256::sha256Bytes(QByteArrayView());
  } else {
    // Both set at the entry's start; the part file is read back as it is
    // on disk, through the descriptor its blocks went in by.
    digest = co_await _partDigest->finish(_part->handle(), _entryBytes);
  }
  closePart();
  _partDigest.reset();
  if (_entryBytes != entry.size || digest != expected) {
    if (entry.kind != ShareEntryKind::directory) {
      removeQuietly(partPath);
    }
    fail("Entry integrity verification failed.");
  }
  co_return digest;
}

QCoro::Task<void> TransferCore::V4Reception::onComplete() {
  bool all = !_current;
  for (const ManifestEntry& entry : _entries) {
    all = all && _completed.contains(entry.path);
  }
  if (!all) {
    fail("The transfer is incomplete.");
  }
  // Its sender may offer the next transfer as soon as this answer arrives.
  _session._letGo();
  co_await _core._sendEncryptedJson(_connection, _key, bareMessage(BareMessage::completeAck));
  co_await _connection->flush();
  _end = End::complete;
}

void TransferCore::V4Reception::closePart() {
  if (_part) {
    // A block still in hand is written, or has failed, before its file closes.
    try {
      settleBlock();
    } catch (const FileSystemError&) {
      logging::passedOver(lcTransfer, "storing a block of a broken-off transfer");
    }
    _part.reset();
  }
}

void TransferCore::V4Reception::onBroken() {
  _connection->close();
  // A newer session of this transfer, accepted meanwhile, reports its end itself.
  if (_core._holdsTransfer(_transferId, _connection)) {
    _core._scheduleResumeFailure(_transferId);
  }
}

QCoro::Task<void> TransferCore::V4Reception::onRefused(QString reason) {
  try {
    co_await _core._sendEncryptedJson(_connection, _key, bareMessage(BareMessage::saveFailed));
    co_await _connection->flush();
  } catch (const std::exception&) {
    logging::passedOver(lcTransfer, "telling the sender that a transfer could not be saved");
  }
  _connection->close();
  if (_core._holdsTransfer(_transferId, _connection)) {
    _core._cancelResumeFailure(_transferId);
    _core.reportFinished(_transferId, TransferState::failed, reason);
  }
}

QCoro::Task<void> TransferCore::V4Reception::removeStore() {
  // A folder that cannot be removed now is only clutter, not a failed transfer.
  try {
    co_await _core._store._deleteResumeState(_transferId);
  } catch (const std::exception&) {
    logging::passedOver(lcTransfer, "removing a finished transfer's resume folder");
  }
  _core._cancelResumeFailure(_transferId);
}

QCoro::Task<void> TransferCore::V4Reception::onCancelledHere() {
  _connection->close();
  // The cancel recorded the transfer's end already.
  co_await removeStore();
}

QCoro::Task<void> TransferCore::V4Reception::onEnded() {
  // The sender has its answer.
  co_await removeStore();
  if (_end == End::cancelled) {
    _core.reportFinished(_transferId, TransferState::cancelled, QStringLiteral("Transfer cancelled."));
  } else {
    _core.reportProgress(_transferId, _offerTotal);
    _core.reportFinished(_transferId, TransferState::complete, std::nullopt);
  }
}

QCoro::Task<void> TransferCore::_receiveFilesV4(QList<ManifestEntry> entries, QList<qint64> offsets, QByteArray key,
                                                std::shared_ptr<IncomingTransferSession> session, ResumeState state,
                                                QString transferId) {
  auto keep = shared_from_this();
  V4Reception phase(*this, *session, key, transferId, std::move(entries), offsets, std::move(state));
  phase.reportResumed();
  std::exception_ptr failure;
  bool refused = false;
  try {
    while (phase.running()) {
      Frame frame = co_await phase.nextFrame(_timings);
      co_await phase.onFrame(std::move(frame));
    }
  } catch (const StorageError&) {
    logging::passedOver(lcTransfer, "saving a received transfer");
    failure = std::current_exception();
    refused = true;
  } catch (const std::exception&) {
    logging::passedOver(lcTransfer, "receiving a transfer");
    failure = std::current_exception();
  }
  phase.closePart();
  session->_letGo();
  if (failure && _holdsTransfer(transferId, session->_connection) && _cancelledIds.remove(transferId)) {
    co_await phase.onCancelledHere();
    co_return;
  }
  if (refused) {
    co_await phase.onRefused(_receiveFailureText(failure));
    co_return;
  }
  if (failure) {
    phase.onBroken();
    co_return;
  }
  co_await phase.onEnded();
}

// The legacy loop: the file being received into its temporary file, and the
// bytes of the transfer so far.
class TransferCore::LegacyReception {
 public:
  LegacyReception(TransferCore& core, IncomingTransferSession& session, QByteArray key, QString transferId,
                  qint64 total)
      : _core(core),
        _session(session),
        _connection(session._connection),
        _key(std::move(key)),
        _transferId(std::move(transferId)),
        _progress{0, 0, total} {}

  bool finished() const { return _finished; }
  QCoro::Task<Frame> nextFrame(const TransferTimings& timings);
  QCoro::Task<void> onFrame(Frame frame);
  // Closes the open file and removes its temporary file.
  void discardFile();

 private:
  QCoro::Task<void> onData(QByteArray payload);
  QCoro::Task<void> onFileStart(const Json& message);
  QCoro::Task<void> onFileEnd();
  QCoro::Task<void> onComplete();

  TransferCore& _core;
  IncomingTransferSession& _session;
  std::shared_ptr<FramedConnection> _connection;
  QByteArray _key;
  QString _transferId;
  ProgressMeter _progress;
  std::unique_ptr<QFile> _file;
  std::optional<QString> _temporaryPath;
  QString _name;
  qint64 _declaredSize = 0;
  bool _finished = false;
};

QCoro::Task<Frame> TransferCore::LegacyReception::nextFrame(const TransferTimings& timings) {
  _session._awaitSender(timings.senderSilence);
  Frame frame = co_await nextDataPhaseFrame(_session._frames, timings.dataPhase);
  _session._senderSent();
  co_return frame;
}

QCoro::Task<void> TransferCore::LegacyReception::onFrame(Frame frame) {
  if (frame.type == FrameType::encryptedData) {
    co_await onData(std::move(frame.payload));
    co_return;
  }
  // Other frames, and messages of other types, are passed over.
  if (frame.type != FrameType::encryptedJson) {
    co_return;
  }
  const Json message = co_await _core._decryptJson(_key, std::move(frame.payload));
  const std::string type = typeOf(message);
  if (type == "fileStart") {
    co_await onFileStart(message);
  } else if (type == "fileEnd") {
    co_await onFileEnd();
  } else if (type == "complete") {
    co_await onComplete();
  }
}

QCoro::Task<void> TransferCore::LegacyReception::onData(QByteArray payload) {
  if (!_file) {
    co_return;
  }
  const QByteArray clear = co_await _core.platform().decrypt(_key, std::move(payload));
  if (_file->write(clear) != clear.size()) {
    throw FileSystemError(_file->errorString(), _file->fileName());
  }
  _progress.done += clear.size();
  _core.reportDue(_transferId, _progress);
  co_await _core._sendEncryptedJson(_connection, _key, LegacyDataAck{_progress.done}.toJson());
  co_await _connection->flush();
}

QCoro::Task<void> TransferCore::LegacyReception::onFileStart(const Json& message) {
  const FileStart start = _parseFileStart(message);
  if (_file) {
    // A file that was never ended is not published.
    discardFile();
  }
  _temporaryPath = co_await _core.platform().temporaryReceivePath(start.name);
  _file = std::make_unique<QFile>(*_temporaryPath);
  if (!_file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
    const QString reason = _file->errorString();
    _file.reset();
    throw FileSystemError(reason, *_temporaryPath);
  }
  _name = start.name;
  _declaredSize = start.size;
}

QCoro::Task<void> TransferCore::LegacyReception::onFileEnd() {
  co_await _core._sendKeepAlive(_connection, _key);
  if (!_file) {
    co_return;
  }
  _file->close();
  _file.reset();
  const QString location = co_await _core._publishWithKeepAlive(_connection, _key, _name, *_temporaryPath);
  _temporaryPath.reset();
  ReceivedFile item;
  item.name = _name;
  item.location = location;
  item.size = _declaredSize;
  item.kind = ShareEntryKind::file;
  _core.reportReceivedFile(_transferId, item);
}

QCoro::Task<void> TransferCore::LegacyReception::onComplete() {
  _session._letGo();
  co_await _core._sendEncryptedJson(_connection, _key, bareMessage(BareMessage::completeAck));
  co_await _connection->flush();
  // A file that was never ended is not published; its temporary file goes.
  discardFile();
  _core.reportFinished(_transferId, TransferState::complete, std::nullopt);
  _finished = true;
}

void TransferCore::LegacyReception::discardFile() {
  _file.reset();
  if (_temporaryPath) {
    removeQuietly(*_temporaryPath);
  }
}

QCoro::Task<void> TransferCore::_receiveFiles(std::shared_ptr<IncomingTransferSession> session, QByteArray key,
                                              QString transferId) {
  auto keep = shared_from_this();
  const std::shared_ptr<FramedConnection> connection = session->_connection;
  LegacyReception reception(*this, *session, key, transferId, session->details().totalBytes);
  std::exception_ptr failure;
  try {
    while (!reception.finished()) {
      Frame frame = co_await reception.nextFrame(_timings);
      co_await reception.onFrame(std::move(frame));
    }
  } catch (const std::exception&) {
    logging::passedOver(lcTransfer, "receiving a legacy transfer");
    failure = std::current_exception();
  }
  session->_letGo();
  if (!failure) {
    co_return;
  }
  reception.discardFile();
  connection->close();
  reportFinished(transferId, TransferState::failed, _receiveFailureText(failure));
}

}  // namespace transfer_detail
