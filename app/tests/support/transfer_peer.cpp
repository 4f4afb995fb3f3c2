/*
 * Builds one test peer: a TransferService over its own TransferHost. Its callbacks append every
 * offer, progress step, verification code, received file, finish and resume token to public lists
 * that the test reads afterwards. The `answer`, `afterReceived` and `volumeSpace` hooks let a test
 * change behaviour. `listen`, `send` and `sendTo` block until the service's task ends. Free
 * helpers write reproducible files and build share entries and queued sends.
 */
#include "tests/support/transfer_peer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "controllers/queue_rules.h"
#include "embedding/testing/wait.h"
#include "tests/support/await.h"

namespace test_support {

// `host` takes `_folder`'s path and `platform` takes `host`, so the three must be constructed in
// that order.
TransferPeer::TransferPeer(const QString& name, transfer_protocol::TransferTimings timings)
    : host(_folder.path()), platform(host) {
  TransferServiceOptions options;
  options.platform = &platform;
  options.deviceId = name + QStringLiteral("-id");
  options.deviceName = name;
  options.publicKey = host.publicKey();
  // The session is recorded before it is answered. With no `answer` hook set, every offer is
  // accepted.
  options.onIncomingOffer = [this](std::shared_ptr<IncomingTransferSession> session) {
    offers.append(session);
    if (answer) {
      answer(*session);
    } else {
      session->accept();
    }
  };
  options.onProgress = [this](const QString& id, qint64 bytes) { progress.append({id, bytes}); };
  options.onVerificationCode = [this](const QString& id, const QString& code) { codes.insert(id, code); };
  options.onReceivedFile = [this](const QString&, const ReceivedFile& file) {
    received.append(file);
    if (afterReceived) {
      afterReceived(file);
    }
  };
  options.onFinished = [this](const QString& id, TransferState state, const std::optional<QString>& message) {
    finishes.append(FinishReport{id, state, message});
  };
  options.onResumeToken = [this](const QString& id, const QString& token) { tokens.append({id, token}); };
  options.resumeRootPath = resumeRoot();
  options.timings = timings;
  // A test hook replaces the real free-space lookup per folder; without one, `volumeSpaceOf` is
  // used.
  options.volumeSpace = [this](const QString& folder) {
    return volumeSpace ? volumeSpace(folder) : volumeSpaceOf(folder);
  };
  service = std::make_unique<TransferService>(std::move(options));
}

TransferPeer::~TransferPeer() {
  if (service) {
    // Waits for `dispose` to finish so the service stops before the host and folder it uses are
    // destroyed.
    await(service->dispose());
  }
}

void TransferPeer::listen() { await(service->start()); }

// Describes this peer as another peer would find it: a fixed id and name, loopback, and the
// service's port as read at call time.
NearbyPeer TransferPeer::asNearbyPeer(qint64 version) const {
  NearbyPeer peer;
  peer.id = QStringLiteral("peer");
  peer.name = QStringLiteral("Peer");
  peer.address = QHostAddress::LocalHost;
  peer.port = service->port();
  peer.publicKey = host.publicKey();
  peer.platform = QStringLiteral("linux");
  peer.transferVersion = version;
  peer.capabilities = transfer_protocol::capabilities();
  return peer;
}

void TransferPeer::send(const TransferPeer& to, qint64 version, const QList<ShareFile>& entries, const QString& id,
                        std::optional<QString> token, TransferPurpose purpose) {
  sendTo(to.asNearbyPeer(version), entries, id, std::move(token), purpose);
}

void TransferPeer::sendTo(const NearbyPeer& peer, const QList<ShareFile>& entries, const QString& id,
                          std::optional<QString> token, TransferPurpose purpose) {
  await(service->sendFiles(entries, peer, purpose, std::move(token), id));
}

// Counts every report for `id`, so a count of 2 waits for a second finish such as one after a
// resume.
bool TransferPeer::waitForFinish(const QString& id, int count, std::chrono::milliseconds limit) {
  return embedding::testing::runUntil([&] { return finishCount(id) >= count; }, limit);
}

// Returns the earliest report for `id`.
std::optional<FinishReport> TransferPeer::finishOf(const QString& id) const {
  for (const FinishReport& report : finishes) {
    if (report.id == id) {
      return report;
    }
  }
  return std::nullopt;
}

int TransferPeer::finishCount(const QString& id) const {
  int count = 0;
  for (const FinishReport& report : finishes) {
    count += report.id == id ? 1 : 0;
  }
  return count;
}

// Writes `size` bytes that depend only on `seed`, so the same call twice gives equal files. The
// parent folders are created first. The chunk is refilled on each pass and the last pass is cut
// short: 100000 bytes are written as 65536, then 34464.
QString makeFile(const QString& path, qint64 size, char seed) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  QByteArray chunk(64 * 1024, Qt::Uninitialized);
  quint32 state = static_cast<quint32>(seed) * 2654435761u + 1;
  for (qint64 written = 0; written < size;) {
    for (char& c : chunk) {
      state = state * 1664525u + 1013904223u;
      // Each byte is the top byte of the next state.
      c = static_cast<char>(state >> 24);
    }
    const qint64 n = std::min<qint64>(chunk.size(), size - written);
    file.write(chunk.constData(), n);
    written += n;
  }
  return path;
}

QByteArray readAll(const QString& path) {
  QFile file(path);
  // An unreadable file gives an empty array, the same as an empty file.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ShareFile fileEntry(const QString& path, const std::optional<QString>& relativePath) {
  ShareFile entry;
  entry.path = path;
  entry.name = QFileInfo(path).fileName();
  entry.size = QFileInfo(path).size();
  entry.relativePath = relativePath;
  entry.kind = ShareEntryKind::file;
  return entry;
}

// Pairs a queue entry for one file with a sent-history record in the waiting state; the file's
// name and size are read from disk.
PendingSend pendingSend(const NearbyPeer& peer, const QString& id, const QString& file, const Timestamp& createdAt) {
  PendingSend pending;
  pending.queued = queue_rules::queuedTransferTo(peer, id, {fileEntry(file)}, createdAt);
  TransferRecord& record = pending.record;
  record.id = id;
  record.peerName = peer.name;
  record.files = {QFileInfo(file).fileName()};
  record.totalBytes = QFileInfo(file).size();
  record.direction = TransferDirection::sent;
  record.state = TransferState::waiting;
  record.startedAt = createdAt;
  return pending;
}

// The name is the last segment ("a/b/c" gives "c"); a folder entry has no path or size.
ShareFile folderEntry(const QString& relativePath) {
  ShareFile entry;
  entry.name = relativePath.section(QLatin1Char('/'), -1);
  entry.relativePath = relativePath;
  entry.kind = ShareEntryKind::directory;
  return entry;
}

ShareFile textEntry(const QString& text, const QString& relativePath) {
  ShareFile entry = ShareFile::fromText(text);
  // A relative path is set only when it differs from the text entry's own name.
  if (relativePath != entry.name) {
    entry.relativePath = relativePath;
  }
  return entry;
}

}  // namespace test_support
