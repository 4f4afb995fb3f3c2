/*
 * Stands between the application and a HostEnd as its message channel. Outgoing requests pass
 * through `send`, which answers the support-path and identity requests itself once
 * `useOwnSupportFolder` is set. It queues everything else in `_held` and forwards it in order,
 * holding each publish request back by `publishDelay` with a single-shot timer. The constructor
 * creates the peer's identity while the data folder points below `folder`, and `sendEvent` pushes
 * host events to the application on the platform channel.
 */
#include "tests/support/transfer_host.h"

#include <QFile>
#include <QFileInfo>

#include "embedding/codec.h"
#include "embedding/method_channel.h"
#include "embedding/platform_channel.h"
#include "tests/support/scoped_env.h"

namespace test_support {

namespace {

// The host reads its folders from the environment, so peers that are alive
// together share one home; it goes with the last of them.
std::shared_ptr<TemporaryHome> sharedHome() {
  // A weak reference keeps the home alive only while some host holds it; a host created after all
  // of them are gone gets a fresh home.
  static std::weak_ptr<TemporaryHome> current;
  std::shared_ptr<TemporaryHome> home = current.lock();
  if (!home) {
    home = std::make_shared<TemporaryHome>();
    current = home;
  }
  return home;
}

}  // namespace

TransferHost::TransferHost(const QString& folder) : _home(sharedHome()) {
  {
    // The key file is read from the support folder: made while that is the
    // peer's own, the key is this peer's, and the handler keeps it.
    ScopedEnv data("XDG_DATA_HOME", QFile::encodeName(folder + QStringLiteral("/data")));
    crypto::Bytes point;
    _host.handler().CreateIdentity(point);
    _publicKey = QByteArray(reinterpret_cast<const char*>(point.data()), static_cast<qsizetype>(point.size()));
  }
  // The last path component: a folder of "/tmp/run/alice" names the receive folder "alice".
  _host.handler().receiveFolderName = QFileInfo(folder).fileName();
  _delay.setSingleShot(true);
  // When the hold ends, forwarding resumes with the request that was waiting.
  QObject::connect(&_delay, &QTimer::timeout, &_delay, [this] { forwardHeld(); });
}

TransferHost::~TransferHost() = default;

void TransferHost::useOwnSupportFolder(const QString& path) { _supportFolder = path; }

void TransferHost::sendEvent(const std::string& method, embedding::Value arguments) {
  embedding::MethodChannel(_host.host(), platform_channel::kName).invokeMethod(method, std::move(arguments));
}

void TransferHost::send(const std::string& channel, const QByteArray& message, embedding::BinaryReply reply) {
  const auto call = embedding::decodeMethodCall(message);
  // Only decodable method calls are intercepted, and only once an own support folder is set.
  if (call && !_supportFolder.isEmpty() &&
      (call->method == platform_channel::kAppSupportPath || call->method == platform_channel::kCryptoCreateIdentity)) {
    const embedding::Value answer = call->method == platform_channel::kAppSupportPath
                                        ? embedding::Value(_supportFolder.toStdString())
                                        : embedding::Value(embedding::ByteList(_publicKey));
    // Answered later, as the channel always answers.
    QTimer::singleShot(0, &_delay, [reply = std::move(reply), answer] {
      reply(embedding::encodeMethodResponse(embedding::MethodResponse::success(answer)));
    });
    return;
  }
  // Publishes are counted on arrival, before any hold, so the count includes requests still
  // waiting.
  const bool publish = call && call->method == platform_channel::kPublishReceivedFile;
  _publishesStarted += publish ? 1 : 0;
  // A request waits only when it is a publish and the delay is positive.
  _held.push_back({channel, message, std::move(reply), publish && publishDelay.count() > 0});
  forwardHeld();
}

void TransferHost::setMessageHandler(const std::string& channel, embedding::BinaryMessageHandler handler) {
  _host.app().setMessageHandler(channel, std::move(handler));
}

void TransferHost::forwardHeld() {
  // Nothing moves while the timer runs, so requests queued behind a held publish keep their order.
  // A waiting request clears its flag and starts the timer, then goes out on the next pass after
  // the timeout.
  while (!_held.empty() && !_delay.isActive()) {
    Held& next = _held.front();
    if (next.waits) {
      next.waits = false;
      _delay.start(publishDelay);
      return;
    }
    _host.app().send(next.channel, next.message, std::move(next.reply));
    _held.pop_front();
  }
}

QString TransferHost::receiveFolder() const { return _host.handler().ReceiveFolderPath(); }

// Lies under the shared home's cache, so every peer alive at the same time gets the same path.
QString TransferHost::temporaryFolder() const { return _home->cache() + QStringLiteral("/Kestrovane"); }

QStringList TransferHost::clipboard() const {
  const std::vector<QString>& written = _host.services.clipboard->written;
  return QStringList(written.begin(), written.end());
}

}  // namespace test_support
