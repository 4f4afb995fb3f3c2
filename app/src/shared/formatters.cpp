#include "shared/formatters.h"

namespace formatters {

QString formatBytes(qint64 bytes) {
  constexpr qint64 kib = 1024;
  constexpr qint64 mib = kib * 1024;
  constexpr qint64 gib = mib * 1024;
  if (bytes < kib) {
    return QString::number(bytes) + QStringLiteral(" B");
  }
  const auto scaled = [bytes](qint64 unit, const char* suffix) {
    return QString::number(static_cast<double>(bytes) / static_cast<double>(unit), 'f', 1) +
           QLatin1String(suffix);
  };
  if (bytes < mib) {
    return scaled(kib, " KB");
  }
  if (bytes < gib) {
    return scaled(mib, " MB");
  }
  return scaled(gib, " GB");
}

QString compactVerificationCode(const QString& code) {
  QString compact;
  compact.reserve(code.size());
  for (const QChar c : code) {
    if (!c.isSpace()) {
      compact.append(c);
    }
  }
  return compact;
}

QString formatVerificationCode(const QString& code) {
  const QString compact = compactVerificationCode(code);
  if (compact.size() <= 3) {
    return compact;
  }
  const qsizetype head = (compact.size() + 1) / 2;
  return compact.left(head) + QLatin1Char(' ') + compact.mid(head);
}

}  // namespace formatters
