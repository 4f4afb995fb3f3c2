// The only file that includes Boost.Beast: its parser is slow to compile.
#include "services/web_receiver/http_server.h"

#include <sys/socket.h>

#include <coroutine>
#include <cstdint>
#include <limits>

#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>
#include <zlib.h>

#include "services/connection_listener.h"
#include "shared/logging.h"

namespace beast_http = boost::beast::http;
using boost::beast::error_code;
using boost::beast::string_view;

// ---------------------------------------------------------------- head

namespace {

// Header field names match without regard to letter case, so "content-length" finds a field sent
// as "Content-Length".
bool sameFieldName(QByteArrayView a, QByteArrayView b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Returns the digit's value from 0 to 15, or -1 for any other character; callers use the -1 as the
// "not a hex digit" test.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// '+' is a space and "%hh" a byte; a '%' without two hex digits stays as it is.
QString decodeQueryComponent(QByteArrayView text) {
  QByteArray bytes;
  // Decoding only ever shrinks the text, since three bytes "%hh" become one, so the input size is
  // enough room.
  bytes.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      bytes.append(' ');
    } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
               hexValue(text[i + 2]) >= 0) {
      // For example, "%41" gives 4 * 16 + 1 = 65; i then skips past the two digits it has just
      // used.
      bytes.append(char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
      i += 2;
    } else {
      bytes.append(c);
    }
  }
  // The bytes are read as UTF-8 only once the whole component is assembled, so a character spread
  // over several "%hh" escapes comes out whole.
  return QString::fromUtf8(bytes);
}

// The field's value split at commas, each part trimmed, empty parts dropped.
QList<QByteArray> listElements(QByteArrayView value) {
  QList<QByteArray> elements;
  for (const QByteArray& part : value.toByteArray().split(',')) {
    QByteArray element = part.trimmed();
    if (!element.isEmpty()) elements.append(element);
  }
  return elements;
}

}  // namespace

// Searches the fields in arrival order, so a field sent more than once answers with its first
// value only.
std::optional<QByteArray> HttpRequestHead::field(QByteArrayView name) const {
  for (const auto& [fieldName, value] : fields) {
    if (sameFieldName(fieldName, name)) return value;
  }
  return std::nullopt;
}

QByteArray HttpRequestHead::path() const {
  const qsizetype query = target.indexOf('?');
  // For example, "/upload?name=a" gives "/upload"; a target without '?' is returned whole.
  return query < 0 ? target : target.left(query);
}

std::optional<QString> HttpRequestHead::queryParameter(QStringView name) const {
  const qsizetype start = target.indexOf('?');
  if (start < 0) return std::nullopt;
  // Only the text after the first '?' is split into '&'-separated pairs; an empty pair decodes to
  // an empty key and matches only an empty name.
  const QList<QByteArray> pairs = target.mid(start + 1).split('&');
  for (const QByteArray& pair : pairs) {
    const qsizetype equals = pair.indexOf('=');
    const QByteArray key = equals < 0 ? pair : pair.left(equals);
    // Keys are compared after decoding, so a key sent as "na%6De" still matches "name".
    if (decodeQueryComponent(key) != name) continue;
    // A key sent without '=' gives an empty string rather than none, so a present but valueless
    // parameter stays distinguishable from a missing one.
    return equals < 0 ? QString() : decodeQueryComponent(pair.mid(equals + 1));
  }
  return std::nullopt;
}

bool HttpRequestHead::acceptsGzip() const {
  const auto value = field("Accept-Encoding");
  return value && http_server::acceptsGzip(*value);
}

bool HttpRequestHead::expectsContinue() const {
  // An Expect field from an HTTP/1.0 client is ignored, because "100 Continue" is an HTTP/1.1
  // interim answer.
  if (version < 11) return false;
  const auto value = field("Expect");
  return value && value->trimmed().compare("100-continue", Qt::CaseInsensitive) == 0;
}

namespace http_server {

// For each coding the last q-value listed is kept, and an explicit gzip entry overrides "*". For
// example, "gzip;q=0, *" refuses gzip even though "*" allows it, "*;q=0.5" alone allows it, and a
// value naming neither refuses it.
bool acceptsGzip(QByteArrayView acceptEncoding) {
  std::optional<double> gzipWeight;
  std::optional<double> anyWeight;
  for (const QByteArray& element : listElements(acceptEncoding)) {
    const QList<QByteArray> parts = element.split(';');
    const QByteArray coding = parts.first().trimmed().toLower();
    // Without a q parameter a coding weighs 1.0; a q value that does not parse counts as 0, which
    // refuses that coding.
    double weight = 1.0;
    for (qsizetype i = 1; i < parts.size(); ++i) {
      const QByteArray parameter = parts[i].trimmed();
      if (parameter.size() >= 2 && (parameter[0] == 'q' || parameter[0] == 'Q') &&
          parameter[1] == '=') {
        bool ok = false;
        weight = parameter.mid(2).trimmed().toDouble(&ok);
        if (!ok) weight = 0.0;
      }
    }
    if (coding == "gzip" || coding == "x-gzip") {
      gzipWeight = weight;
    } else if (coding == "*") {
      anyWeight = weight;
    }
  }
  if (gzipWeight) return *gzipWeight > 0.0;
  return anyWeight && *anyWeight > 0.0;
}

QByteArray gzip(QByteArrayView data) {
  // Zero-initialised, so zlib uses its default allocator and the fields filled in below start from
  // a known state.
  z_stream stream{};
  // 15 window bits plus 16: a gzip wrapper instead of zlib's.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    throw AppError(QStringLiteral("The answer could not be compressed."));
  }
  // deflateBound gives the largest output the input can compress to, so one deflate call with
  // Z_FINISH can write the whole stream into this buffer.
  QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = uInt(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = uInt(out.size());
  const int result = deflate(&stream, Z_FINISH);
  // The output size is read before deflateEnd frees the stream's state; ending before the result
  // check also frees that state when compression fails.
  const auto written = qsizetype(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) {
    throw AppError(QStringLiteral("The answer could not be compressed."));
  }
  // Cuts the buffer from the deflateBound estimate down to the bytes actually written.
  out.truncate(written);
  return out;
}

QByteArray reasonPhrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    // An unlisted status gets an empty phrase, leaving a status line that ends right after the
    // space following the code.
    default: return "";
  }
}

}  // namespace http_server

// ---------------------------------------------------------------- parser

struct HttpRequestParser::Impl : beast_http::basic_parser<true> {
  HttpRequestHead head;
  QByteArray body;
  // Set by feed on any parse error other than need_more, and never cleared, so every later feed
  // returns 0.
  bool failedFlag = false;

  Impl() {
    header_limit(std::uint32_t(http_server::headerLimit));
    // The owner counts the body; boost::none is mishandled by this Beast.
    body_limit(std::numeric_limits<std::uint64_t>::max());
  }

  void on_request_impl(beast_http::verb, string_view method, string_view target, int version,
                       error_code&) override {
    // The method is kept as sent text and the verb enum is ignored, so routing compares the raw
    // bytes such as "GET".
    head.method = QByteArray(method.data(), qsizetype(method.size()));
    head.target = QByteArray(target.data(), qsizetype(target.size()));
    head.version = version;
  }

  void on_response_impl(int, string_view, int, error_code& ec) override {
    // A request parser does not report responses, but the base class requires this override; any
    // call would fail the parse.
    ec = beast_http::error::bad_version;
  }

  void on_field_impl(beast_http::field, string_view name, string_view value,
                     error_code&) override {
    head.fields.append({QByteArray(name.data(), qsizetype(name.size())),
                        QByteArray(value.data(), qsizetype(value.size()))});
  }

  void on_header_impl(error_code&) override {
    // Runs once the whole head is parsed; contentLength stays none when the request declares no
    // length.
    head.chunked = chunked();
    if (const auto length = content_length()) head.contentLength = *length;
  }

  void on_body_init_impl(boost::optional<std::uint64_t> const&, error_code&) override {}

  std::size_t on_body_impl(string_view data, error_code&) override {
    // Returning the full size tells the parser every byte was taken, so the body collects here
    // until takeBody.
    body.append(data.data(), qsizetype(data.size()));
    return data.size();
  }

  void on_chunk_header_impl(std::uint64_t, string_view, error_code&) override {}

  std::size_t on_chunk_body_impl(std::uint64_t, string_view data, error_code&) override {
    // Chunk data goes into the same buffer as a length-delimited body, so takeBody looks the same
    // for both framings.
    body.append(data.data(), qsizetype(data.size()));
    return data.size();
  }

  void on_finish_impl(error_code&) override {}
};

HttpRequestParser::HttpRequestParser() : _impl(std::make_unique<Impl>()) {}
HttpRequestParser::~HttpRequestParser() = default;

qsizetype HttpRequestParser::feed(QByteArrayView input) {
  if (_impl->failedFlag || _impl->is_done() || input.isEmpty()) return 0;
  error_code ec;
  const std::size_t used =
      _impl->put(boost::asio::const_buffer(input.data(), std::size_t(input.size())), ec);
  // need_more is not a failure: the parser took what it could, possibly nothing, such as a partial
  // header line, and waits for more bytes.
  if (ec == beast_http::error::need_more) return qsizetype(used);
  if (ec) {
    _impl->failedFlag = true;
    return 0;
  }
  return qsizetype(used);
}

bool HttpRequestParser::headDone() const { return _impl->is_header_done(); }
bool HttpRequestParser::done() const { return _impl->is_done(); }
bool HttpRequestParser::failed() const { return _impl->failedFlag; }
const HttpRequestHead& HttpRequestParser::head() const { return _impl->head; }
// Leaves an empty buffer behind, so each call returns only the bytes parsed since the previous
// one.
QByteArray HttpRequestParser::takeBody() { return std::exchange(_impl->body, {}); }

// ---------------------------------------------------------------- connection

namespace http_server::detail {

namespace {
// What one read takes from the socket; Qt holds at most socketBuffer more.
constexpr qint64 readPiece = 64 * 1024;
constexpr qint64 socketBuffer = 256 * 1024;
// After the answer, what the client still sends is read and dropped for this
// long, so that closing does not reset the connection under the answer.
constexpr int lingerMs = 5000;
}  // namespace

// Shared ownership is held by the server's connection table, by each HttpRequest, and by a running
// readBody. The phase moves from head to handling to closing to closed and never goes back.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(HttpServer* server, QTcpSocket* socket, std::chrono::milliseconds idle)
      : _server(server), _socket(socket) {
    _linger.setSingleShot(true);
    _linger.setInterval(lingerMs);
    _idle.setSingleShot(true);
    _idle.setInterval(idle);
  }

  // Signals are disconnected before abort, so the abort cannot call back into this object while it
  // is being destroyed; deleteLater lets the socket outlive a signal that may still be running on
  // it.
  ~Connection() {
    _linger.stop();
    _idle.stop();
    _socket->disconnect();
    _socket->abort();
    _socket->deleteLater();
  }

  void start() {
    // The socket is the context object, so these lambdas stop firing once the socket is deleted.
    QObject::connect(_socket, &QTcpSocket::readyRead, _socket, [this] { onReadyRead(); });
    QObject::connect(_socket, &QTcpSocket::bytesWritten, _socket, [this] { onBytesWritten(); });
    QObject::connect(_socket, &QTcpSocket::disconnected, _socket, [this] { onClosed(); });
    QObject::connect(_socket, &QTcpSocket::errorOccurred, _socket, [this] {
      // An error on a socket that is still connected does not end the connection; only a lost
      // connection does.
      if (_socket->state() != QAbstractSocket::ConnectedState) onClosed();
    });
    QObject::connect(&_linger, &QTimer::timeout, _socket, [this] { _socket->abort(); });
    QObject::connect(&_idle, &QTimer::timeout, _socket, [this] { abort(); });
    _idle.start();
    // Called once directly, because bytes may have arrived before readyRead was connected.
    onReadyRead();
  }

  void abort() {
    _socket->abort();
    // Calling onClosed directly moves the phase to closed whether or not the abort emits
    // disconnected.
    onClosed();
  }

  const HttpRequestHead& head() const { return _parser.head(); }
  QHostAddress peerAddress() const { return _socket->peerAddress(); }

  QCoro::Task<std::optional<QByteArray>> readBody() {
    // Keeps this connection alive across suspensions, even after onClosed has let the server
    // forget it.
    auto keep = shared_from_this();
    if (continuePending()) {
      _socket->write("HTTP/1.1 100 Continue\r\n\r\n");
      _continueSent = true;
    }
    // The order matters: parsed body bytes are handed out before the end or an error is reported,
    // and buffered input is fed before the socket is read again.
    for (;;) {
      QByteArray piece = _parser.takeBody();
      if (!piece.isEmpty()) co_return piece;
      if (_parser.done()) co_return std::nullopt;
      if (_parser.failed()) {
        throw HttpConnectionError(QStringLiteral("The request body is malformed."));
      }
      if (_phase != Phase::handling) {
        throw HttpConnectionError(QStringLiteral("The connection was closed."));
      }
      if (!_input.isEmpty()) {
        const qsizetype used = _parser.feed(_input);
        _input.remove(0, used);
        // When nothing was used and there is no failure, the parser is waiting on an incomplete
        // piece of framing such as a chunk size line; once that exceeds headerLimit bytes, the
        // body is treated as malformed.
        if (used > 0 || _parser.failed()) continue;
        if (_input.size() > http_server::headerLimit) {
          throw HttpConnectionError(QStringLiteral("The request body is malformed."));
        }
      }
      // At most readPiece bytes are read per step; the socket's own buffer is capped in accept, so
      // a fast sender is held back rather than stored.
      const QByteArray more = _socket->read(readPiece);
      if (!more.isEmpty()) {
        _input.append(more);
        continue;
      }
      if (_socket->state() != QAbstractSocket::ConnectedState) {
        throw HttpConnectionError(QStringLiteral("The connection was closed."));
      }
      co_await ChangeAwaiter{*this};
    }
  }

  void respond(int status, QByteArrayView contentType, QByteArray body) {
    if (_phase != Phase::handling) return;
    QByteArray encoding;
    if (!body.isEmpty() && head().acceptsGzip()) {
      body = http_server::gzip(body);
      encoding = "Content-Encoding: gzip\r\n";
    }
    // The phase changes only after gzip succeeds, so a failed compression leaves the request still
    // answerable.
    _phase = Phase::closing;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' +
                     http_server::reasonPhrase(status) + "\r\n";
    if (!contentType.isEmpty()) out += "Content-Type: " + contentType.toByteArray() + "\r\n";
    out += encoding;
    out += "Vary: Accept-Encoding\r\n";
    // The length is that of the body as sent, after any compression.
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += body;
    beginClosing(out);
  }

 private:
  enum class Phase { head, handling, closing, closed };

  // A body read waits here; so long it counts as idle.
  struct ChangeAwaiter {
    Connection& connection;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) noexcept {
      connection._waiter = handle;
      connection._idle.start();
    }
    void await_resume() const noexcept {}
  };

  bool continuePending() const {
    return !_continueSent && _phase == Phase::handling && !_parser.done() &&
           head().expectsContinue();
  }

  // Resumes a waiting body read on a later turn, outside the socket's signal.
  void wake() {
    // Any new data or a close counts as activity. Exchanging the handle out means a suspended read
    // is resumed at most once, and the queued call runs it after the socket's signal returns.
    _idle.stop();
    if (!_waiter) return;
    QMetaObject::invokeMethod(
        _socket, [handle = std::exchange(_waiter, {})] { handle.resume(); },
        Qt::QueuedConnection);
  }

  void onReadyRead() {
    switch (_phase) {
      case Phase::head: readHead(); break;
      case Phase::handling: wake(); break;
      // After the answer, incoming bytes are read and thrown away so they do not fill the socket
      // buffer.
      case Phase::closing: _socket->readAll(); break;
      case Phase::closed: break;
    }
  }

  void readHead() {
    _input.append(_socket->readAll());
    const qsizetype used = _parser.feed(_input);
    _input.remove(0, used);
    // Any bytes the parser did not take stay in _input, where readBody feeds them later.
    if (_parser.headDone()) {
      _idle.stop();
      _phase = Phase::handling;
      // _server is a QPointer, so a request arriving after the server is destroyed is not
      // dispatched.
      if (_server) _server->dispatch(std::make_shared<HttpRequest>(shared_from_this()));
      return;
    }
    if (_parser.failed() || _input.size() > http_server::headerLimit) {
      _idle.stop();
      _phase = Phase::closing;
      beginClosing("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    }
    // Restarted on every piece of the head, so the idle limit counts from the last bytes received,
    // not from the connection's start.
    _idle.start();
  }

  void beginClosing(const QByteArray& answer) {
    _input.clear();
    _socket->write(answer);
    // Discards anything left unread before the answer, so only bytes arriving afterwards are
    // drained.
    _socket->readAll();
    _linger.start();
    // Tried right away, because an answer that is already written emits no further bytesWritten.
    onBytesWritten();
  }

  // Once the answer is with the system, the write side is shut: the client
  // sees the end, and what it still sends is dropped until it closes.
  void onBytesWritten() {
    // The write side is shut only once, after every byte of the answer has left Qt's buffer.
    if (_phase != Phase::closing || _writeShut || _socket->bytesToWrite() > 0) return;
    _writeShut = true;
    ::shutdown(int(_socket->socketDescriptor()), SHUT_WR);
  }

  void onClosed() {
    if (_phase == Phase::closed) return;
    _phase = Phase::closed;
    _linger.stop();
    _idle.stop();
    // Wakes a suspended readBody, which then sees the closed phase and throws.
    wake();
    // The removal is queued and holds only a weak pointer, so the table does not drop its owning
    // pointer while this object's own call stack is still running; if the connection is already
    // gone, nothing is removed.
    QMetaObject::invokeMethod(
        _socket,
        [server = _server, weak = weak_from_this()] {
          const auto connection = weak.lock();
          if (server && connection) server->forget(connection.get());
        },
        Qt::QueuedConnection);
  }

  QPointer<HttpServer> _server;
  QTcpSocket* _socket;
  QTimer _linger;
  QTimer _idle;  // runs while the head or a body piece is awaited
  HttpRequestParser _parser;
  QByteArray _input;
  Phase _phase = Phase::head;
  bool _continueSent = false;
  bool _writeShut = false;
  std::coroutine_handle<> _waiter;

  friend class ::HttpRequest;
};

}  // namespace http_server::detail

// ---------------------------------------------------------------- request

using http_server::detail::Connection;

HttpRequest::HttpRequest(std::shared_ptr<Connection> connection)
    : _connection(std::move(connection)) {}

// A request dropped without an answer closes its connection.
HttpRequest::~HttpRequest() {
  // Only a connection still in handling is aborted; an answered one is left to finish its closing
  // drain.
  if (_connection->_phase == Connection::Phase::handling) _connection->abort();
}

const HttpRequestHead& HttpRequest::head() const { return _connection->head(); }

QHostAddress HttpRequest::peerAddress() const {
  const QHostAddress address = _connection->peerAddress();
  bool isIPv4 = false;
  const quint32 ipv4 = address.toIPv4Address(&isIPv4);
  return isIPv4 ? QHostAddress(ipv4) : address;
}

QCoro::Task<std::optional<QByteArray>> HttpRequest::readBody() { return _connection->readBody(); }

void HttpRequest::respond(int status, QByteArrayView contentType, QByteArray body) {
  _connection->respond(status, contentType, std::move(body));
}

// ---------------------------------------------------------------- server

struct HttpServer::Impl {
  Impl(HttpServer* server, Handler handler, HttpServerTimings timings)
      : listener([server](QTcpSocket* socket) { server->accept(socket); }, timings.acceptPause, lcWebReceiver),
        handler(std::move(handler)),
        timings(timings) {}

  ConnectionListener listener;
  Handler handler;
  HttpServerTimings timings;
  // Owns every live connection; an entry leaves through forget or close.
  QHash<Connection*, std::shared_ptr<Connection>> connections;
};

HttpServer::HttpServer(Handler handler, HttpServerTimings timings, QObject* parent)
    : QObject(parent), _impl(std::make_unique<Impl>(this, std::move(handler), timings)) {}

HttpServer::~HttpServer() { close(); }

bool HttpServer::listen() { return _impl->listener.listen(); }

quint16 HttpServer::port() const { return _impl->listener.port(); }

QString HttpServer::errorString() const { return _impl->listener.errorString(); }

void HttpServer::close() {
  _impl->listener.close();
  // The table is taken out first, so the queued forget calls that the aborts trigger find nothing
  // left to remove.
  const auto connections = std::exchange(_impl->connections, {});
  for (const auto& connection : connections) connection->abort();
}

void HttpServer::accept(QTcpSocket* socket) {
  // Caps what Qt buffers from the socket, so an unread body holds back the sender.
  socket->setReadBufferSize(http_server::detail::socketBuffer);
  auto connection = std::make_shared<Connection>(this, socket, _impl->timings.idle);
  _impl->connections.insert(connection.get(), connection);
  connection->start();
}

// Queued, so the handler never runs inside readHead or a socket signal.
void HttpServer::dispatch(std::shared_ptr<HttpRequest> request) {
  QMetaObject::invokeMethod(
      this,
      [this, request = std::move(request)] {
        if (_impl->handler) _impl->handler(request);
      },
      Qt::QueuedConnection);
}

// Removing the last owning pointer destroys the connection, which closes and deletes its socket.
void HttpServer::forget(Connection* connection) { _impl->connections.remove(connection); }
