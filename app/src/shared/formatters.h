// Texts for byte counts, verification codes and names, shared by the
// screens, the notifications and the desktop status.
#pragma once

#include <QString>
#include <QStringList>

namespace formatters {

// "1023 B", "1.5 KB", "1024.0 KB", "5120.0 GB": powers of 1024, one decimal above bytes.
QString formatBytes(qint64 bytes);
// The code with every run of whitespace removed.
QString compactVerificationCode(const QString& code);
// The compacted code split in two halves by one space ("123 456") when longer than 3.
QString formatVerificationCode(const QString& code);

// U+200E, U+200F, U+202A to U+202E and U+2066 to U+2069: the characters that
// make the text after them show in another order than it is written.
bool isDirectionControl(QChar c);
// A device or entry name as it is shown: without direction controls, so that
// "Bob \u202egnp.exe" does not show as "Bob exe.png".
QString shownName(const QString& name);
QStringList shownNames(const QStringList& names);

}  // namespace formatters
