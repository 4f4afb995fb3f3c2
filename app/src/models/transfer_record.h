// One history entry, sent or received.
#pragma once

#include <optional>

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "models/enums.h"
#include "models/json_fwd.h"
#include "models/qml_values.h"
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
  Q_GADGET
  Q_PROPERTY(QString id MEMBER id)
  Q_PROPERTY(QString peerName READ shownPeerName)
  Q_PROPERTY(QStringList files READ shownFiles)
  Q_PROPERTY(qint64 totalBytes MEMBER totalBytes)
  Q_PROPERTY(qint64 transferredBytes MEMBER transferredBytes)
  Q_PROPERTY(QString direction READ directionName)
  Q_PROPERTY(QString state READ stateName)
  Q_PROPERTY(QDateTime startedAt READ startedAtDateTime)
  Q_PROPERTY(QVariant error READ qmlError)
  Q_PROPERTY(QVariant verificationCode READ qmlVerificationCode)
  Q_PROPERTY(QVariantList receivedFiles READ qmlReceivedFiles)
  Q_PROPERTY(bool receivedItemsCleared MEMBER receivedItemsCleared)
  Q_PROPERTY(double progress READ progress)

 public:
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

  // The peer's name and the entry names without direction controls, as they are shown.
  QString shownPeerName() const;
  QStringList shownFiles() const;
  QString directionName() const { return enumName(direction); }
  QString stateName() const { return enumName(state); }
  QDateTime startedAtDateTime() const { return startedAt.toDateTime(); }
  QVariant qmlError() const { return qmlOptional(error); }
  QVariant qmlVerificationCode() const { return qmlOptional(verificationCode); }
  QVariantList qmlReceivedFiles() const;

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
