// One end of an in-process transfer test: a real transfer service on a real
// messenger and platform bridge, the host's real dispatcher behind them, a
// folder of its own, and a record of every callback.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include "models/nearby_peer.h"
#include "models/queued_transfer.h"
#include "models/transfer_record.h"
#include "services/platform_service.h"
#include "services/transfer/transfer_service.h"
#include "tests/support/transfer_host.h"

namespace test_support {

struct FinishReport {
  QString id;
  TransferState state = TransferState::failed;
  std::optional<QString> message;
};

class TransferPeer {
 public:
  explicit TransferPeer(const QString& name, transfer_protocol::TransferTimings timings = {});
  ~TransferPeer();

  // Starts listening; `answer` decides each offer (accept when not set).
  void listen();
  // This peer as a sender sees it on loopback.
  NearbyPeer asNearbyPeer(qint64 version) const;

  QString path(const QString& relative) const { return _folder.path() + QLatin1Char('/') + relative; }
  QString resumeRoot() const { return path(QStringLiteral("resume")); }

  // Runs sendFiles to its end on the event loop; rethrows its own failure.
  void send(const TransferPeer& to, qint64 version, const QList<ShareFile>& entries, const QString& id,
            std::optional<QString> token = std::nullopt, TransferPurpose purpose = TransferPurpose::standard);
  void sendTo(const NearbyPeer& peer, const QList<ShareFile>& entries, const QString& id,
              std::optional<QString> token = std::nullopt, TransferPurpose purpose = TransferPurpose::standard);
  // Waits until a finish for `id` was reported; false when none came in time.
  bool waitForFinish(const QString& id, int count = 1, std::chrono::milliseconds limit = std::chrono::seconds(30));
  std::optional<FinishReport> finishOf(const QString& id) const;
  int finishCount(const QString& id) const;

 private:
  QTemporaryDir _folder;

 public:
  TransferHost host;
  PlatformService platform;
  std::unique_ptr<TransferService> service;

  std::function<void(IncomingTransferSession&)> answer;
  QList<std::shared_ptr<IncomingTransferSession>> offers;
  QList<FinishReport> finishes;
  QList<QPair<QString, qint64>> progress;
  QMap<QString, QString> codes;
  QList<ReceivedFile> received;
  // Called after each received item is recorded, when set.
  std::function<void(const ReceivedFile&)> afterReceived;
  // The room on a folder's file system, when set; else the system's.
  std::function<std::optional<VolumeSpace>(const QString& folder)> volumeSpace;
  QList<QPair<QString, QString>> tokens;
};

// A file of `size` bytes with varied content below `folder`.
QString makeFile(const QString& path, qint64 size, char seed = 'a');
QByteArray readAll(const QString& path);
ShareFile fileEntry(const QString& path, const std::optional<QString>& relativePath = std::nullopt);
ShareFile folderEntry(const QString& relativePath);
ShareFile textEntry(const QString& text, const QString& relativePath = QStringLiteral("Clipboard text"));

// A send of `file` to `peer` that waits, as a restart finds it: its queue
// entry and the history record beside it.
struct PendingSend {
  QueuedTransfer queued;
  TransferRecord record;
};
PendingSend pendingSend(const NearbyPeer& peer, const QString& id, const QString& file, const Timestamp& createdAt);

}  // namespace test_support
