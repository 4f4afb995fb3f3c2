/*
 * Builds and sends the hand-off record on the second start's side, and checks a received payload
 * on the running instance's side. AppendU32 and AppendEntry write the little-endian layout that
 * PayloadReader reads back. ForwardSharedContent frames the payload with the tag and its size. It
 * then blocks on the socket for one answer byte, all under a single deadline.
 */
#include "base/share_handoff.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QtEndian>

namespace {

void AppendU32(QByteArray& bytes, std::uint32_t value) {
  char le[4];
  qToLittleEndian(value, le);
  bytes.append(le, 4);
}

void AppendEntry(QByteArray& bytes, std::uint8_t kind, const QString& text) {
  bytes.append(static_cast<char>(kind));
  // The length counts UTF-16 code units, so a surrogate pair counts twice: "a" followed by one
  // pair gives 3.
  AppendU32(bytes, static_cast<std::uint32_t>(text.size()));
  for (const QChar unit : text) {
    char le[2];
    qToLittleEndian(unit.unicode(), le);
    bytes.append(le, 2);
  }
}

// Reads the payload front to back; every read checks what is left.
class PayloadReader {
 public:
  explicit PayloadReader(const QByteArray& bytes)
      : data_(reinterpret_cast<const uchar*>(bytes.constData())),
        left_(static_cast<std::size_t>(bytes.size())) {}

  std::size_t left() const { return left_; }

  bool ReadU8(std::uint8_t* value) {
    if (left_ < 1) {
      return false;
    }
    *value = *data_;
    Skip(1);
    return true;
  }
  bool ReadU32(std::uint32_t* value) {
    if (left_ < 4) {
      return false;
    }
    *value = qFromLittleEndian<std::uint32_t>(data_);
    Skip(4);
    return true;
  }
  // `units` must already be checked against left().
  QString ReadUtf16(std::uint32_t units) {
    QString text(static_cast<qsizetype>(units), Qt::Uninitialized);
    for (std::uint32_t i = 0; i < units; ++i) {
      text[i] = QChar(qFromLittleEndian<char16_t>(data_ + 2 * std::size_t(i)));
    }
    Skip(2 * std::size_t(units));
    return text;
  }

 private:
  void Skip(std::size_t n) {
    data_ += n;
    left_ -= n;
  }
  const uchar* data_;
  std::size_t left_;
};

}  // namespace

QByteArray BuildShareHandOffPayload(const SharedContent& content) {
  QByteArray payload;
  AppendU32(payload, kShareHandOffVersion);
  // Files come first and the text last, so two files and a text give a count of 3.
  AppendU32(payload, static_cast<std::uint32_t>(content.files.size() + (content.text ? 1 : 0)));
  for (const QString& path : content.files) {
    AppendEntry(payload, 1, path);
  }
  if (content.text) {
    AppendEntry(payload, 2, *content.text);
  }
  return payload;
}

bool ForwardSharedContent(QLocalSocket* target, const SharedContent& content) {
  if (target == nullptr || content.empty()) {
    return false;
  }
  const QByteArray payload = BuildShareHandOffPayload(content);
  QByteArray record;
  char tag[8];
  qToLittleEndian(kShareHandOffTag, tag);
  record.append(tag, 8);
  AppendU32(record, static_cast<std::uint32_t>(payload.size()));
  record.append(payload);

  // One deadline covers the write, the flush and the answer together; each wait gets only what is
  // left of it.
  const QDeadlineTimer deadline(kShareHandOffTimeoutMs);
  // A partial write counts as failure.
  if (target->write(record) != record.size()) {
    return false;
  }
  while (target->bytesToWrite() > 0) {
    if (!target->waitForBytesWritten(int(deadline.remainingTime()))) {
      return false;
    }
  }
  while (target->bytesAvailable() < 1) {
    if (!target->waitForReadyRead(int(deadline.remainingTime()))) {
      return false;
    }
  }
  char answer = 0;
  // Only the first answer byte is read, and any non-zero byte means the share was accepted.
  return target->getChar(&answer) && answer != 0;
}

bool ParseForwardedShare(const ShareHandOffRecord* record, SharedContent* output) {
  if (record == nullptr || output == nullptr || record->tag != kShareHandOffTag) {
    return false;
  }
  PayloadReader reader(record->payload);
  std::uint32_t version = 0;
  std::uint32_t count = 0;
  // The version and the count are checked before any entry is read, so an oversized count fails
  // before anything is collected.
  if (!reader.ReadU32(&version) || version != kShareHandOffVersion || !reader.ReadU32(&count) ||
      count > kMaximumHandOffEntries) {
    return false;
  }
  SharedContent collected;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t kind = 0;
    std::uint32_t units = 0;
    if (!reader.ReadU8(&kind) || !reader.ReadU32(&units)) {
      return false;
    }
    // Dividing left() instead of doubling units cannot overflow; 5 units with 9 bytes left fail,
    // since 9/2 is 4.
    if (units > kMaximumHandOffStringUnits || units > reader.left() / 2) {
      return false;
    }
    QString text = reader.ReadUtf16(units);
    if (kind == 1) {
      // Empty strings are skipped rather than rejected, which keeps SharedContent free of empty
      // paths. A later text entry replaces an earlier one.
      if (!text.isEmpty()) {
        collected.files.append(std::move(text));
      }
    } else if (kind == 2) {
      if (!text.isEmpty()) {
        collected.text = std::move(text);
      }
    } else {
      return false;
    }
  }
  // Leftover bytes or nothing usable fail the whole parse, and output is written only after every
  // check has passed.
  if (reader.left() != 0 || collected.empty()) {
    return false;
  }
  *output = std::move(collected);
  return true;
}
