// The browser receiver: an upload page on the local network, guarded by a
// random token in its address and a one-time code, whose uploads are streamed
// to a staging file and published into the receive folder by the host.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "models/received_file.h"
#include "services/web_receiver/http_server.h"

class PlatformService;

// The page address with its token, and the one-time code.
struct WebReceiverSession {
  Q_GADGET
  Q_PROPERTY(QString url MEMBER url)
  Q_PROPERTY(QString code MEMBER code)

 public:
  QString url;
  QString code;

  bool operator==(const WebReceiverSession&) const = default;
};

namespace web_receive {

// The largest upload accepted: 10 GiB (exactly that much is still accepted).
inline constexpr qint64 maximumUploadBytes = 10737418240LL;

// How many wrong codes one client address may send within the window; its
// further uploads inside the window are refused without their code checked.
struct WrongCodeLimit {
  int count = 10;
  std::chrono::milliseconds window{60'000};
  // The clock the window runs on; tests set one of their own.
  std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
};

// What the request rules make of one request, in their order.
enum class RequestAction {
  notFound,           // 404 "Not found."
  page,               // 200 with the upload page
  tooManyWrongCodes,  // 429 "Too many incorrect codes. Wait a minute and try again."
  busy,               // 409 "Another upload is in progress."
  wrongCode,          // 403 "The upload code is incorrect.", counted against the address
  noName,             // 403 "The upload code is incorrect." for the right code without a name
  upload,             // receive the body as the named file
  unsupported,        // 405 "Unsupported request."
};

struct RequestRoute {
  RequestAction action = RequestAction::notFound;
  QString name;  // the raw "name" parameter, for an upload
};

// `token` and `code` are the running values, none when stopped;
// `wrongCodesSpent` says the client's address has used up its wrong codes.
RequestRoute routeRequest(const HttpRequestHead& head, const std::optional<QString>& token,
                          const std::optional<QString>& code, bool uploading,
                          bool wrongCodesSpent = false);

// The name an upload is saved under: the last segment of the given name
// (either slash), trimmed, without control characters; "Uploaded file" for none.
QString safeFileName(const QString& name);
QString escapeHtml(const QString& text);
bool isPrivateAddress(const QString& address);
// The first private address, else the first address, else none.
std::optional<QString> chooseLocalAddress(const QStringList& addresses);
// The page template with the token, the logo and the escaped device name.
QString uploadPage(const QString& token, const QString& logoDataUri, const QString& deviceName);

}  // namespace web_receive

class WebReceiveService : public QObject {
  Q_OBJECT

 public:
  using UploadCallback = std::function<void(const QList<ReceivedFile>&)>;

  // `maximumUploadBytes`, `timings` and `wrongCodeLimit` are there for tests
  // that cannot send 10 GiB or wait 30 seconds or a minute.
  WebReceiveService(QString deviceName, const QByteArray& logoBytes, UploadCallback onUpload,
                    PlatformService& platform, QString stagingRoot,
                    qint64 maximumUploadBytes = web_receive::maximumUploadBytes,
                    HttpServerTimings timings = {}, web_receive::WrongCodeLimit wrongCodeLimit = {},
                    QObject* parent = nullptr);
  ~WebReceiveService() override;

  // Reads the network interfaces once and keeps the address for page links.
  QCoro::Task<void> prepareAddress();
  // Starts the server unless it runs; the session of the running server.
  QCoro::Task<WebReceiverSession> start();
  // Forgets token and code, then closes the server and its connections.
  QCoro::Task<void> stop();

  bool isRunning() const;
  const QString& deviceName() const { return _deviceName; }
  // Shown on the page from its next load.
  void setDeviceName(const QString& name) { _deviceName = name; }
  const std::optional<QString>& localAddress() const { return _localAddress; }
  const QString& stagingRoot() const { return _stagingRoot; }
  const QString& logoDataUri() const { return _logoDataUri; }

 private:
  WebReceiverSession _session() const;
  QCoro::Task<void> _handleRequest(std::shared_ptr<HttpRequest> request);
  QCoro::Task<void> _receiveUpload(std::shared_ptr<HttpRequest> request, QString name);
  static void _respond(HttpRequest& request, int status, const QString& text);
  // Whether `client` sent as many wrong codes as the window allows.
  bool _wrongCodesSpent(const QHostAddress& client);
  void _countWrongCode(const QHostAddress& client);
  static QString _randomHex(int bytes);

  PlatformService& _platform;
  QString _stagingRoot;
  QString _deviceName;
  UploadCallback _onUpload;
  QString _logoDataUri;
  qint64 _maximumUploadBytes;
  HttpServerTimings _timings;
  web_receive::WrongCodeLimit _wrongCodeLimit;
  // The times of each address's wrong codes within the window, oldest first.
  QHash<QHostAddress, std::deque<std::chrono::steady_clock::time_point>> _wrongCodes;
  qsizetype _wrongCodesSweepAt = 64;
  std::unique_ptr<HttpServer> _server;
  std::optional<QString> _token;
  std::optional<QString> _code;
  bool _isUploading = false;
  std::optional<QString> _localAddress;
};
