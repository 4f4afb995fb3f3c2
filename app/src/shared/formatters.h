// Texts for byte counts and verification codes, shared by the screens, the
// notifications and the desktop status.
#pragma once

#include <QString>

namespace formatters {

// "1023 B", "1.5 KB", "1024.0 KB", "5120.0 GB": powers of 1024, one decimal above bytes.
QString formatBytes(qint64 bytes);
// The code with every run of whitespace removed.
QString compactVerificationCode(const QString& code);
// The compacted code split in two halves by one space ("123 456") when longer than 3.
QString formatVerificationCode(const QString& code);

}  // namespace formatters
