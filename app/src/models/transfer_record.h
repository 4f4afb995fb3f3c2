// One history entry, sent or received.
#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "models/enums.h"
#include "models/json_fwd.h"
#include "models/received_file.h"
#include "models/timestamp.h"

// The values TransferRecord::copyWith replaces; what is not given is kept.
// clearError removes the error whatever `error` says.
struct TransferRecordChanges {
  std::optional<qint64> transferredBytes;
  std::optional<TransferState> state;
  std::optional<QString> error;
  bool clearError = false;
  std::optional<QString> verificationCode;
  std::optional<QList<ReceivedFile>> receivedFiles;
  std::optional<bool> receivedItemsCleared;
};

struct TransferRecord {
  QString id;
  QString peerName;
  // Entry names; for incoming transfers of version 4 and later the entry paths.
  QStringList files;
  qint64 totalBytes = 0;
  qint64 transferredBytes = 0;
  TransferDirection direction = TransferDirection::sent;
  TransferState state = TransferState::waiting;
  Timestamp startedAt;
  std::optional<QString> error;  // the user-facing failure text
  std::optional<QString> verificationCode;
  QList<ReceivedFile> receivedFiles;
  bool receivedItemsCleared = false;

  // transferred / total clamped to 0..1; 0 for a total of 0.
  double progress() const;

  TransferRecord copyWith(const TransferRecordChanges& changes) const;

  static TransferRecord fromJson(const Json& json);
  Json toJson() const;

  bool operator==(const TransferRecord&) const = default;
};

// A received item listed together with the transfer that brought it.
struct ReceivedItem {
  ReceivedFile file;
  TransferRecord record;

  bool operator==(const ReceivedItem&) const = default;
};
