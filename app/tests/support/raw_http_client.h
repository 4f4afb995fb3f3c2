// A byte-exact HTTP client for tests: it sends what the test writes and reads
// until the server closes, so broken requests and partial bodies can be sent.
// It waits on the event loop, so a server in the same process keeps running.
#pragma once

#include <chrono>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpSocket>

namespace test_support {

struct HttpReply {
  int status = 0;  // 0: no answer
  QList<std::pair<QByteArray, QByteArray>> fields;
  QByteArray body;  // as sent (not decompressed)
  QByteArray interim;  // any "100 Continue" heads before the answer

  std::optional<QByteArray> field(QByteArrayView name) const;
};

// The reply in `bytes`, or status 0 when they hold no complete one.
HttpReply parseHttpReply(QByteArray bytes);

class RawHttpConnection {
 public:
  // Connects to the loopback port, from the address `from` when it is set.
  explicit RawHttpConnection(quint16 port, const QHostAddress& from = {});

  bool connected() const { return _socket.state() == QAbstractSocket::ConnectedState; }
  void send(const QByteArray& bytes);
  // Writes and waits until Qt handed everything to the system.
  bool sendAll(const QByteArray& bytes, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Runs the loop until the received bytes contain `needle`.
  bool waitForReceived(QByteArrayView needle,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Runs the loop until the server closed the connection.
  bool waitForClosed(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits for the close and parses what arrived.
  HttpReply reply(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  void abort() { _socket.abort(); }
  QTcpSocket& socket() { return _socket; }
  const QByteArray& received();

 private:
  QTcpSocket _socket;
  QByteArray _received;
};

// Sends one request on a new connection and returns the answer.
HttpReply httpExchange(quint16 port, const QByteArray& request, const QHostAddress& from = {});

// "POST <target> HTTP/1.1" with a Content-Length body.
QByteArray postRequest(const QByteArray& target, const QByteArray& body,
                       const QByteArray& extraFields = {});
QByteArray getRequest(const QByteArray& target, const QByteArray& extraFields = {});

// The gzip member in `data`, inflated; none when it is not valid gzip.
std::optional<QByteArray> gunzip(const QByteArray& data);

// This process's resident memory in bytes.
qint64 residentBytes();

}  // namespace test_support
