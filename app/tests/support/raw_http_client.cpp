/*
 * Implements the byte-exact client. RawHttpConnection collects every byte the socket delivers into
 * one buffer while runUntil keeps the event loop running, and reply() waits for the server to
 * close before handing that buffer to parseHttpReply. parseHttpReply skips any interim 100 heads,
 * splits the final head into status and fields, and trims the body to Content-Length. The request
 * builders, gunzip and residentBytes are standalone helpers for building requests and checking
 * answers.
 */
#include "raw_http_client.h"

#include <unistd.h>

#include <QFile>
#include <QHostAddress>

#include <zlib.h>

#include "embedding/testing/wait.h"

namespace test_support {

using embedding::testing::runUntil;

// Names are compared case-insensitively and the first match wins when a field is repeated.
std::optional<QByteArray> HttpReply::field(QByteArrayView name) const {
  for (const auto& [key, value] : fields) {
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  }
  return std::nullopt;
}

HttpReply parseHttpReply(QByteArray bytes) {
  HttpReply reply;
  // Each "100" head is moved into interim and the loop parses the rest. For "HTTP/1.1 100
  // Continue\r\n\r\n" followed by a 200 answer, the first 25 bytes go into interim and the status
  // becomes 200.
  for (;;) {
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    // Without a blank line ending a head, the default reply is returned, which has status 0.
    if (end < 0) return {};
    // Lines are split on '\n' only, and the '\r' left at each line's end is removed by trimmed().
    const QList<QByteArray> lines = bytes.left(end).split('\n');
    const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
    if (statusLine.size() < 2 || !statusLine[0].startsWith("HTTP/1.")) return {};
    const int status = statusLine[1].toInt();
    if (status == 100) {
      reply.interim += bytes.left(end + 4);
      bytes.remove(0, end + 4);
      continue;
    }
    reply.status = status;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const qsizetype colon = line.indexOf(':');
      if (colon > 0) reply.fields.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    reply.body = bytes.mid(end + 4);
    // A body shorter than Content-Length means the reply is incomplete, so status 0 is returned;
    // bytes beyond it are dropped. Without the field, the body is everything received up to the
    // close.
    if (const auto length = reply.field("Content-Length")) {
      if (reply.body.size() < length->toLongLong()) return {};
      reply.body.truncate(length->toLongLong());
    }
    return reply;
  }
}

// Binding first sets the source address, but the target is always loopback. The wait ends on
// either success or failure and its result is not checked, so callers use connected().
RawHttpConnection::RawHttpConnection(quint16 port, const QHostAddress& from) {
  if (!from.isNull()) {
    _socket.bind(from);
  }
  _socket.connectToHost(QHostAddress::LocalHost, port);
  runUntil([this] {
    return _socket.state() == QAbstractSocket::ConnectedState ||
           _socket.state() == QAbstractSocket::UnconnectedState;
  });
}

// Does not wait; the bytes go out when the event loop next runs.
void RawHttpConnection::send(const QByteArray& bytes) { _socket.write(bytes); }

bool RawHttpConnection::sendAll(const QByteArray& bytes, std::chrono::milliseconds timeout) {
  _socket.write(bytes);
  // True only when Qt's write buffer drained and the socket is still connected, so a server that
  // closes during the write gives false.
  return runUntil([this] { return _socket.bytesToWrite() == 0 || !connected(); }, timeout) &&
         connected();
}

const QByteArray& RawHttpConnection::received() {
  // Whatever is readable now is appended, and earlier bytes are kept, so repeated calls return the
  // whole stream so far.
  _received += _socket.readAll();
  return _received;
}

bool RawHttpConnection::waitForReceived(QByteArrayView needle, std::chrono::milliseconds timeout) {
  return runUntil([&] { return received().contains(needle); }, timeout);
}

bool RawHttpConnection::waitForClosed(std::chrono::milliseconds timeout) {
  return runUntil(
      [this] {
        // The socket is drained on each poll, so bytes that arrive just before the close are kept
        // in the buffer.
        received();
        return _socket.state() == QAbstractSocket::UnconnectedState;
      },
      timeout);
}

HttpReply RawHttpConnection::reply(std::chrono::milliseconds timeout) {
  // The wait's result is ignored: after a timeout, whatever arrived is parsed, and an incomplete
  // reply comes out as status 0.
  waitForClosed(timeout);
  return parseHttpReply(received());
}

HttpReply httpExchange(quint16 port, const QByteArray& request, const QHostAddress& from) {
  RawHttpConnection connection(port, from);
  connection.send(request);
  return connection.reply();
}

QByteArray postRequest(const QByteArray& target, const QByteArray& body,
                       const QByteArray& extraFields) {
  // Content-Length is taken from the body's size. Each of extraFields must end in "\r\n", because
  // the blank line that ends the head follows it directly.
  return "POST " + target + " HTTP/1.1\r\nHost: test\r\nContent-Type: application/octet-stream\r\n" +
         "Content-Length: " + QByteArray::number(body.size()) + "\r\n" + extraFields + "\r\n" + body;
}

QByteArray getRequest(const QByteArray& target, const QByteArray& extraFields) {
  return "GET " + target + " HTTP/1.1\r\nHost: test\r\n" + extraFields + "\r\n";
}

std::optional<QByteArray> gunzip(const QByteArray& data) {
  z_stream stream{};
  // windowBits 15 plus 16 tells zlib to expect a gzip wrapper rather than a raw or zlib stream.
  if (inflateInit2(&stream, 15 + 16) != Z_OK) return std::nullopt;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = uInt(data.size());
  QByteArray out;
  char buffer[16384];
  int result = Z_OK;
  // inflate keeps returning Z_OK while it makes progress; it stops at the end of the member or on
  // an error, including input that ran out before the end.
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
  }
  // Bytes left over after the first member also count as a failure, so input holding several
  // concatenated members is rejected.
  const bool complete = result == Z_STREAM_END && stream.avail_in == 0;
  inflateEnd(&stream);
  if (!complete) return std::nullopt;
  return out;
}

qint64 residentBytes() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return -1;
  const QList<QByteArray> parts = statm.readAll().split(' ');
  if (parts.size() < 2) return -1;
  // The second field of statm is resident pages; for example 3000 pages of 4096 bytes gives
  // 12288000 bytes.
  return parts[1].toLongLong() * sysconf(_SC_PAGESIZE);
}

}  // namespace test_support
