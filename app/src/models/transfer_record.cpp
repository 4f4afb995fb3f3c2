/*
 * Implements the history entry's derived views for QML, its partial update and its JSON round
 * trip. progress and the shown and qml readers back the Q_PROPERTY declarations. copyWith returns
 * a changed copy and leaves the record itself as it was. toJson always writes "receivedFiles" and
 * "receivedItemsCleared", although fromJson accepts records that lack them.
 */
#include "models/transfer_record.h"

#include <algorithm>

#include "models/json_fields.h"
#include "shared/errors.h"
#include "shared/formatters.h"

using namespace json_fields;

// A zero total returns 0 instead of dividing by zero.
double TransferRecord::progress() const {
  if (totalBytes == 0) {
    return 0.0;
  }
  // Clamping covers a transferred count above the total or below zero; for example, 150 of 100
  // gives 1.0 rather than 1.5.
  const double ratio = static_cast<double>(transferredBytes) / static_cast<double>(totalBytes);
  return std::clamp(ratio, 0.0, 1.0);
}

QString TransferRecord::shownPeerName() const { return formatters::shownName(peerName); }

QStringList TransferRecord::shownFiles() const { return formatters::shownNames(files); }

// Each ReceivedFile is wrapped as a QVariant so that QML receives a plain list.
QVariantList TransferRecord::qmlReceivedFiles() const {
  QVariantList files;
  for (const ReceivedFile& file : receivedFiles) {
    files.append(QVariant::fromValue(file));
  }
  return files;
}

// Each given change replaces only its own field. The id, peer, files, totalBytes, direction and
// start time are never touched here.
TransferRecord TransferRecord::copyWith(const TransferRecordChanges& changes) const {
  TransferRecord copy = *this;
  if (changes.transferredBytes) {
    copy.transferredBytes = *changes.transferredBytes;
  }
  if (changes.state) {
    copy.state = *changes.state;
  }
  // clearError is tested first, so it wins over any error that is also given.
  if (changes.clearError) {
    copy.error.reset();
  } else if (changes.error) {
    copy.error = changes.error;
  }
  // There is no flag to clear a verification code, so a given code can only set the field.
  if (changes.verificationCode) {
    copy.verificationCode = changes.verificationCode;
  }
  if (changes.receivedFiles) {
    copy.receivedFiles = *changes.receivedFiles;
  }
  if (changes.receivedItemsCleared) {
    copy.receivedItemsCleared = *changes.receivedItemsCleared;
  }
  return copy;
}

// Any missing or mistyped required field throws out of the require helpers or failField, so a
// half-read record is never returned.
TransferRecord TransferRecord::fromJson(const Json& json) {
  const Json& map = requireObject(json);
  TransferRecord record;
  record.id = requireText(map, "id");
  record.peerName = requireText(map, "peerName");
  for (const Json& name : requireList(map, "files")) {
    // One item that is not text fails the whole "files" field; the item is not skipped.
    if (!name.is_string()) {
      failField("files");
    }
    record.files.append(QString::fromStdString(name.get_ref<const std::string&>()));
  }
  record.totalBytes = requireInteger(map, "totalBytes");
  record.transferredBytes = requireInteger(map, "transferredBytes");
  record.direction = requireEnum<TransferDirection>(map, "direction");
  record.state = requireEnum<TransferState>(map, "state");
  record.startedAt = requireTime(map, "startedAt");
  record.error = optionalText(map, "error");
  record.verificationCode = optionalText(map, "verificationCode");
  // A missing "receivedFiles" key leaves the list empty. A present key must hold a list, and a bad
  // item throws from ReceivedFile::fromJson.
  if (find(map, "receivedFiles") != nullptr) {
    for (const Json& file : requireList(map, "receivedFiles")) {
      record.receivedFiles.append(ReceivedFile::fromJson(file));
    }
  }
  // The flag is false when the key is absent.
  record.receivedItemsCleared = optionalBool(map, "receivedItemsCleared", false);
  return record;
}

Json TransferRecord::toJson() const {
  Json json = Json::object();
  json["id"] = text(id);
  json["peerName"] = text(peerName);
  json["files"] = textList(files);
  json["totalBytes"] = totalBytes;
  json["transferredBytes"] = transferredBytes;
  json["direction"] = enumValue(direction);
  json["state"] = enumValue(state);
  json["startedAt"] = time(startedAt);
  // An absent error or verification code is written as null; the key is not left out.
  json["error"] = textOrNull(error);
  json["verificationCode"] = textOrNull(verificationCode);
  Json received = Json::array();
  for (const ReceivedFile& file : receivedFiles) {
    received.push_back(file.toJson());
  }
  json["receivedFiles"] = std::move(received);
  json["receivedItemsCleared"] = receivedItemsCleared;
  return json;
}
