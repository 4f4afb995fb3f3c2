// What the four state files hold and how they are read: the pure half of the
// controller's persistence, without files or the event loop.
#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "models/kestrovane_settings.h"
#include "models/queued_transfer.h"
#include "models/transfer_record.h"

namespace state_files {

inline constexpr qsizetype maximumStoredRecords = 100;

inline const QString settingsFile = QStringLiteral("settings.json");
inline const QString historyFile = QStringLiteral("history.json");
inline const QString queueFile = QStringLiteral("queue.json");
inline const QString deviceFile = QStringLiteral("device.json");

// What the debug log says before the reason when a write of a file failed.
inline const QString historyWriteFailed = QStringLiteral("Kestrovane history write failed: ");
inline const QString queueWriteFailed = QStringLiteral("Kestrovane queue write failed: ");
inline const QString settingsWriteFailed = QStringLiteral("Kestrovane settings write failed: ");

// The first 100 elements of a JSON array, read in order until the first one
// that is no valid record. Text that is no JSON array fails with a FormatError.
// `whole`, when given, becomes false when a record stopped the reading.
QList<TransferRecord> readHistory(const QByteArray& text, bool* whole = nullptr);
QList<QueuedTransfer> readQueue(const QByteArray& text, bool* whole = nullptr);

// The stored settings, or the defaults (named after the host's device name
// as given) when there is no file or it cannot be read as settings; then
// `whole`, when given, becomes false if there was a text.
KestrovaneSettings readSettings(const std::optional<QByteArray>& text, const QString& hostDeviceName,
                                bool* whole = nullptr);
// The defaults of a first start.
KestrovaneSettings defaultSettings(const QString& hostDeviceName);

// The id of {"id": "..."}; a FormatError for anything else.
QString readDeviceId(const QByteArray& text);
QByteArray encodeDeviceId(const QString& id);

// The history as a new run starts it: a received transfer that the last run
// left transferring or waiting ended with that run, so it is failed with
// `message` (a resume revives it as before).
QList<TransferRecord> withInterruptedReceivesEnded(QList<TransferRecord> history, const QString& message);

// The records history.json keeps: at most 100, in history order, those of
// transfers still queued first and then the newest of the rest, so that a
// queued transfer never loses its record.
QList<TransferRecord> historyToSave(const QList<TransferRecord>& history, const QList<QueuedTransfer>& queue);
// The records the history in memory keeps: those history.json keeps and,
// should there be more than 100, every record of a transfer still queued or
// `running` as well, so that none of them loses its record. Nothing else
// stays in memory as transfers finish, one after another, all day.
QList<TransferRecord> historyToKeep(const QList<TransferRecord>& history, const QList<QueuedTransfer>& queue,
                                    const QSet<QString>& running);

QByteArray encodeHistory(const QList<TransferRecord>& records);
// The first 100 entries.
QByteArray encodeQueue(const QList<QueuedTransfer>& queue);
QByteArray encodeSettings(const KestrovaneSettings& settings);

}  // namespace state_files
