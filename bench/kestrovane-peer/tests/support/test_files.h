// Files and log fields for the peer tests.
#pragma once

#include <QByteArray>
#include <QString>

#include "models/json_fwd.h"

namespace peer_testing {

// The same bytes for the same seed; no two seeds alike.
QByteArray pseudoRandomBytes(qint64 size, quint32 seed);
// Creates the folders on the way; false when the file cannot be written.
bool writeFile(const QString& path, const QByteArray& bytes);
// "<missing>" when the file cannot be read.
QByteArray readFile(const QString& path);
// A text field of a log line; empty when absent.
QString textField(const Json& line, const char* key);

}  // namespace peer_testing
