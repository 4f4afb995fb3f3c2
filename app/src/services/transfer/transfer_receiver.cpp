// The receiving side: the handshake and approval of each accepted
// connection, then the data phases that write, verify and publish entries.
#include <variant>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QUrl>

#include "services/sha256/sha256.h"
#include "services/transfer/transfer_core.h"
#include "shared/errors.h"

namespace transfer_detail {

using namespace transfer_protocol;
using json_fields::text;

namespace {

qint64 requiredInteger(const Json& message, const char* key, const char* error) {
  const std::optional<qint64> value = integerField(message, key);
  if (!value) {
    throw FormatError(QString::fromLatin1(error));
  }
  return *value;
}

void removeQuietly(const QString& path) { QFile::remove(path); }

Json keepAliveMessage() { return Json{{"type", "keepAlive"}, {"stage", "saving"}}; }

}  // namespace

void TransferCore::_endBrokenAcceptance(const std::shared_ptr<FramedConnection>& connection,
                                        const QString& transferId) {
  // The controller recorded the accepted transfer and waits for its one end.
  connection->close();
  reportFinished(transferId, TransferState::failed, QStringLiteral("The transfer could not be completed."));
}

void TransferCore::_acceptPending() {
  while (_server && _server->hasPendingConnections()) {
    QTcpSocket* socket = _server->nextPendingConnection();
    if (_abandoned) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    _handleIncomingSocket(socket);
  }
}

QCoro::Task<void> TransferCore::_handleIncomingSocket(QTcpSocket* socket) {
  auto keep = shared_from_this();
  const auto connection = std::make_shared<FramedConnection>(socket);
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
  }
  // Whatever ended the session, its last message (if any) was flushed.
  connection->close();
  // The state belongs to whichever session holds the active connection: a
  // connection that never named a transfer, or an older session of the same
  // transfer that a resume replaced, leaves it alone.
  const bool ownsState = !_active.connection || _active.connection == connection;
  _forgetActiveConnection(connection);
  if (namedId && ownsState) {
    _clearActiveProtocolState(namedId);
  }
}

QCoro::Task<bool> TransferCore::_awaitDecision(std::shared_ptr<IncomingTransferSession> session) {
  if (!_abandoned && _options.onIncomingOffer) {
    _options.onIncomingOffer(session);
  }
  co_await session->_decision.wait(_timings.decision);
  // Unanswered in time counts as a decline; a late answer changes nothing.
  session->decline();
  co_return session->_decision.value().value_or(false);
}

QCoro::Task<void> TransferCore::_handleIncomingLegacy(std::shared_ptr<FramedConnection> connection,
                                                      FrameStream frames, Offer offer, Json message) {
  auto keep = shared_from_this();
  const QByteArray key = co_await platform().deriveSharedKey(offer.publicKey);
  connection->sendJson(encodeMessage(
      Json{{"type", "offerReady"}, {"publicKey", text(QString::fromLatin1(_options.publicKey.toBase64()))}}));
  co_await connection->flush();

  const Json manifest = co_await _nextEncryptedJson(frames, key, _timings.manifest);
  const QList<LegacyManifestFile> files = _parseLegacyManifest(manifest);
  IncomingOfferDetails details;
  details.senderId = offer.senderId;
  details.senderName = offer.senderName;
  details.senderPublicKey = offer.publicKey;
  for (const LegacyManifestFile& file : files) {
    details.files.append(file.name);
    details.totalBytes += file.size;
    details.entries.append(IncomingEntryPreview{file.name, file.name, file.size, ShareEntryKind::file});
  }
  details.verificationCode = _verificationCode(key);
  Json copy = std::move(message);
  copy["files"] = manifest["files"];
  auto session = std::shared_ptr<IncomingTransferSession>(
      new IncomingTransferSession(std::move(details), connection, frames, std::move(copy)));

  const bool accepted = co_await _awaitDecision(session);
  if (!accepted) {
    co_await _sendEncryptedJson(connection, key, Json{{"type", "decline"}});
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
    co_await _sendEncryptedJson(connection, key, Json{{"type", "accept"}});
    co_await connection->flush();
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (failure) {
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
  std::exception_ptr failure;
  try {
    const QByteArray key = co_await platform().deriveSharedKey(offer.publicKey);
    Json ready = Json::object();
    ready["type"] = "offerReady";
    ready["version"] = offer.version;
    ready["publicKey"] = text(QString::fromLatin1(_options.publicKey.toBase64()));
    ready["capabilities"] = capabilitiesJson();
    connection->sendJson(encodeMessage(ready));
    co_await connection->flush();

    const Json manifest = co_await _nextEncryptedJson(frames, key, _timings.manifest);
    const QList<ManifestEntry> entries = _parseManifest(manifest);
    const TransferPurpose purpose = _parseTransferPurpose(manifest);
    const QString fingerprint = ResumeStore::_manifestFingerprint(entries, purpose);

    const std::optional<ResumeState> saved = co_await _store._loadResumeState(transferId);
    const bool isResume = saved && offer.resumeToken && *offer.resumeToken == saved->token &&
                          saved->senderId == offer.senderId && saved->manifestFingerprint == fingerprint;
    const ResumeState state =
        isResume ? *saved : ResumeState{ResumeStore::_randomToken(), offer.senderId, fingerprint, {}};

    IncomingOfferDetails details;
    details.senderId = offer.senderId;
    details.senderName = offer.senderName;
    details.senderPublicKey = offer.publicKey;
    details.verificationCode = _verificationCode(key);
    details.purpose = purpose;
    details.isResume = isResume;
    Json entryList = Json::array();
    for (const ManifestEntry& entry : entries) {
      details.files.append(entry.path);
      details.totalBytes += entry.size;
      details.containsText = details.containsText || entry.kind == ShareEntryKind::text;
      details.entries.append(IncomingEntryPreview{entry.name, entry.path, entry.size, entry.kind});
      entryList.push_back(entry.toJson());
    }
    Json copy = std::move(message);
    copy["entries"] = std::move(entryList);
    copy["resumeToken"] = text(state.token);
    auto session = std::shared_ptr<IncomingTransferSession>(
        new IncomingTransferSession(std::move(details), connection, frames, std::move(copy)));

    accepted = co_await _awaitDecision(session);
    if (!accepted) {
      co_await _sendEncryptedJson(connection, key, Json{{"type", "decline"}});
      co_await connection->flush();
      if (!isResume) {
        co_await _store._deleteResumeState(transferId);
      }
    } else {
      QList<qint64> offsets;
      std::exception_ptr setupFailure;
      try {
        // A fresh offer never continues from bytes another offer left behind.
        if (!isResume) {
          co_await _store._deleteResumeState(transferId);
        }
        co_await _store._saveResumeState(transferId, state);
        offsets = _store.grantedOffsets(transferId, entries, state);
        _setActive(connection, offer.version, transferId);
        _active.key = key;
        Json offsetMap = Json::object();
        for (qsizetype i = 0; i < entries.size(); ++i) {
          offsetMap[entries[i].path.toStdString()] = offsets[i];
        }
        Json accept = Json::object();
        accept["type"] = "accept";
        accept["resumeToken"] = text(state.token);
        accept["offsets"] = std::move(offsetMap);
        accept["completed"] = json_fields::textList(state.completedPaths);
        co_await _sendEncryptedJson(connection, key, std::move(accept));
        co_await connection->flush();
      } catch (const std::exception&) {
        setupFailure = std::current_exception();
      }
      if (setupFailure) {
        _endBrokenAcceptance(connection, transferId);
      } else {
        // This session now owns the transfer's end, whatever an older one
        // arranged while the handshake ran.
        _cancelResumeFailure(transferId);
        co_await _receiveFilesV4(entries, offsets, key, session, state, transferId);
      }
    }
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  // The broken transfer this offer interrupted is still owed its report.
  if (!accepted && interruptedTimer) {
    _scheduleResumeFailure(transferId);
  }
  if (failure) {
    std::rethrow_exception(failure);
  }
}

QCoro::Task<void> TransferCore::_sendKeepAlive(std::shared_ptr<FramedConnection> connection, QByteArray key) {
  co_await _sendEncryptedJson(connection, key, keepAliveMessage());
  co_await connection->flush();
}

template <class T>
QCoro::Task<T> TransferCore::_withKeepAlive(std::shared_ptr<FramedConnection> connection, QByteArray key,
                                            std::function<QCoro::Task<T>()> start) {
  // The host answers one request at a time, so a keep-alive sealed while the
  // host works would wait for that work. One is sealed first and sent as often
  // as needed.
  const QByteArray keepAlive = co_await platform().encrypt(key, encodeMessage(keepAliveMessage()));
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
                                                                     QString partPath, QString transferId) {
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
      received.location = co_await _withKeepAlive(connection, key, std::move(publish));
      break;
    }
    case ShareEntryKind::directory: {
      received.size = 0;
      std::function<QCoro::Task<QString>()> publish = [this, entry] {
        return platform().publishReceivedDirectory(entry.path);
      };
      received.location = co_await _withKeepAlive(connection, key, std::move(publish));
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
      co_await _withKeepAlive(connection, key, std::move(copy));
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
  QString location = co_await _withKeepAlive(connection, key, std::move(publish));
  co_return location;
}

QCoro::Task<void> TransferCore::_receiveFilesV4(QList<ManifestEntry> entries, QList<qint64> offsets, QByteArray key,
                                                std::shared_ptr<IncomingTransferSession> session, ResumeState state,
                                                QString transferId) {
  auto keep = shared_from_this();
  const std::shared_ptr<FramedConnection> connection = session->_connection;
  FrameStream frames = session->_frames;
  QHash<QString, qsizetype> byPath;
  qint64 offerTotal = 0;
  qint64 resumed = 0;
  for (qsizetype i = 0; i < entries.size(); ++i) {
    byPath.insert(entries[i].path, i);
    offerTotal += entries[i].size;
    if (entries[i].kind != ShareEntryKind::directory) {
      resumed += offsets[i];
    }
  }
  if (resumed > 0) {
    reportProgress(transferId, resumed);
  }
  QSet<QString> completed(state.completedPaths.begin(), state.completedPaths.end());
  qint64 total = resumed;
  qint64 lastReported = resumed;
  std::optional<qsizetype> current;
  std::unique_ptr<QFile> part;
  qint64 entryBytes = 0;
  enum class End { running, cancelled, complete } end = End::running;
  bool failed = false;
  const auto dataAck = [](const QString& path, qint64 transferred, qint64 entryTransferred) {
    Json ack = Json::object();
    ack["type"] = "dataAck";
    ack["path"] = text(path);
    ack["transferred"] = transferred;
    ack["entryTransferred"] = entryTransferred;
    return encodeMessage(ack);
  };
  // The acknowledgement of the next block, sealed while that block is on its
  // way: a block as long as the last one gives exactly this message. Sealing
  // it only once the block is in cost a channel round trip per block.
  struct PresealedAck {
    qsizetype entry;
    qint64 transferred;
    QCoro::Task<QByteArray> sealed;
  };
  std::optional<PresealedAck> presealed;
  // The current part file's digest, computed while it grows.
  std::optional<sha256::GrowingFileDigest> partDigest;

  try {
    while (end == End::running) {
      std::optional<Frame> frame = co_await frames.next();
      if (!frame) {
        throw ConnectionError(QStringLiteral("The sender disconnected."));
      }
      if (frame->type == FrameType::encryptedData) {
        if (!current || entries[*current].kind == ShareEntryKind::directory || !part) {
          throw FormatError(QStringLiteral("Received data without a file entry."));
        }
        const QByteArray clear = co_await platform().decrypt(key, std::move(frame->payload));
        const ManifestEntry& entry = entries[*current];
        entryBytes += clear.size();
        if (entryBytes > entry.size) {
          throw FormatError(QStringLiteral("An entry exceeded its declared size."));
        }
        total += clear.size();
        QByteArray sealedAck;
        if (presealed && presealed->entry == *current && presealed->transferred == total) {
          sealedAck = co_await std::move(presealed->sealed);
        } else {
          sealedAck = co_await platform().encrypt(key, dataAck(entry.path, total, entryBytes));
        }
        presealed.reset();
        // The acknowledgement goes before the write so that the next block
        // travels while this one is written. A failed write still fails the
        // transfer, and a resume starts from what the part file holds.
        connection->send(FrameType::encryptedJson, sealedAck);
        co_await connection->flush();
        if (part->write(clear) != clear.size()) {
          throw FileSystemError(part->errorString(), part->fileName());
        }
        partDigest->grewTo(entryBytes);
        if (total - lastReported > kProgressThreshold) {
          reportProgress(transferId, total);
          lastReported = total;
        }
        if (!clear.isEmpty() && entryBytes + clear.size() <= entry.size) {
          presealed = PresealedAck{*current, total + clear.size(),
                                   platform().encrypt(key, dataAck(entry.path, total + clear.size(),
                                                                   entryBytes + clear.size()))};
        }
        continue;
      }
      presealed.reset();
      if (frame->type != FrameType::encryptedJson) {
        throw FormatError(QStringLiteral("Expected an encrypted protocol message."));
      }
      const Json message = co_await _decryptJson(key, std::move(frame->payload));
      const std::string type = typeOf(message);
      if (type == "entryStart") {
        if (current) {
          throw FormatError(QStringLiteral("The previous entry is incomplete."));
        }
        const QString path = _safeRelativePath(requireText(message, "path", "The transfer path is invalid."));
        const auto found = byPath.constFind(path);
        const char* const mismatch = "The entry does not match the manifest.";
        if (found == byPath.constEnd()) {
          throw FormatError(QString::fromLatin1(mismatch));
        }
        const ManifestEntry& entry = entries[*found];
        if (requireText(message, "kind", mismatch) != enumName(entry.kind) ||
            requiredInteger(message, "size", mismatch) != entry.size) {
          throw FormatError(QString::fromLatin1(mismatch));
        }
        if (completed.contains(path)) {
          throw FormatError(QStringLiteral("A completed entry was sent again."));
        }
        const char* const stale = "The resume offset no longer matches.";
        const qint64 offset = requiredInteger(message, "offset", stale);
        if (entry.kind != ShareEntryKind::directory) {
          const QString partPath = _store.partPath(transferId, path);
          if (!QDir().mkpath(QFileInfo(partPath).absolutePath())) {
            throw FileSystemError(QStringLiteral("The part folder could not be created."), partPath);
          }
          const QFileInfo info(partPath);
          const qint64 held = info.exists() ? info.size() : 0;
          if (held != offset || offset > entry.size) {
            throw FormatError(QString::fromLatin1(stale));
          }
          part = std::make_unique<QFile>(partPath);
          if (!part->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            const QString reason = part->errorString();
            part.reset();
            throw FileSystemError(reason, partPath);
          }
          partDigest.emplace(partPath);
        }
        current = *found;
        entryBytes = offset;
      } else if (type == "entryEnd") {
        const auto path = message.find("path");
        if (!current || path == message.end() || !path->is_string() ||
            QString::fromStdString(path->get_ref<const std::string&>()) != entries[*current].path) {
          throw FormatError(QStringLiteral("The entry end marker is invalid."));
        }
        const ManifestEntry entry = entries[*current];
        const QString partPath = _store.partPath(transferId, entry.path);
        if (part) {
          part->close();
          part.reset();
        }
        const QString expected = requireText(message, "sha256", "The entry end marker is invalid.");
        QString digest;
        if (entry.kind == ShareEntryKind::directory) {
          digest = sha256::sha256Bytes(QByteArrayView());
        } else {
          // Set with the part file at the entry's start.
          digest = co_await partDigest->finish();
        }
        partDigest.reset();
        if (entryBytes != entry.size || digest != expected) {
          if (entry.kind != ShareEntryKind::directory) {
            removeQuietly(partPath);
          }
          throw FormatError(QStringLiteral("Entry integrity verification failed."));
        }
        const ReceivedFile received =
            co_await _publishV4EntryWithKeepAlive(connection, entry, key, partPath, transferId);
        completed.insert(entry.path);
        state.completedPaths.append(entry.path);
        co_await _store._saveResumeState(transferId, state);
        reportReceivedFile(transferId, received);
        co_await _sendEncryptedJson(connection, key,
                                    Json{{"type", "entryAck"}, {"path", text(entry.path)}, {"sha256", text(digest)}});
        co_await connection->flush();
        current.reset();
      } else if (type == "cancel") {
        end = End::cancelled;
      } else if (type == "complete") {
        bool all = !current;
        for (const ManifestEntry& entry : entries) {
          all = all && completed.contains(entry.path);
        }
        if (!all) {
          throw FormatError(QStringLiteral("The transfer is incomplete."));
        }
        co_await _sendEncryptedJson(connection, key, Json{{"type", "completeAck"}});
        co_await connection->flush();
        end = End::complete;
      }
    }
  } catch (const std::exception&) {
    failed = true;
  }
  if (part) {
    part->close();
  }
  if (failed) {
    connection->close();
    // A newer session of this transfer, accepted meanwhile, reports its end itself.
    const bool replaced = _active.transferId == transferId && _active.connection && _active.connection != connection;
    if (!replaced) {
      _scheduleResumeFailure(transferId);
    }
    co_return;
  }
  // The sender has its answer; a folder that cannot be removed now is only
  // clutter, not a failed transfer.
  try {
    co_await _store._deleteResumeState(transferId);
  } catch (const std::exception&) {
  }
  _cancelResumeFailure(transferId);
  if (end == End::cancelled) {
    reportFinished(transferId, TransferState::cancelled, QStringLiteral("Transfer cancelled."));
  } else {
    reportProgress(transferId, offerTotal);
    reportFinished(transferId, TransferState::complete, std::nullopt);
  }
}

QCoro::Task<void> TransferCore::_receiveFiles(std::shared_ptr<IncomingTransferSession> session, QByteArray key,
                                              QString transferId) {
  auto keep = shared_from_this();
  const std::shared_ptr<FramedConnection> connection = session->_connection;
  FrameStream frames = session->_frames;
  const qint64 total = session->details().totalBytes;
  qint64 received = 0;
  qint64 lastReported = 0;
  std::unique_ptr<QFile> file;
  std::optional<QString> temporaryPath;
  QString name;
  qint64 declaredSize = 0;
  std::exception_ptr failure;
  try {
    for (;;) {
      std::optional<Frame> frame = co_await frames.next();
      if (!frame) {
        throw ConnectionError(QStringLiteral("The sender disconnected."));
      }
      if (frame->type == FrameType::encryptedData) {
        if (!file) {
          continue;
        }
        const QByteArray clear = co_await platform().decrypt(key, std::move(frame->payload));
        if (file->write(clear) != clear.size()) {
          throw FileSystemError(file->errorString(), file->fileName());
        }
        received += clear.size();
        if (received == total || received - lastReported > kProgressThreshold) {
          reportProgress(transferId, received);
          lastReported = received;
        }
        co_await _sendEncryptedJson(connection, key, Json{{"type", "dataAck"}, {"transferred", received}});
        co_await connection->flush();
        continue;
      }
      if (frame->type != FrameType::encryptedJson) {
        continue;
      }
      const Json message = co_await _decryptJson(key, std::move(frame->payload));
      const std::string type = typeOf(message);
      if (type == "fileStart") {
        const QString safeName = _safeFileName(requireText(message, "name", "Invalid file name."));
        const qint64 size = requiredInteger(message, "size", "The file size is invalid.");
        if (file) {
          // A file that was never ended is not published.
          file.reset();
          removeQuietly(*temporaryPath);
        }
        temporaryPath = co_await platform().temporaryReceivePath(safeName);
        file = std::make_unique<QFile>(*temporaryPath);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
          const QString reason = file->errorString();
          file.reset();
          throw FileSystemError(reason, *temporaryPath);
        }
        name = safeName;
        declaredSize = size;
      } else if (type == "fileEnd") {
        co_await _sendKeepAlive(connection, key);
        if (file) {
          file->close();
          file.reset();
          const QString location = co_await _publishWithKeepAlive(connection, key, name, *temporaryPath);
          temporaryPath.reset();
          ReceivedFile item;
          item.name = name;
          item.location = location;
          item.size = declaredSize;
          item.kind = ShareEntryKind::file;
          reportReceivedFile(transferId, item);
        }
      } else if (type == "complete") {
        co_await _sendEncryptedJson(connection, key, Json{{"type", "completeAck"}});
        co_await connection->flush();
        // A file that was never ended is not published; its temporary file goes.
        file.reset();
        if (temporaryPath) {
          removeQuietly(*temporaryPath);
        }
        reportFinished(transferId, TransferState::complete, std::nullopt);
        co_return;
      }
    }
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  file.reset();
  if (temporaryPath) {
    removeQuietly(*temporaryPath);
  }
  connection->close();
  reportFinished(transferId, TransferState::failed, _friendlyError(failure));
}

}  // namespace transfer_detail
