/*
 * Runs the browser upload receiver: start creates an HttpServer with a random token and a
 * six-digit code, and stop drops the server together with both secrets. Each request is sorted by
 * routeRequest, and all but uploads are answered at once. An upload is streamed into its own
 * staging folder, handed to PlatformService to publish, reported through the upload callback, and
 * then answered. Only one upload runs at a time, and wrong codes are counted per client address
 * inside a time window, which blocks further upload attempts from that address.
 */
#include "services/web_receiver/web_receive_service.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>

#include "services/web_receiver/http_server.h"
#include "services/network_interfaces.h"
#include "services/platform_service.h"
#include "services/web_receiver/web_upload_page.h"
#include "shared/errors.h"
#include "shared/file_name_limit.h"
#include "shared/formatters.h"
#include "shared/logging.h"

namespace web_receive {

namespace {

// Compares a secret without stopping at the first differing byte.
bool secretMatches(const std::optional<QString>& given, const std::optional<QString>& expected) {
  // A missing secret on either side never matches, so requests are refused while no token or code
  // is set.
  if (!given || !expected) return false;
  const QByteArray a = given->toUtf8();
  const QByteArray b = expected->toUtf8();
  // Only the length can end the comparison early; equal-length inputs are always compared in full.
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (qsizetype i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace

RequestRoute routeRequest(const HttpRequestHead& head, const std::optional<QString>& token,
                          const std::optional<QString>& code, bool uploading,
                          bool wrongCodesSpent) {
  // The token is checked before anything else, so any request without it gets 404, whatever its
  // path.
  if (!secretMatches(head.queryParameter(u"token"), token)) return {RequestAction::notFound, {}};
  const QByteArray path = head.path();
  if (head.method == "GET" && path == "/") return {RequestAction::page, {}};
  if (head.method == "POST" && path == "/upload") {
    // The lockout is checked before the code, so guesses from a locked-out address are neither
    // tested nor counted.
    if (wrongCodesSpent) return {RequestAction::tooManyWrongCodes, {}};
    if (uploading) return {RequestAction::busy, {}};
    if (!secretMatches(head.queryParameter(u"code"), code)) return {RequestAction::wrongCode, {}};
    const std::optional<QString> name = head.queryParameter(u"name");
    // A missing or blank name is refused before any body is read.
    if (!name || name->trimmed().isEmpty()) return {RequestAction::noName, {}};
    return {RequestAction::upload, *name};
  }
  return {RequestAction::unsupported, {}};
}

QString safeFileName(const QString& name) {
  QString path = name;
  // Both kinds of slash count as separators and only the last part is kept: "C:\docs\a.txt" gives
  // "a.txt".
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  const QString last = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).trimmed();
  if (last.isEmpty()) return QStringLiteral("Uploaded file");
  QString safe;
  safe.reserve(last.size());
  for (const QChar c : last) {
    // Characters at or below 0x1F, the control characters, are dropped; everything else is kept as
    // sent.
    if (c.unicode() > 0x1F) safe.append(c);
  }
  // A name of control characters only would leave nothing to publish under.
  return safe.isEmpty() ? QStringLiteral("Uploaded file") : safe;
}

QString escapeHtml(const QString& text) {
  QString escaped = text;
  // '&' goes first, so the ampersands in the entities added after it are not escaped a second
  // time.
  escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"));
  escaped.replace(QLatin1Char('<'), QLatin1String("&lt;"));
  escaped.replace(QLatin1Char('>'), QLatin1String("&gt;"));
  escaped.replace(QLatin1Char('"'), QLatin1String("&quot;"));
  escaped.replace(QLatin1Char('\''), QLatin1String("&#39;"));
  return escaped;
}

bool isPrivateAddress(const QString& address) {
  if (address.startsWith(QLatin1String("10.")) || address.startsWith(QLatin1String("192.168."))) {
    return true;
  }
  if (!address.startsWith(QLatin1String("172."))) return false;
  bool ok = false;
  const int second = address.section(QLatin1Char('.'), 1, 1).toInt(&ok);
  return ok && second >= 16 && second <= 31;
}

// Prefers the first private address in list order, then any first address, and gives none for an
// empty list.
std::optional<QString> chooseLocalAddress(const QStringList& addresses) {
  for (const QString& address : addresses) {
    if (isPrivateAddress(address)) return address;
  }
  if (addresses.isEmpty()) return std::nullopt;
  return addresses.first();
}

QString uploadPage(const QString& token, const QString& logoDataUri, const QString& deviceName) {
  // The device name goes in last, so that nothing in it is taken for a placeholder.
  QString page = pageTemplate();
  page.replace(QLatin1String("__KESTROVANE_TOKEN__"), token);
  page.replace(QLatin1String("__KESTROVANE_LOGO_DATA_URI__"), logoDataUri);
  page.replace(QLatin1String("__KESTROVANE_DEVICE_NAME__"), escapeHtml(formatters::shownName(deviceName)));
  return page;
}

}  // namespace web_receive

namespace {

// A uniform number below `bound` from the system's secure source.
quint32 secureBelow(quint32 bound) {
  // Draws are rejected from limit upwards, so that each remainder is equally likely: for bound
  // 900000, 2^32 % 900000 = 167296, so values from 4294800000 upwards are drawn again.
  const quint64 range = quint64(std::numeric_limits<quint32>::max()) + 1;
  const quint64 limit = range - range % bound;
  for (;;) {
    const quint32 value = QRandomGenerator::system()->generate();
    if (value < limit) return value % bound;
  }
}

const auto textPlain = QByteArrayLiteral("text/plain; charset=utf-8");
const auto textHtml = QByteArrayLiteral("text/html; charset=utf-8");

}  // namespace

WebReceiveService::WebReceiveService(QString deviceName, const QByteArray& logoBytes,
                                     UploadCallback onUpload, PlatformService& platform,
                                     QString stagingRoot, qint64 maximumUploadBytes,
                                     HttpServerTimings timings,
                                     web_receive::WrongCodeLimit wrongCodeLimit, QObject* parent)
    : QObject(parent),
      _platform(platform),
      _stagingRoot(std::move(stagingRoot)),
      _deviceName(std::move(deviceName)),
      _onUpload(std::move(onUpload)),
      _logoDataUri(QStringLiteral("data:image/png;base64,") +
                   QString::fromLatin1(logoBytes.toBase64())),
      _maximumUploadBytes(maximumUploadBytes),
      _timings(timings),
      _wrongCodeLimit(std::move(wrongCodeLimit)) {}

WebReceiveService::~WebReceiveService() = default;

bool WebReceiveService::isRunning() const { return _server != nullptr; }

QCoro::Task<void> WebReceiveService::prepareAddress() {
  QStringList addresses;
  const auto interfaces = network_interfaces::list();
  for (const NetworkInterfaceAddresses& interface : interfaces) {
    for (const QHostAddress& ip : interface.addresses) {
      addresses.append(ip.toString());
    }
  }
  // Without any address, _session falls back to loopback.
  _localAddress = web_receive::chooseLocalAddress(addresses);
  co_return;
}

QCoro::Task<WebReceiverSession> WebReceiveService::start() {
  if (!_server) {
    // 24 random bytes give a 48-character hex token.
    QString token = _randomHex(24);
    // 0 to 899999 plus 100000 always gives six digits, from 100000 to 999999.
    QString code = QString::number(secureBelow(900000) + 100000);
    auto handle = [this](std::shared_ptr<HttpRequest> request) {
      auto handling = _handleRequest(std::move(request));
      Q_UNUSED(handling);  // runs on by itself
    };
    auto server = std::make_unique<HttpServer>(handle, _timings);
    if (!server->listen()) {
      throw AppError(QStringLiteral("The browser receiver could not listen: ") +
                     server->errorString());
    }
    // The secrets are stored only after listen succeeds, so a failed start leaves the service
    // stopped and without a token.
    _token = std::move(token);
    _code = std::move(code);
    _server = std::move(server);
  }
  co_return _session();
}

QCoro::Task<void> WebReceiveService::stop() {
  if (!_server) co_return;
  // The server is moved out first, so isRunning is already false while it closes; it is destroyed
  // at the end of this scope.
  std::unique_ptr<HttpServer> server = std::move(_server);
  _token.reset();
  _code.reset();
  _wrongCodes.clear();  // they were guesses at a code that is gone
  server->close();
  co_return;
}

WebReceiverSession WebReceiveService::_session() const {
  const QString address = _localAddress.value_or(QStringLiteral("127.0.0.1"));
  return {QStringLiteral("http://") + address + QLatin1Char(':') +
              QString::number(_server->port()) + QStringLiteral("/?token=") + *_token,
          *_code};
}

QCoro::Task<void> WebReceiveService::_handleRequest(std::shared_ptr<HttpRequest> request) {
  try {
    const QHostAddress client = request->peerAddress();
    const web_receive::RequestRoute route = web_receive::routeRequest(
        request->head(), _token, _code, _isUploading, _wrongCodesSpent(client));
    switch (route.action) {
      case web_receive::RequestAction::notFound:
        _respond(*request, 404, QStringLiteral("Not found."));
        co_return;
      case web_receive::RequestAction::page:
        request->respond(200, textHtml,
                         web_receive::uploadPage(*_token, _logoDataUri, _deviceName).toUtf8());
        co_return;
      case web_receive::RequestAction::busy:
        _respond(*request, 409, QStringLiteral("Another upload is in progress."));
        co_return;
      case web_receive::RequestAction::tooManyWrongCodes:
        _respond(*request, 429, QStringLiteral("Too many incorrect codes. Wait a minute and try again."));
        co_return;
      case web_receive::RequestAction::wrongCode:
        _countWrongCode(client);
        _respond(*request, 403, QStringLiteral("The upload code is incorrect."));
        co_return;
      case web_receive::RequestAction::noName:
        // Answered exactly like a wrong code, but not counted towards the lockout.
        _respond(*request, 403, QStringLiteral("The upload code is incorrect."));
        co_return;
      case web_receive::RequestAction::unsupported:
        _respond(*request, 405, QStringLiteral("Unsupported request."));
        co_return;
      case web_receive::RequestAction::upload:
        break;
    }
    co_await _receiveUpload(request, route.name);
  } catch (...) {
    logging::passedOver(lcWebReceiver, "an upload, answered 500");
    // The answer after an exception is a no-op once an answer was already sent, because respond
    // acts only in the handling phase.
    _respond(*request, 500, QStringLiteral("The upload could not be completed."));
  }
}

bool WebReceiveService::_wrongCodesSpent(const QHostAddress& client) {
  const auto times = _wrongCodes.find(client);
  if (times == _wrongCodes.end()) return false;
  const auto since = _wrongCodeLimit.now() - _wrongCodeLimit.window;
  while (!times->empty() && times->front() <= since) times->pop_front();
  if (times->empty()) {
    _wrongCodes.erase(times);
    return false;
  }
  // The client is locked out once it has at least count wrong codes inside the window.
  return static_cast<qsizetype>(times->size()) >= _wrongCodeLimit.count;
}

void WebReceiveService::_countWrongCode(const QHostAddress& client) {
  const auto now = _wrongCodeLimit.now();
  _wrongCodes[client].push_back(now);
  // Addresses whose window has passed go now and then, so the table holds
  // about as many addresses as sent wrong codes in the last window.
  if (_wrongCodes.size() >= _wrongCodesSweepAt) {
    const auto since = now - _wrongCodeLimit.window;
    // An address is dropped only when its newest wrong code is out of the window.
    _wrongCodes.removeIf([since](decltype(_wrongCodes)::iterator entry) { return entry->back() <= since; });
    _wrongCodesSweepAt = std::max<qsizetype>(64, 2 * _wrongCodes.size());
  }
}

QCoro::Task<void> WebReceiveService::_receiveUpload(std::shared_ptr<HttpRequest> request,
                                                    QString name) {
  QPointer<WebReceiveService> self(this);
  // The flag is set before the first suspension, so a concurrent upload request is routed as busy.
  _isUploading = true;
  const QString stagingFolder = _stagingRoot + QLatin1Char('/') + _randomHex(12);

  // Whatever happens, the next upload may run and nothing of this one is left.
  struct Cleanup {
    QPointer<WebReceiveService> service;
    QString folder;
    ~Cleanup() {
      if (service) service->_isUploading = false;
      QDir(folder).removeRecursively();
    }
  } cleanup{self, stagingFolder};

  if (!QDir().mkpath(stagingFolder)) {
    throw FileSystemError(QStringLiteral("The staging folder could not be created."),
                          stagingFolder);
  }
  const QString safeName = web_receive::safeFileName(name);
  // The staging folder is the upload's own: the prefix alone names the file
  // when the name would take it past the file system's limit.
  const QString prefix = _randomHex(8);
  const QString named = prefix + QLatin1Char('-') + safeName;
  const QString stagingFile =
      stagingFolder + QLatin1Char('/') + (file_name_limit::fits(named) ? named : prefix);
  const qint64 limit = _maximumUploadBytes;
  const auto tooLarge = [] {
    return AppError(QStringLiteral("The uploaded file is too large."));
  };

  qint64 received = 0;
  {
    QFile file(stagingFile);
    // Unbuffered: the pieces are large already, and go to disk as they come.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
      throw FileSystemError(QStringLiteral("The staging file could not be created."), stagingFile);
    }
    // A declared length over the limit can only end in failure: no need to
    // fill the disk first.
    const auto declared = request->head().contentLength;
    // A chunked body declares no length, so only the running count below can catch it.
    if (declared && *declared > quint64(limit)) throw tooLarge();
    for (;;) {
      // Connection failures arrive as HttpConnectionError and end the upload through the handler's
      // catch.
      const std::optional<QByteArray> piece = co_await request->readBody();
      if (!piece) break;
      received += piece->size();
      if (received > limit) throw tooLarge();
      if (file.write(*piece) != piece->size()) {
        throw FileSystemError(QStringLiteral("The staging file could not be written."),
                              stagingFile);
      }
    }
    if (!file.flush()) {
      throw FileSystemError(QStringLiteral("The staging file could not be written."), stagingFile);
    }
  }

  // The service may have been destroyed during a suspension; returning before touching members
  // still runs Cleanup, which removes the folder.
  if (!self) co_return;
  const bool ready = co_await _platform.prepareReceiveLocation();
  if (!self) co_return;
  if (!ready) throw AppError(QStringLiteral("The receive folder is unavailable."));
  const QString location = co_await _platform.publishReceivedEntry(stagingFile, safeName, safeName);

  ReceivedFile published;
  // The host may have saved it under another name (a taken name gets a
  // number, a character the file system refuses is replaced): the item is
  // shown by the name it has on disk.
  const QString savedName = QFileInfo(location).fileName();
  // Falls back to the cleaned name when the returned location has no file name part.
  published.name = savedName.isEmpty() ? safeName : savedName;
  published.location = location;
  published.size = received;
  published.kind = ShareEntryKind::file;
  // The callback runs before the answer, so the item is reported even if the answer fails.
  if (self && _onUpload) _onUpload({published});
  _respond(*request, 200, QStringLiteral("Upload complete."));
}

void WebReceiveService::_respond(HttpRequest& request, int status, const QString& text) {
  try {
    // Answering can throw, for example when compression fails; the exception stops here and goes
    // no further.
    request.respond(status, textPlain, text.toUtf8());
  } catch (...) {
    // The client learns nothing more; the connection closes.
    logging::passedOver(lcWebReceiver, "answering a request");
  }
}

QString WebReceiveService::_randomHex(int bytes) {
  QByteArray random(bytes, Qt::Uninitialized);
  for (int i = 0; i < bytes; i += 4) {
    const quint32 word = QRandomGenerator::system()->generate();
    // Each random word fills 4 bytes, and the last word is cut down to the bytes left over: for 12
    // bytes that is three whole words, giving 24 hex characters.
    std::memcpy(random.data() + i, &word, std::min<size_t>(sizeof word, size_t(bytes - i)));
  }
  return QString::fromLatin1(random.toHex());
}
