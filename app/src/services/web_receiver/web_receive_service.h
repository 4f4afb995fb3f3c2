// The browser receiver: an upload page on the local network, guarded by a
// random token in its address and a one-time code, whose uploads are streamed
// to a staging file and published into the receive folder by the host.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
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

// What the request rules make of one request, in their order.
enum class RequestAction {
  notFound,     // 404 "Not found."
  page,         // 200 with the upload page
  busy,         // 409 "Another upload is in progress."
  wrongCode,    // 403 "The upload code is incorrect."
  upload,       // receive the body as the named file
  unsupported,  // 405 "Unsupported request."
};

struct RequestRoute {
  RequestAction action = RequestAction::notFound;
  QString name;  // the raw "name" parameter, for an upload
};

// `token` and `code` are the running values, none when stopped.
RequestRoute routeRequest(const HttpRequestHead& head, const std::optional<QString>& token,
                          const std::optional<QString>& code, bool uploading);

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

  // `maximumUploadBytes` and `timings` are there for tests that cannot send
  // 10 GiB or wait 30 seconds.
  WebReceiveService(QString deviceName, const QByteArray& logoBytes, UploadCallback onUpload,
                    PlatformService& platform, QString stagingRoot,
                    qint64 maximumUploadBytes = web_receive::maximumUploadBytes,
                    HttpServerTimings timings = {}, QObject* parent = nullptr);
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
  static QString _randomHex(int bytes);

  PlatformService& _platform;
  QString _stagingRoot;
  QString _deviceName;
  UploadCallback _onUpload;
  QString _logoDataUri;
  qint64 _maximumUploadBytes;
  HttpServerTimings _timings;
  std::unique_ptr<HttpServer> _server;
  std::optional<QString> _token;
  std::optional<QString> _code;
  bool _isUploading = false;
  std::optional<QString> _localAddress;
};
