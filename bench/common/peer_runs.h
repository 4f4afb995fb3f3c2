// What the transfer benchmarks share: writing a source file, writing a whole
// buffer to a descriptor, and reading the lines of child processes (plain
// lines of this benchmark's own helpers, JSON lines of kestrovane-peer).
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

namespace bench_runs {

inline constexpr int kProcessTimeoutMs = 15 * 60 * 1000;

inline bool writeAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, data, length);
    if (written <= 0) return false;
    data += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

// `size` bytes that do not compress, the same in every run.
inline bool writeSource(const QString& path, qint64 size) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  QByteArray chunk(8 << 20, Qt::Uninitialized);
  std::uint64_t x = 0x9e3779b97f4a7c15ULL;
  for (qint64 written = 0; written < size; written += chunk.size()) {
    for (qsizetype i = 0; i + 8 <= chunk.size(); i += 8) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      std::memcpy(chunk.data() + i, &x, 8);
    }
    if (file.write(chunk.constData(), std::min<qint64>(chunk.size(), size - written)) < 0) {
      return false;
    }
  }
  return true;
}

// Reads lines of a child until one matches; empty when it ends or times out.
inline QRegularExpressionMatch awaitLine(QProcess& process, const QRegularExpression& pattern) {
  for (;;) {
    while (process.canReadLine()) {
      const QString text = QString::fromUtf8(process.readLine()).trimmed();
      const auto match = pattern.match(text);
      if (match.hasMatch()) return match;
    }
    if (process.state() == QProcess::NotRunning || !process.waitForReadyRead(kProcessTimeoutMs)) {
      if (!process.canReadLine()) return {};
    }
  }
}

// The next line of a peer's log (its stdout, written to a file so that the
// peer never waits for the benchmark) that `matches`, read from `offset` on;
// waits while the peer runs.
template <class Matches>
std::optional<QJsonObject> awaitLogLine(const QString& log, qint64& offset, Matches matches, QProcess& peer) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kProcessTimeoutMs);
  for (bool running = true; std::chrono::steady_clock::now() < deadline;) {
    QFile file(log);
    if (file.open(QIODevice::ReadOnly) && file.seek(offset)) {
      const QByteArray text = file.readAll();
      qsizetype start = 0;
      for (qsizetype end; (end = text.indexOf('\n', start)) >= 0; start = end + 1) {
        const QJsonObject object = QJsonDocument::fromJson(text.mid(start, end - start)).object();
        if (matches(object)) {
          offset += end + 1;
          return object;
        }
      }
      offset += start;
    }
    // One more look after the end: the line may have come just before it.
    if (!running) return std::nullopt;
    // Waiting on the process is what notices that it ended.
    running = peer.state() != QProcess::NotRunning && !peer.waitForFinished(5);
  }
  return std::nullopt;
}

// The next line whose "event" is `event` (and which `matches`, when given).
inline std::optional<QJsonObject> awaitLogEvent(const QString& log, qint64& offset, const QString& event,
                                                QProcess& peer,
                                                const std::function<bool(const QJsonObject&)>& matches = nullptr) {
  const auto wanted = [&event, &matches](const QJsonObject& line) {
    return line.value(QStringLiteral("event")).toString() == event && (!matches || matches(line));
  };
  return awaitLogLine(log, offset, wanted, peer);
}

}  // namespace bench_runs
