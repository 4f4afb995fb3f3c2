// The sending side: choosing the session, the legacy sender and the V4 sender
// with its attempts.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QScopeGuard>
#include <QTcpSocket>
#include <qcoro/qcorotimer.h>

#include "services/sha256/sha256.h"
#include "services/transfer/file_descriptor.h"
#include "services/transfer/transfer_core.h"
#include "services/transfer/transfer_messages.h"
#include "shared/errors.h"
#include "shared/job_thread.h"
#include "shared/logging.h"

namespace transfer_detail {

using namespace transfer_protocol;

namespace {

[[noreturn]] void fail(const char* text) { throw FormatError(QString::fromLatin1(text)); }

bool isPlainTopLevelFile(const ShareFile& entry) {
  return entry.kind == ShareEntryKind::file && (!entry.relativePath || *entry.relativePath == entry.name);
}

QString entryPath(const ShareFile& entry) { return _safeRelativePath(entry.relativePath.value_or(entry.name)); }

// A file to send, open for reading; invalid when it cannot be opened.
FileDescriptor openSource(const QString& path) {
  int descriptor;
  do {
    descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  return FileDescriptor(descriptor);
}

// Reads up to `size` bytes from where the file stands: all of them but at its
// end, or -1 when a read fails.
qint64 readFull(int descriptor, char* data, qint64 size) {
  qint64 got = 0;
  while (got < size) {
    const ssize_t read = ::read(descriptor, data + got, static_cast<std::size_t>(size - got));
    if (read < 0 && errno == EINTR) {
      continue;
    }
    if (read < 0) {
      return -1;
    }
    if (read == 0) {
      break;
    }
    got += read;
  }
  return got;
}

// The first "<stem> (n)<extension>" of the path's last segment, n from 2 on,
// that `taken` does not hold. The extension runs from the segment's last "."
// on, unless that is its first character.
QString firstFreeVariant(const QString& path, const std::function<bool(const QString&)>& taken) {
  const qsizetype segment = path.lastIndexOf(QLatin1Char('/')) + 1;
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  const qsizetype split = dot > segment ? dot : path.size();
  for (int n = 2;; ++n) {
    QString candidate = path.left(split) + QStringLiteral(" (%1)").arg(n) + path.mid(split);
    if (!taken(candidate)) {
      return candidate;
    }
  }
}

// Names on this system may hold ":" and control characters, which no path of
// the protocol may: each becomes "_" in the entry's name and path. A path
// that then names what another entry's path names (a file, or a folder on
// its way) gets the first free variant at the level where they meet, and
// the entries below a folder so renamed follow it. Entries with nothing to
// map keep their paths, and the same entries always give the same paths.
QList<ShareFile> withSendableNames(QList<ShareFile> entries) {
  const auto refused = [](const QString& text) {
    return std::any_of(text.begin(), text.end(), isRefusedPathCharacter);
  };
  const auto mapped = [](QString text) {
    std::replace_if(text.begin(), text.end(), isRefusedPathCharacter, QLatin1Char('_'));
    return text;
  };
  const auto pathOf = [](const ShareFile& entry) {
    return entry.relativePath.value_or(entry.name).replace(QLatin1Char('\\'), QLatin1Char('/'));
  };
  // Each path and folder sent, with the path it stands for.
  QHash<QString, QString> owners;
  for (const ShareFile& entry : entries) {
    const QString path = pathOf(entry);
    if (refused(path)) {
      continue;
    }
    for (qsizetype end = 0; end >= 0;) {
      end = path.indexOf(QLatin1Char('/'), end + 1);
      const QString prefix = end < 0 ? path : path.left(end);
      owners.insert(prefix, prefix);
    }
  }
  QHash<QString, QString> sentAs;  // a path or folder as given -> as sent
  for (ShareFile& entry : entries) {
    const QString path = pathOf(entry);
    if (!refused(path) && !refused(entry.name)) {
      continue;
    }
    QString given;
    QString sent;
    bool lastRenamed = false;
    for (const QString& segment : path.split(QLatin1Char('/'))) {
      given = given.isNull() ? segment : given + QLatin1Char('/') + segment;
      lastRenamed = false;
      if (const auto known = sentAs.constFind(given); known != sentAs.constEnd()) {
        sent = *known;
        continue;
      }
      QString candidate = (sent.isNull() ? QString() : sent + QLatin1Char('/')) + mapped(segment);
      if (const auto owner = owners.constFind(candidate); owner != owners.constEnd() && *owner != given) {
        candidate = firstFreeVariant(candidate, [&owners](const QString& c) { return owners.contains(c); });
        lastRenamed = true;
      }
      owners.insert(candidate, given);
      sentAs.insert(given, candidate);
      sent = candidate;
    }
    entry.name = lastRenamed ? sent.mid(sent.lastIndexOf(QLatin1Char('/')) + 1) : mapped(entry.name);
    entry.relativePath = sent;
  }
  return entries;
}

// Every text is "Clipboard text", and the recipient refuses a manifest that
// names one path twice: a text whose path is taken gets the first free
// "<path> (n)" from 2 on. The same entries give the same paths in every
// attempt and resume. The paths must have passed the pre-checks.
QList<ShareFile> withDistinctTextPaths(QList<ShareFile> entries) {
  QSet<QString> taken;
  for (const ShareFile& entry : entries) {
    if (!entry.isText()) {
      taken.insert(entryPath(entry));
    }
  }
  for (ShareFile& entry : entries) {
    if (!entry.isText()) {
      continue;
    }
    const QString path = entryPath(entry);
    const QString free =
        taken.contains(path) ? firstFreeVariant(path, [&taken](const QString& c) { return taken.contains(c); }) : path;
    if (free != path) {
      entry.relativePath = free;
    }
    taken.insert(free);
  }
  return entries;
}

// Closes the session's connection however the attempt ends, and forgets it
// when it is still the active one.
class ConnectionScope {
 public:
  ConnectionScope(std::shared_ptr<FramedConnection> connection,
                  std::function<void(const std::shared_ptr<FramedConnection>&)> forget)
      : _connection(std::move(connection)), _forget(std::move(forget)) {}
  ~ConnectionScope() {
    _connection->close();
    _forget(_connection);
  }
  ConnectionScope(const ConnectionScope&) = delete;
  ConnectionScope& operator=(const ConnectionScope&) = delete;

 private:
  std::shared_ptr<FramedConnection> _connection;
  std::function<void(const std::shared_ptr<FramedConnection>&)> _forget;
};

// Whatever reply the sender waits for, the recipient's cancel, or its word
// that it could not save, ends the attempt.
void endIfRecipientStopped(const Json& reply) {
  if (isBareMessage(reply, BareMessage::cancel)) {
    throw CancelledByPeerError();
  }
  if (isBareMessage(reply, BareMessage::saveFailed)) {
    throw RefusedByPeerError();
  }
}

const char* const kInvalidOffset = "The recipient returned an invalid resume offset.";

// Where each entry of an attempt starts, after the recipient's grant.
struct EntryPlan {
  QStringList paths;      // normalised, in entry order
  QList<qint64> offsets;  // 0 for folders and completed entries
  qint64 resumed = 0;     // bytes the recipient holds already
};

EntryPlan planEntries(const QList<ShareFile>& entries, const AcceptGrant& grant) {
  EntryPlan plan;
  for (const ShareFile& entry : entries) {
    const QString path = entryPath(entry);
    plan.paths.append(path);
    qint64 offset = 0;
    if (entry.kind != ShareEntryKind::directory && !grant.completed.contains(path)) {
      const auto granted = grant.offsets.constFind(path);
      if (granted != grant.offsets.constEnd()) {
        if (!granted->has_value()) {
          fail(kInvalidOffset);
        }
        offset = **granted;
      }
      if (offset < 0 || offset > entry.size) {
        fail(kInvalidOffset);
      }
    }
    plan.offsets.append(offset);
    if (entry.kind != ShareEntryKind::directory) {
      plan.resumed += grant.completed.contains(path) ? entry.size : offset;
    }
  }
  return plan;
}

}  // namespace

// The entries of one V4 attempt after the grant, and the progress of the
// whole transfer (resumed bytes included).
class TransferCore::OutgoingV4 {
 public:
  OutgoingV4(TransferCore& core, std::shared_ptr<FramedConnection> connection, FrameStream frames, QByteArray key,
             QString transferId, qint64 resumed)
      : _core(core),
        _connection(std::move(connection)),
        _frames(std::move(frames)),
        _key(std::move(key)),
        _transferId(std::move(transferId)),
        _progress{resumed, resumed, std::nullopt} {}

  // One entry from `offset`: its start, its data, its end and the recipient's verification.
  QCoro::Task<void> sendEntry(const ShareFile& entry, const QString& path, qint64 offset);

 private:
  // The rest of a text entry, in one data frame.
  QCoro::Task<void> sendText(const QByteArray& rest, const QString& path);
  // Checks one block's acknowledgement and counts the block; the caller reports.
  void onDataAck(const Json& reply, qint64 length, const QString& path);

  TransferCore& _core;
  std::shared_ptr<FramedConnection> _connection;
  FrameStream _frames;
  QByteArray _key;
  QString _transferId;
  ProgressMeter _progress;
  std::optional<JobThread> _reader;  // from the first file on
};

QCoro::Task<void> TransferCore::OutgoingV4::sendEntry(const ShareFile& entry, const QString& path, qint64 offset) {
  // 1. The start, at the granted offset; a file's goes out with its first block.
  const EntryStart start{ManifestEntry{path, entry.name, entry.size, entry.kind}, offset};
  std::optional<QCoro::Task<QByteArray>> sealedStart;
  if (entry.kind == ShareEntryKind::file) {
    sealedStart = _core.platform().encrypt(_key, encodeMessage(start.toJson()));
  } else {
    co_await _core._sendEncryptedJson(_connection, _key, start.toJson());
    co_await _connection->flush();
  }

  // 2. The data from the offset, each frame acknowledged; the digest is of the whole entry.
  QString digest;
  if (entry.kind == ShareEntryKind::text) {
    const QByteArray utf8 = entry.text.value_or(QString()).toUtf8();
    co_await sendText(utf8.mid(offset), path);
    digest = sha256::sha256Bytes(utf8);
  } else if (entry.kind == ShareEntryKind::file) {
    const auto onAck = [this, &path](const Json& reply, qint64 length) { onDataAck(reply, length, path); };
    if (!_reader) {
      _reader.emplace("block reader");
    }
    // The file is read again from its start for the digest: in place through
    // the same descriptor when it is small, else on the thread pool while its
    // data goes out.
    std::optional<QString> smallDigest;
    std::optional<QCoro::Task<QString>> fileHash;
    const auto hash = [&smallDigest, &fileHash, &entry](int descriptor) {
      smallDigest = sha256::smallFileDigest(descriptor, entry.size);
      if (!smallDigest) {
        fileHash = sha256::sha256File(entry.path);
      }
    };
    co_await _core._sendFileBlocks(_connection, _key, entry.path, offset, std::move(*sealedStart), hash, _transferId,
                                   _progress, onAck, *_reader);
    if (smallDigest) {
      digest = *smallDigest;
    } else {
      digest = co_await std::move(*fileHash);
    }
  } else {
    digest = sha256::sha256Bytes(QByteArrayView());
  }

  // 3. The end, verified by the recipient.
  const Json verified = co_await _core._sendAndAwaitReply(_connection, _key, _frames, EntryEnd{path, digest}.toJson());
  endIfRecipientStopped(verified);
  if (_parseEntryAck(verified).path != path) {
    fail(kUnverifiedEntryText);
  }
  if (entry.kind != ShareEntryKind::directory) {
    _core.reportProgress(_transferId, _progress.done);
  }
}

QCoro::Task<void> TransferCore::OutgoingV4::sendText(const QByteArray& rest, const QString& path) {
  const QByteArray sealed = co_await _core.platform().encrypt(_key, rest);
  _connection->send(FrameType::encryptedData, sealed);
  co_await _connection->flush();
  const Json reply = co_await _core._nextTransferResponse(_frames, _key);
  onDataAck(reply, rest.size(), path);
  _core.reportDue(_transferId, _progress);
}

void TransferCore::OutgoingV4::onDataAck(const Json& reply, qint64 length, const QString& path) {
  endIfRecipientStopped(reply);
  _progress.done += length;
  const DataAck ack = _parseDataAck(reply);
  if (ack.transferred != _progress.done || ack.path != path) {
    fail(kInvalidProgressText);
  }
}

QCoro::Task<void> TransferCore::sendFiles(QList<ShareFile> entries, NearbyPeer peer, TransferPurpose purpose,
                                          std::optional<QString> resumeToken, QString transferId) {
  auto keep = shared_from_this();
  if (peer.transferVersion >= kFirstV4SenderVersion) {
    co_await _sendV4(std::move(entries), std::move(peer), purpose, std::move(resumeToken), transferId);
    co_return;
  }
  if (purpose != TransferPurpose::standard) {
    reportFinished(transferId, TransferState::failed,
                   QStringLiteral("Update Kestrovane on the other device to send automatic screenshots."));
    co_return;
  }
  for (const ShareFile& entry : entries) {
    if (!isPlainTopLevelFile(entry)) {
      reportFinished(transferId, TransferState::failed,
                     QStringLiteral("Update Kestrovane on the other device to send folders or clipboard text."));
      co_return;
    }
  }
  co_await _sendLegacy(std::move(entries), std::move(peer), transferId);
}

QCoro::Task<std::shared_ptr<FramedConnection>> TransferCore::_connect(NearbyPeer peer) {
  if (peer.port < 1 || peer.port > 65535) {
    throw ConnectionError(QStringLiteral("The recipient's port is invalid."));
  }
  auto socket = std::make_unique<QTcpSocket>();
  Completion<bool> connected;
  QObject::connect(socket.get(), &QAbstractSocket::connected, socket.get(), [connected]() mutable {
    connected.complete(true);
  });
  QObject::connect(socket.get(), &QAbstractSocket::errorOccurred, socket.get(), [connected]() mutable {
    connected.complete(false);
  });
  socket->connectToHost(peer.address, static_cast<quint16>(peer.port));
  const std::optional<bool> outcome = co_await connected.wait();
  if (!outcome.value_or(false) || socket->state() != QAbstractSocket::ConnectedState) {
    throw ConnectionError(socket->errorString());
  }
  socket->disconnect();
  co_return std::make_shared<FramedConnection>(socket.release());
}

QCoro::Task<QByteArray> TransferCore::_openSession(std::shared_ptr<FramedConnection> connection, FrameStream frames,
                                                   qint64 version, QString transferId, std::optional<QString> token,
                                                   QByteArray recipientKey) {
  Offer offer;
  offer.version = version;
  offer.transferId = transferId;
  offer.senderId = _options.deviceId;
  offer.senderName = _options.deviceName;
  offer.publicKey = _options.publicKey;
  offer.resumeToken = std::move(token);
  connection->sendJson(encodeMessage(offer.toJson()));
  co_await connection->flush();

  const Json answer = co_await _nextJson(frames, _timings.offerReady);
  const OfferReady ready = _parseOfferReady(answer);
  // A legacy answer carries no version to compare.
  if (isAdvancedTransferProtocolVersion(version) && ready.version != version) {
    fail(kInvalidResponseText);
  }
  // The key the device was discovered with is its identity; nothing is
  // agreed with anyone else.
  if (!recipientKey.isEmpty() && ready.publicKey != recipientKey) {
    throw UnexpectedRecipientError();
  }
  QByteArray key = co_await platform().deriveSharedKey(ready.publicKey);
  _active.key = key;
  if (!_abandoned && _options.onVerificationCode) {
    _options.onVerificationCode(transferId, _verificationCode(key));
  }
  co_return key;
}

QCoro::Task<Json> TransferCore::_sendManifest(std::shared_ptr<FramedConnection> connection, FrameStream frames,
                                              QByteArray key, Json manifest) {
  co_await _sendEncryptedJson(connection, key, std::move(manifest));
  co_await connection->flush();
  // An offer nobody answered in the whole decision window was not accepted:
  // offering it again would only ask the recipient once more.
  std::optional<Json> answer;
  try {
    answer = co_await _nextEncryptedJson(frames, key, _timings.accept);
  } catch (const TimeoutError&) {
    throw DeclinedError();
  }
  if (!isBareMessage(*answer, BareMessage::accept)) {
    throw DeclinedError();
  }
  co_return std::move(*answer);
}

QCoro::Task<Json> TransferCore::_sendAndAwaitReply(std::shared_ptr<FramedConnection> connection, QByteArray key,
                                                   FrameStream frames, Json message) {
  co_await _sendEncryptedJson(connection, key, std::move(message));
  co_await connection->flush();
  Json reply = co_await _nextTransferResponse(frames, key);
  co_return reply;
}

QCoro::Task<void> TransferCore::_sendFileBlocks(std::shared_ptr<FramedConnection> connection, QByteArray key,
                                                QString path, qint64 offset, QCoro::Task<QByteArray> sealedStart,
                                                std::function<void(int descriptor)> opened, QString transferId,
                                                ProgressMeter& progress,
                                                std::function<void(const Json& reply, qint64 length)> onAck,
                                                JobThread& reader) {
  const FileDescriptor file = openSource(path);
  const bool readable = file.valid() && (offset == 0 || ::lseek(file.get(), offset, SEEK_SET) == offset);
  // The block read ahead, and its length or -1; both the reader's until settled,
  // which happens before the file closes, however this ends. A block shorter
  // than a whole one was the file's last: nothing is read after it.
  QByteArray ahead;
  qint64 aheadLength = 0;
  bool atEnd = false;
  const auto settleAtExit = qScopeGuard([&reader] { reader.settle(); });
  const auto readAhead = [&] {
    if (atEnd) {
      aheadLength = 0;
      return;
    }
    ahead = QByteArray(kDataBlockSize, Qt::Uninitialized);
    reader.start([descriptor = file.get(), data = ahead.data(), &aheadLength] {
      aheadLength = readFull(descriptor, data, kDataBlockSize);
    });
  };
  const auto takeAhead = [&] {
    reader.settle();
    if (aheadLength < 0) {
      throw FileSystemError(QStringLiteral("The selected file could not be read."), path);
    }
    atEnd = aheadLength < kDataBlockSize;
    ahead.resize(aheadLength);
    return std::exchange(ahead, QByteArray());
  };
  // The first block is wanted at once: read here, not handed over.
  QByteArray block;
  std::optional<QCoro::Task<QByteArray>> sealed;
  bool folder = false;
  if (readable) {
    if (opened) {
      opened(file.get());
    }
    ahead = QByteArray(kDataBlockSize, Qt::Uninitialized);
    aheadLength = readFull(file.get(), ahead.data(), kDataBlockSize);
    // A folder opens like a file and fails at its first read.
    folder = aheadLength < 0 && errno == EISDIR;
    if (aheadLength > 0) {
      block = takeAhead();
      sealed = platform().encrypt(key, block);
      readAhead();
    }
  }
  // The entry's start goes out with its first block, in one write the
  // receiver reads at once; alone when there is no block.
  std::optional<QByteArray> start = co_await std::move(sealedStart);
  if (!sealed) {
    connection->send(FrameType::encryptedJson, *start);
    co_await connection->flush();
    if (!readable || folder) {
      throw UnavailableFileError(path);
    }
    takeAhead();
    co_return;
  }
  const FrameStream frames = connection->frames();
  for (;;) {
    const QByteArray payload = co_await std::move(*sealed);
    const qint64 length = block.size();
    if (start) {
      connection->sendTogether({{FrameType::encryptedJson, *start}, {FrameType::encryptedData, payload}});
      start.reset();
    } else {
      connection->send(FrameType::encryptedData, payload);
    }
    reportDue(transferId, progress);
    co_await connection->flush();
    // Stop-and-wait on the wire; the next block is sealed, and the one after
    // it read, while the recipient handles this one.
    QByteArray next = takeAhead();
    if (!next.isEmpty()) {
      sealed = platform().encrypt(key, next);
      readAhead();
    }
    const Json reply = co_await _nextTransferResponse(frames, key);
    onAck(reply, length);
    if (next.isEmpty()) {
      reportDue(transferId, progress);
      co_return;
    }
    block = std::move(next);
  }
}

QCoro::Task<void> TransferCore::_sendLegacy(QList<ShareFile> entries, NearbyPeer peer, QString transferId) {
  auto keep = shared_from_this();
  std::shared_ptr<FramedConnection> connection;
  std::exception_ptr failure;
  bool declined = false;
  try {
    connection = co_await _connect(peer);
    _setActive(connection, kLegacyVersion, transferId);
    co_await _sendLegacySession(connection, std::move(entries), peer.publicKey, transferId);
  } catch (const DeclinedError&) {
    declined = true;
  } catch (...) {
    logging::passedOver(lcTransfer, "sending a legacy transfer");
    failure = std::current_exception();
  }
  if (connection) {
    connection->close();
    _forgetActiveConnection(connection);
  }
  _clearActiveProtocolState(transferId);
  if (declined) {
    reportFinished(transferId, TransferState::cancelled, QStringLiteral("The recipient declined."));
  } else if (failure) {
    reportFinished(transferId, TransferState::failed, _friendlyError(failure));
  } else {
    reportFinished(transferId, TransferState::complete, std::nullopt);
  }
}

QCoro::Task<void> TransferCore::_sendLegacySession(std::shared_ptr<FramedConnection> connection,
                                                   QList<ShareFile> entries, QByteArray recipientKey,
                                                   QString transferId) {
  const FrameStream frames = connection->frames();
  // 1. The offer, answered with the recipient's key.
  const QByteArray key =
      co_await _openSession(connection, frames, kLegacyVersion, transferId, std::nullopt, std::move(recipientKey));
  // 2. The manifest, answered with the decision.
  co_await _sendManifest(connection, frames, key, legacyManifestMessage(entries));

  // 3. Each file: its start, its blocks each acknowledged, its end.
  qint64 total = 0;
  for (const ShareFile& entry : entries) {
    total += entry.size;
  }
  ProgressMeter progress{0, 0, total};
  const auto onAck = [&](const Json& reply, qint64 length) {
    if (_parseLegacyDataAck(reply).transferred != progress.done + length) {
      fail(kInvalidProgressText);
    }
    progress.done += length;
  };
  JobThread reader("block reader");
  for (const ShareFile& entry : entries) {
    QCoro::Task<QByteArray> start = platform().encrypt(key, encodeMessage(FileStart{entry.name, entry.size}.toJson()));
    co_await _sendFileBlocks(connection, key, entry.path, 0, std::move(start), nullptr, transferId, progress, onAck,
                             reader);
    co_await _sendEncryptedJson(connection, key, bareMessage(BareMessage::fileEnd));
  }

  // 4. The end, confirmed.
  const Json confirmation = co_await _sendAndAwaitReply(connection, key, frames, bareMessage(BareMessage::complete));
  _parseCompleteAck(confirmation);
}

void TransferCore::_checkV4Send(const QList<ShareFile>& entries, const NearbyPeer& peer, TransferPurpose purpose) {
  if (entries.isEmpty() || entries.size() > kMaxEntries) {
    throw FormatError(QStringLiteral("The transfer has an invalid entry count."));
  }
  if (purpose == TransferPurpose::automaticScreenshot &&
      !supportsAutomaticScreenshots(peer.transferVersion, peer.capabilities)) {
    throw FormatError(QStringLiteral("The recipient does not support automatic screenshots."));
  }
  for (const ShareFile& entry : entries) {
    entryPath(entry);
  }
  for (const ShareFile& entry : entries) {
    if (entry.kind == ShareEntryKind::file && !QFileInfo::exists(entry.path)) {
      throw UnavailableFileError(entry.path);
    }
  }
}

QCoro::Task<void> TransferCore::_sendV4(QList<ShareFile> entries, NearbyPeer peer, TransferPurpose purpose,
                                        std::optional<QString> resumeToken, QString transferId) {
  auto keep = shared_from_this();
  entries = withSendableNames(std::move(entries));
  _checkV4Send(entries, peer, purpose);
  entries = withDistinctTextPaths(std::move(entries));

  std::optional<QString> token = std::move(resumeToken);
  std::exception_ptr lastError;
  std::optional<AttemptOutcome> outcome;
  for (int attempt = 0; attempt < 3 && !outcome; ++attempt) {
    const AttemptEnd end = co_await _tryV4Attempt(entries, peer, purpose, token, transferId);
    if (end.outcome) {
      outcome = end.outcome;
      break;
    }
    // A service destroyed meanwhile makes no further attempt (and reports nothing).
    if (_abandoned) {
      break;
    }
    lastError = end.error;
    const std::optional<QString> granted =
        _grantedTokens.contains(transferId) ? std::optional<QString>(_grantedTokens.value(transferId)) : std::nullopt;
    // A pause or cancel that broke the attempt, or a cancel that came between
    // attempts, ends the transfer instead of another attempt.
    outcome = _stopRequested(transferId);
    if (outcome) {
      break;
    }
    if (attempt < 2) {
      co_await QCoro::sleepFor(_timings.retryDelays[static_cast<std::size_t>(attempt)]);
      if (_abandoned) {
        break;
      }
      outcome = _stopRequested(transferId);
      if (outcome) {
        break;
      }
    }
    if (granted) {
      token = granted;
    }
  }
  if (!outcome) {
    outcome.emplace(TransferState::failed, _friendlyError(lastError));
  }
  _clearActiveProtocolState(transferId);
  _grantedTokens.remove(transferId);
  reportFinished(transferId, outcome->first, outcome->second);
}

std::optional<TransferCore::AttemptOutcome> TransferCore::_stopRequested(const QString& transferId) {
  if (_pausedIds.remove(transferId)) {
    return AttemptOutcome(TransferState::waiting, QStringLiteral("Transfer paused."));
  }
  if (_cancelledIds.remove(transferId)) {
    return AttemptOutcome(TransferState::cancelled, QStringLiteral("Transfer cancelled."));
  }
  return std::nullopt;
}

QCoro::Task<TransferCore::AttemptEnd> TransferCore::_tryV4Attempt(QList<ShareFile> entries, NearbyPeer peer,
                                                                  TransferPurpose purpose,
                                                                  std::optional<QString> token, QString transferId) {
  AttemptEnd end;
  try {
    co_await _sendV4Attempt(std::move(entries), std::move(peer), purpose, std::move(token), transferId);
    end.outcome.emplace(TransferState::complete, std::nullopt);
  } catch (const DeclinedError&) {
    end.outcome.emplace(TransferState::cancelled, QStringLiteral("The recipient declined."));
  } catch (const CancelledByPeerError&) {
    end.outcome.emplace(TransferState::cancelled, QStringLiteral("Transfer cancelled."));
  } catch (const FinalAnswerError&) {
    logging::passedOver(lcTransfer, "a transfer attempt");
    end.outcome.emplace(TransferState::failed, _friendlyError(std::current_exception()));
  } catch (...) {
    logging::passedOver(lcTransfer, "a transfer attempt");
    end.error = std::current_exception();
  }
  co_return end;
}

QCoro::Task<QString> TransferCore::_sendV4Attempt(QList<ShareFile> entries, NearbyPeer peer, TransferPurpose purpose,
                                                  std::optional<QString> token, QString transferId) {
  auto keep = shared_from_this();
  const qint64 version = std::min<qint64>(peer.transferVersion, kCurrentVersion);
  // Active before the connect, so that a pause or cancel meanwhile is recorded
  // and honoured before anything is offered.
  _active.version = version;
  _active.transferId = transferId;
  // 1. Connect; the connection is closed however the attempt ends.
  const std::shared_ptr<FramedConnection> connection = co_await _connect(peer);
  const ConnectionScope scope(connection,
                              [this](const std::shared_ptr<FramedConnection>& c) { _forgetActiveConnection(c); });
  if (_pausedIds.contains(transferId) || _cancelledIds.contains(transferId)) {
    throw ConnectionError(QStringLiteral("The transfer was stopped while connecting."));
  }
  _setActive(connection, version, transferId);
  const FrameStream frames = connection->frames();

  // 2. The offer, answered with the recipient's key.
  const QByteArray key = co_await _openSession(connection, frames, version, transferId, token, peer.publicKey);

  // 3. The manifest, answered with what the recipient grants.
  const Json answer = co_await _sendManifest(connection, frames, key, manifestMessage(purpose, entries));
  const AcceptGrant grant = _parseAccept(answer);
  _grantedTokens.insert(transferId, grant.resumeToken);
  if (!_abandoned && _options.onResumeToken) {
    _options.onResumeToken(transferId, grant.resumeToken);
  }

  // 4. Each entry the recipient does not hold whole, from its granted offset.
  const EntryPlan plan = planEntries(entries, grant);
  if (plan.resumed > 0) {
    reportProgress(transferId, plan.resumed);
  }
  OutgoingV4 outgoing(*this, connection, frames, key, transferId, plan.resumed);
  for (qsizetype i = 0; i < entries.size(); ++i) {
    if (grant.completed.contains(plan.paths[i])) {
      continue;
    }
    co_await outgoing.sendEntry(entries[i], plan.paths[i], plan.offsets[i]);
  }

  // 5. The end, confirmed.
  const Json confirmation = co_await _sendAndAwaitReply(connection, key, frames, bareMessage(BareMessage::complete));
  endIfRecipientStopped(confirmation);
  _parseCompleteAck(confirmation);
  co_return grant.resumeToken;
}

}  // namespace transfer_detail
