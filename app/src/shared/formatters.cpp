/*
 * Builds display texts for sizes, verification codes and names; each function depends only on its
 * argument.
 */
#include "shared/formatters.h"

#include <algorithm>

namespace formatters {

QString formatBytes(qint64 bytes) {
  constexpr qint64 kib = 1024;
  constexpr qint64 mib = kib * 1024;
  constexpr qint64 gib = mib * 1024;
  // Negative counts also land here and show as plain bytes, such as "-5 B".
  if (bytes < kib) {
    return QString::number(bytes) + QStringLiteral(" B");
  }
  // Rounding to one decimal happens after the unit is chosen, so 1048575 bytes shows as "1024.0
  // KB", not "1.0 MB".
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
  // Codes of up to three characters come back compacted but not split.
  if (compact.size() <= 3) {
    return compact;
  }
  // The first half takes the odd character: a 7-character code splits 4 and 3, as "1234 567".
  const qsizetype head = (compact.size() + 1) / 2;
  return compact.left(head) + QLatin1Char(' ') + compact.mid(head);
}

bool isDirectionControl(QChar c) {
  const char16_t u = c.unicode();
  return u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

QString shownName(const QString& name) {
  // A name with no direction control is returned as it is; only names with one are rebuilt.
  if (std::none_of(name.begin(), name.end(), isDirectionControl)) {
    return name;
  }
  QString shown = name;
  shown.removeIf(isDirectionControl);
  return shown;
}

QStringList shownNames(const QStringList& names) {
  QStringList shown;
  shown.reserve(names.size());
  for (const QString& name : names) {
    shown.append(shownName(name));
  }
  return shown;
}

}  // namespace formatters
