/*
 * Helpers for the peer tests: reproducible byte content, file writes that create parent folders,
 * file reads with a placeholder, and string fields of JSON log lines.
 */
#include "tests/support/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <nlohmann/json.hpp>

namespace peer_testing {

QByteArray pseudoRandomBytes(qint64 size, quint32 seed) {
  QByteArray bytes(size, Qt::Uninitialized);
  // The state comes from the seed alone and goes through three shift-and-xor steps per byte, whose
  // low eight bits are stored.
  quint32 x = seed * 2654435761u + 1;
  for (qint64 i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    bytes[i] = static_cast<char>(x);
  }
  return bytes;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QString textField(const Json& line, const char* key) {
  const auto it = line.find(key);
  return it != line.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

}  // namespace peer_testing
