/*
 * Pure conversions between the state files' JSON text and the controller's lists, settings and
 * device id. Lists are read leniently, keeping the records before the first bad one, and are
 * capped at maximumStoredRecords, while settings fall back to defaults. chooseRecords decides
 * which history records survive saving and trimming, putting those of queued or running transfers
 * first. Nothing here touches files, so callers can run it off the event loop.
 */
#include "controllers/state_file_rules.h"

#include <QSet>
#include <nlohmann/json.hpp>

#include "shared/errors.h"

namespace state_files {

namespace {

// Parsing with exceptions off yields a discarded value instead of throwing, which becomes the
// app's FormatError so that callers catch a single type.
Json parseJson(const QByteArray& text) {
  Json json = Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
  if (json.is_discarded()) {
    throw FormatError(QStringLiteral("The stored file is no valid JSON."));
  }
  return json;
}

template <class T>
QList<T> readRecords(const QByteArray& text, bool* whole) {
  const Json json = parseJson(text);
  if (!json.is_array()) {
    throw FormatError(QStringLiteral("The stored file is no JSON array."));
  }
  QList<T> records;
  for (const Json& element : json) {
    // The cap ends the reading quietly: records past the 100th are dropped without marking the
    // read as partial.
    if (records.size() == maximumStoredRecords) {
      break;
    }
    try {
      records.append(T::fromJson(element));
    } catch (const AppError&) {
      // Only an AppError from fromJson stops the reading; elements good, good, bad, good give two
      // records and whole = false.
      if (whole) {
        *whole = false;
      }
      break;  // the records before it stay
    }
  }
  return records;
}

QByteArray encode(const Json& json) { return QByteArray::fromStdString(json.dump()); }

// In history order: the records of `first` before the newest of the rest, at
// most 100 of all, or every one of `first` when `allOfFirst`.
QList<TransferRecord> chooseRecords(const QList<TransferRecord>& history, const QSet<QString>& first,
                                    bool allOfFirst) {
  // Pass 0 marks the records whose id is in `first`, pass 1 fills the remaining room in list
  // order, which is newest first; the output keeps history order whichever pass chose a record.
  QList<bool> chosen(history.size(), false);
  qsizetype count = 0;
  // The first ones, then the newest of the rest; history is newest first.
  for (int pass = 0; pass < 2; ++pass) {
    for (qsizetype i = 0; i < history.size(); ++i) {
      const bool wanted = pass == 1 || first.contains(history[i].id);
      // Pass 1 always respects the cap, pass 0 only without allOfFirst. With 110 queued records
      // among 120 and allOfFirst, pass 0 takes all 110 and pass 1 none; without it, pass 0 stops
      // at 100.
      if (!chosen[i] && wanted && (count < maximumStoredRecords || (pass == 0 && allOfFirst))) {
        chosen[i] = true;
        ++count;
      }
    }
  }
  QList<TransferRecord> records;
  for (qsizetype i = 0; i < history.size(); ++i) {
    if (chosen[i]) {
      records.append(history[i]);
    }
  }
  return records;
}

QSet<QString> queuedIds(const QList<QueuedTransfer>& queue) {
  QSet<QString> ids;
  for (const QueuedTransfer& entry : queue) {
    ids.insert(entry.id);
  }
  return ids;
}

}  // namespace

QList<TransferRecord> readHistory(const QByteArray& text, bool* whole) {
  return readRecords<TransferRecord>(text, whole);
}

QList<QueuedTransfer> readQueue(const QByteArray& text, bool* whole) {
  return readRecords<QueuedTransfer>(text, whole);
}

KestrovaneSettings defaultSettings(const QString& hostDeviceName) {
  KestrovaneSettings settings;
  settings.deviceName = hostDeviceName;
  return settings;
}

KestrovaneSettings readSettings(const std::optional<QByteArray>& text, const QString& hostDeviceName, bool* whole) {
  // A missing file gives defaults without touching `whole`, which only reports text that existed
  // but could not be used.
  if (!text) {
    return defaultSettings(hostDeviceName);
  }
  // Invalid JSON, a non-object and any AppError from fromJson all fall through to the defaults
  // below.
  try {
    const Json json = parseJson(*text);
    if (json.is_object()) {
      return KestrovaneSettings::fromJson(json, hostDeviceName);
    }
  } catch (const AppError&) {
  }
  if (whole) {
    *whole = false;
  }
  return defaultSettings(hostDeviceName);
}

QString readDeviceId(const QByteArray& text) {
  const Json json = parseJson(text);
  if (!json.is_object()) {
    throw FormatError(QStringLiteral("The device file is no JSON object."));
  }
  const auto id = json.find("id");
  if (id == json.end() || !id->is_string()) {
    throw FormatError(QStringLiteral("The device file has no id."));
  }
  return QString::fromStdString(id->get_ref<const std::string&>());
}

QByteArray encodeDeviceId(const QString& id) { return encode(Json{{"id", id.toStdString()}}); }

// Only received transfers left transferring or waiting become failed; sent and finished ones keep
// their state.
QList<TransferRecord> withInterruptedReceivesEnded(QList<TransferRecord> history, const QString& message) {
  for (TransferRecord& record : history) {
    if (record.direction == TransferDirection::received &&
        (record.state == TransferState::transferring || record.state == TransferState::waiting)) {
      record = record.copyWith({.state = TransferState::failed, .error = message});
    }
  }
  return history;
}

QList<TransferRecord> historyToSave(const QList<TransferRecord>& history, const QList<QueuedTransfer>& queue) {
  return chooseRecords(history, queuedIds(queue), false);
}

QList<TransferRecord> historyToKeep(const QList<TransferRecord>& history, const QList<QueuedTransfer>& queue,
                                    const QSet<QString>& running) {
  // At or below the cap the history is returned unchanged and no ids are gathered; above it, the
  // records of queued and running transfers are all kept.
  if (history.size() <= maximumStoredRecords) {
    return history;
  }
  return chooseRecords(history, queuedIds(queue) | running, true);
}

QByteArray encodeHistory(const QList<TransferRecord>& records) {
  Json json = Json::array();
  for (const TransferRecord& record : records) {
    json.push_back(record.toJson());
  }
  return encode(json);
}

QByteArray encodeQueue(const QList<QueuedTransfer>& queue) {
  Json json = Json::array();
  // Entries past the 100th are not written.
  for (qsizetype i = 0; i < queue.size() && i < maximumStoredRecords; ++i) {
    json.push_back(queue[i].toJson());
  }
  return encode(json);
}

QByteArray encodeSettings(const KestrovaneSettings& settings) { return encode(settings.toJson()); }

}  // namespace state_files
