// A small HTTP/1.1 server on a QTcpServer for the browser receiver. Request
// bodies are streamed to the handler piece by piece, so an upload never sits
// in memory whole. Every answer closes its connection.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "shared/errors.h"

class QTcpSocket;

// The request line and the header fields of one request.
struct HttpRequestHead {
  QByteArray method;  // as sent ("GET")
  QByteArray target;  // as sent ("/upload?token=...")
  int version = 11;   // 10 or 11
  QList<std::pair<QByteArray, QByteArray>> fields;  // in order, names as sent
  std::optional<quint64> contentLength;  // none for a chunked body
  bool chunked = false;

  // The value of the first field of that name (any letter case), or none.
  std::optional<QByteArray> field(QByteArrayView name) const;
  // The target up to the query, not decoded.
  QByteArray path() const;
  // The first query parameter of that name, decoded ('+' is a space), or none.
  std::optional<QString> queryParameter(QStringView name) const;
  bool acceptsGzip() const;
  bool expectsContinue() const;
};

namespace http_server {

// The request header may take at most this many bytes.
inline constexpr qsizetype headerLimit = 32 * 1024;

// Whether an Accept-Encoding value lets the answer be sent gzip-compressed.
bool acceptsGzip(QByteArrayView acceptEncoding);
// The whole of `data` as one gzip member.
QByteArray gzip(QByteArrayView data);
// "Not Found" for 404 and so on; "" for a status without a phrase of ours.
QByteArray reasonPhrase(int status);

}  // namespace http_server

// The request parser, free of sockets. Fed with bytes as they arrive: first the
// head, then the body, which collects until taken.
class HttpRequestParser {
 public:
  HttpRequestParser();
  ~HttpRequestParser();
  HttpRequestParser(const HttpRequestParser&) = delete;
  HttpRequestParser& operator=(const HttpRequestParser&) = delete;

  // Consumes a prefix of `input` and returns its length; 0 means that more
  // input is needed (or that the parser failed or is done).
  qsizetype feed(QByteArrayView input);

  bool headDone() const;
  bool done() const;
  bool failed() const;
  // Valid once headDone().
  const HttpRequestHead& head() const;
  // The body bytes parsed since the last call.
  QByteArray takeBody();

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

namespace http_server::detail {
class Connection;
}

// One request on its connection, handed to the server's handler.
class HttpRequest {
 public:
  explicit HttpRequest(std::shared_ptr<http_server::detail::Connection> connection);
  ~HttpRequest();

  const HttpRequestHead& head() const;
  // The client's address (an IPv4-mapped one as plain IPv4).
  QHostAddress peerAddress() const;

  // The next piece of the body, or none after its end. Fails with
  // HttpConnectionError when the connection broke or the body is malformed.
  // A client that waits for "100 Continue" gets it on the first call.
  QCoro::Task<std::optional<QByteArray>> readBody();

  // Sends the answer (compressed when the client accepts gzip) and closes the
  // connection after it. Only the first answer counts; an answer on a closed
  // connection is dropped.
  void respond(int status, QByteArrayView contentType, QByteArray body);

 private:
  std::shared_ptr<http_server::detail::Connection> _connection;
};

// The connection broke or the request could not be read.
class HttpConnectionError : public AppError {
 public:
  using AppError::AppError;
};

// How long the server waits; tests shorten them.
struct HttpServerTimings {
  // A connection that sends nothing for this long while its request head or
  // body is expected is closed: a stalled upload would hold the one upload
  // slot, and idle connections need no token.
  std::chrono::milliseconds idle{30'000};
  // After a failed accept (no file descriptor left, say) accepting pauses
  // this long, then tries again.
  std::chrono::milliseconds acceptPause{1'000};
};

class HttpServer : public QObject {
  Q_OBJECT

 public:
  // Called once per request whose head arrived, on a later event-loop turn.
  using Handler = std::function<void(std::shared_ptr<HttpRequest>)>;

  explicit HttpServer(Handler handler, HttpServerTimings timings = {}, QObject* parent = nullptr);
  ~HttpServer() override;

  // Listens on the IPv4 any-address at a port the system chooses.
  bool listen();
  quint16 port() const;
  QString errorString() const;
  // Stops listening and drops every open connection at once.
  void close();

 private:
  friend class http_server::detail::Connection;
  void accept(QTcpSocket* socket);
  void dispatch(std::shared_ptr<HttpRequest> request);
  void forget(http_server::detail::Connection* connection);

  struct Impl;
  std::unique_ptr<Impl> _impl;
};
