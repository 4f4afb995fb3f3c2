// The sending side: choosing the session, the legacy sender and the V4 sender
// with its attempts.
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <qcoro/qcorotimer.h>

#include "services/sha256/sha256.h"
#include "services/transfer/transfer_core.h"
#include "shared/errors.h"

namespace transfer_detail {

using namespace transfer_protocol;
using json_fields::text;

namespace {

bool textFieldEquals(const Json& message, const char* key, const QString& expected) {
  const auto it = message.find(key);
  return it != message.end() && it->is_string() && it->get_ref<const std::string&>() == expected.toStdString();
}

bool isPlainTopLevelFile(const ShareFile& entry) {
  return entry.kind == ShareEntryKind::file && (!entry.relativePath || *entry.relativePath == entry.name);
}

QString entryPath(const ShareFile& entry) { return _safeRelativePath(entry.relativePath.value_or(entry.name)); }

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

const char* const kInvalidProgress = "The recipient returned invalid transfer progress.";
const char* const kInvalidOffset = "The recipient returned an invalid resume offset.";

}  // namespace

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

Json TransferCore::_offerMessage(qint64 version, const QString& transferId) const {
  Json offer = Json::object();
  offer["type"] = "offer";
  offer["version"] = version;
  offer["transferId"] = text(transferId);
  offer["senderId"] = text(_options.deviceId);
  offer["senderName"] = text(_options.deviceName);
  offer["publicKey"] = text(QString::fromLatin1(_options.publicKey.toBase64()));
  return offer;
}

QCoro::Task<QByteArray> TransferCore::_readOfferReady(FrameStream frames, std::optional<qint64> version,
                                                      QString transferId) {
  const Json ready = co_await _nextJson(frames, _timings.offerReady);
  const QString invalid = QStringLiteral("The recipient returned an invalid response.");
  if (!hasType(ready, "offerReady") || (version && integerField(ready, "version") != version)) {
    throw FormatError(invalid);
  }
  const auto publicKey = ready.find("publicKey");
  if (publicKey == ready.end() || !publicKey->is_string()) {
    throw FormatError(invalid);
  }
  const QByteArray peerKey = _decodeBase64(QString::fromStdString(publicKey->get_ref<const std::string&>()), invalid);
  QByteArray key = co_await platform().deriveSharedKey(peerKey);
  _active.key = key;
  if (!_abandoned && _options.onVerificationCode) {
    _options.onVerificationCode(transferId, _verificationCode(key));
  }
  co_return key;
}

QCoro::Task<void> TransferCore::_sendFileBlocks(std::shared_ptr<FramedConnection> connection, QByteArray key,
                                                QString path, qint64 offset,
                                                std::function<void(const Json& reply, qint64 length)> onAck) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || (offset > 0 && !file.seek(offset))) {
    throw FileSystemError(QStringLiteral("The selected file is unavailable."), path);
  }
  const auto readBlock = [&file, &path] {
    QByteArray block(kDataBlockSize, Qt::Uninitialized);
    const qint64 length = file.read(block.data(), kDataBlockSize);
    if (length < 0) {
      throw FileSystemError(QStringLiteral("The selected file could not be read."), path);
    }
    block.resize(length);
    return block;
  };
  QByteArray block = readBlock();
  if (block.isEmpty()) {
    co_return;
  }
  QCoro::Task<QByteArray> sealed = platform().encrypt(key, block);
  const FrameStream frames = connection->frames();
  for (;;) {
    const QByteArray payload = co_await std::move(sealed);
    const qint64 length = block.size();
    connection->send(FrameType::encryptedData, payload);
    co_await connection->flush();
    // Stop-and-wait on the wire; the next block is read and sealed while
    // the recipient handles this one.
    QByteArray next = readBlock();
    if (!next.isEmpty()) {
      sealed = platform().encrypt(key, next);
    }
    const Json reply = co_await _nextTransferResponse(frames, key);
    onAck(reply, length);
    if (next.isEmpty()) {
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
    connection->sendJson(encodeMessage(_offerMessage(kLegacyVersion, transferId)));
    co_await connection->flush();
    const FrameStream frames = connection->frames();
    const QByteArray key = co_await _readOfferReady(frames, std::nullopt, transferId);

    Json files = Json::array();
    for (const ShareFile& entry : entries) {
      files.push_back(entry.toMetadata());
    }
    co_await _sendEncryptedJson(connection, key, Json{{"type", "manifest"}, {"files", std::move(files)}});
    co_await connection->flush();
    const Json answer = co_await _nextEncryptedJson(frames, key, _timings.accept);
    if (!hasType(answer, "accept")) {
      throw DeclinedError();
    }

    qint64 total = 0;
    for (const ShareFile& entry : entries) {
      total += entry.size;
    }
    qint64 sent = 0;
    qint64 lastReported = 0;
    const auto onAck = [&](const Json& reply, qint64 length) {
      if (!hasType(reply, "dataAck") || integerField(reply, "transferred") != sent + length) {
        throw FormatError(QString::fromLatin1(kInvalidProgress));
      }
      sent += length;
      if (sent == total || sent - lastReported > kProgressThreshold) {
        reportProgress(transferId, sent);
        lastReported = sent;
      }
    };
    for (const ShareFile& entry : entries) {
      co_await _sendEncryptedJson(connection, key,
                                  Json{{"type", "fileStart"}, {"name", text(entry.name)}, {"size", entry.size}});
      co_await _sendFileBlocks(connection, key, entry.path, 0, onAck);
      co_await _sendEncryptedJson(connection, key, Json{{"type", "fileEnd"}});
    }
    co_await _sendEncryptedJson(connection, key, Json{{"type", "complete"}});
    co_await connection->flush();
    const Json confirmation = co_await _nextTransferResponse(frames, key);
    if (!hasType(confirmation, "completeAck")) {
      throw FormatError(QStringLiteral("The recipient did not confirm the transfer."));
    }
  } catch (const DeclinedError&) {
    declined = true;
  } catch (...) {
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

QCoro::Task<void> TransferCore::_sendV4(QList<ShareFile> entries, NearbyPeer peer, TransferPurpose purpose,
                                        std::optional<QString> resumeToken, QString transferId) {
  auto keep = shared_from_this();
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
      throw FileSystemError(QStringLiteral("The selected file is unavailable."), entry.path);
    }
  }

  std::optional<QString> token = std::move(resumeToken);
  std::exception_ptr lastError;
  std::optional<std::pair<TransferState, std::optional<QString>>> outcome;
  // A pause or cancel that broke an attempt, or a cancel that came between
  // attempts, ends the transfer instead of another attempt.
  const auto stopRequested = [this, &transferId, &outcome] {
    if (_pausedIds.remove(transferId)) {
      outcome.emplace(TransferState::waiting, QStringLiteral("Transfer paused."));
    } else if (_cancelledIds.remove(transferId)) {
      outcome.emplace(TransferState::cancelled, QStringLiteral("Transfer cancelled."));
    }
    return outcome.has_value();
  };
  for (int attempt = 0; attempt < 3 && !outcome; ++attempt) {
    std::exception_ptr error;
    try {
      co_await _sendV4Attempt(entries, peer, purpose, token, transferId);
      outcome.emplace(TransferState::complete, std::nullopt);
    } catch (const DeclinedError&) {
      outcome.emplace(TransferState::cancelled, QStringLiteral("The recipient declined."));
    } catch (const CancelledByPeerError&) {
      outcome.emplace(TransferState::cancelled, QStringLiteral("Transfer cancelled."));
    } catch (...) {
      error = std::current_exception();
    }
    if (outcome) {
      break;
    }
    // A service destroyed meanwhile makes no further attempt (and reports nothing).
    if (_abandoned) {
      break;
    }
    lastError = error;
    const std::optional<QString> granted =
        _grantedTokens.contains(transferId) ? std::optional<QString>(_grantedTokens.value(transferId)) : std::nullopt;
    if (stopRequested()) {
      break;
    }
    if (attempt < 2) {
      co_await QCoro::sleepFor(_timings.retryDelays[static_cast<std::size_t>(attempt)]);
      if (_abandoned) {
        break;
      }
      if (stopRequested()) {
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

QCoro::Task<QString> TransferCore::_sendV4Attempt(QList<ShareFile> entries, NearbyPeer peer, TransferPurpose purpose,
                                                  std::optional<QString> token, QString transferId) {
  auto keep = shared_from_this();
  const std::shared_ptr<FramedConnection> connection = co_await _connect(peer);
  const ConnectionScope scope(connection, [this](const std::shared_ptr<FramedConnection>& c) { _forgetActiveConnection(c); });
  const qint64 version = std::min<qint64>(peer.transferVersion, kCurrentVersion);
  _setActive(connection, version, transferId);

  Json offer = _offerMessage(version, transferId);
  offer["capabilities"] = capabilitiesJson();
  if (token) {
    offer["resumeToken"] = text(*token);
  }
  connection->sendJson(encodeMessage(offer));
  co_await connection->flush();
  const FrameStream frames = connection->frames();
  const QByteArray key = co_await _readOfferReady(frames, version, transferId);

  Json metadata = Json::array();
  for (const ShareFile& entry : entries) {
    metadata.push_back(entry.toMetadata());
  }
  Json manifest = Json::object();
  manifest["type"] = "manifest";
  manifest["purpose"] = json_fields::enumValue(purpose);
  manifest["entries"] = std::move(metadata);
  co_await _sendEncryptedJson(connection, key, std::move(manifest));
  co_await connection->flush();

  const Json answer = co_await _nextEncryptedJson(frames, key, _timings.accept);
  if (!hasType(answer, "accept")) {
    throw DeclinedError();
  }
  const AcceptGrant grant = _parseAccept(answer);
  _grantedTokens.insert(transferId, grant.resumeToken);
  if (!_abandoned && _options.onResumeToken) {
    _options.onResumeToken(transferId, grant.resumeToken);
  }

  QStringList paths;
  QList<qint64> offsets;
  qint64 resumed = 0;
  for (const ShareFile& entry : entries) {
    const QString path = entryPath(entry);
    paths.append(path);
    qint64 offset = 0;
    if (entry.kind != ShareEntryKind::directory && !grant.completed.contains(path)) {
      const auto granted = grant.offsets.constFind(path);
      if (granted != grant.offsets.constEnd()) {
        if (!granted->has_value()) {
          throw FormatError(QString::fromLatin1(kInvalidOffset));
        }
        offset = **granted;
      }
      if (offset < 0 || offset > entry.size) {
        throw FormatError(QString::fromLatin1(kInvalidOffset));
      }
    }
    offsets.append(offset);
    if (entry.kind != ShareEntryKind::directory) {
      resumed += grant.completed.contains(path) ? entry.size : offset;
    }
  }
  if (resumed > 0) {
    reportProgress(transferId, resumed);
  }
  qint64 sent = resumed;
  qint64 lastReported = resumed;

  for (qsizetype i = 0; i < entries.size(); ++i) {
    const ShareFile& entry = entries[i];
    const QString& path = paths[i];
    if (grant.completed.contains(path)) {
      continue;
    }
    const qint64 offset = offsets[i];
    // The file's digest is read on the thread pool while its data goes out.
    std::optional<QCoro::Task<QString>> fileHash;
    if (entry.kind == ShareEntryKind::file) {
      fileHash = sha256::sha256File(entry.path);
    }
    Json start = Json::object();
    start["type"] = "entryStart";
    start["path"] = text(path);
    start["name"] = text(entry.name);
    start["kind"] = json_fields::enumValue(entry.kind);
    start["size"] = entry.size;
    start["offset"] = offset;
    co_await _sendEncryptedJson(connection, key, std::move(start));
    co_await connection->flush();

    const auto onAck = [&](const Json& reply, qint64 length) {
      if (hasType(reply, "cancel")) {
        throw CancelledByPeerError();
      }
      sent += length;
      if (!hasType(reply, "dataAck") || integerField(reply, "transferred") != sent ||
          !textFieldEquals(reply, "path", path)) {
        throw FormatError(QString::fromLatin1(kInvalidProgress));
      }
      if (sent - lastReported > kProgressThreshold) {
        reportProgress(transferId, sent);
        lastReported = sent;
      }
    };
    QString digest;
    if (entry.kind == ShareEntryKind::text) {
      const QByteArray utf8 = entry.text.value_or(QString()).toUtf8();
      const QByteArray rest = utf8.mid(offset);
      const QByteArray sealed = co_await platform().encrypt(key, rest);
      connection->send(FrameType::encryptedData, sealed);
      co_await connection->flush();
      const Json reply = co_await _nextTransferResponse(frames, key);
      onAck(reply, rest.size());
      digest = sha256::sha256Bytes(utf8);
    } else if (entry.kind == ShareEntryKind::file) {
      co_await _sendFileBlocks(connection, key, entry.path, offset, onAck);
      digest = co_await std::move(*fileHash);
    } else {
      digest = sha256::sha256Bytes(QByteArrayView());
    }

    co_await _sendEncryptedJson(connection, key, Json{{"type", "entryEnd"}, {"path", text(path)}, {"sha256", text(digest)}});
    co_await connection->flush();
    const Json verified = co_await _nextTransferResponse(frames, key);
    if (hasType(verified, "cancel")) {
      throw CancelledByPeerError();
    }
    if (!hasType(verified, "entryAck") || !textFieldEquals(verified, "path", path)) {
      throw FormatError(QStringLiteral("The recipient did not verify an entry."));
    }
    if (entry.kind != ShareEntryKind::directory) {
      reportProgress(transferId, sent);
    }
  }

  co_await _sendEncryptedJson(connection, key, Json{{"type", "complete"}});
  co_await connection->flush();
  const Json confirmation = co_await _nextTransferResponse(frames, key);
  if (hasType(confirmation, "cancel")) {
    throw CancelledByPeerError();
  }
  if (!hasType(confirmation, "completeAck")) {
    throw FormatError(QStringLiteral("The recipient did not confirm the transfer."));
  }
  co_return grant.resumeToken;
}

}  // namespace transfer_detail
