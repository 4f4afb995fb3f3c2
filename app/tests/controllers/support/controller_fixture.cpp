/*
 * Builds a test harness around the controller: a fake host that answers each platform channel
 * method, a simulated LAN host, and a temporary folder with assets, support files and a receive
 * folder. Key agreement, encryption and decryption are answered with a real identity through the
 * crypto library, and publishing uses the receive code, so transfers between controllers do real
 * work. Tests build the controller with make or start and may swap handlers such as publish before
 * the controller calls them. They then read back the recorded calls and the support files.
 */
#include "tests/controllers/support/controller_fixture.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>

#include "controllers/state_file_rules.h"
#include "crypto/identity.h"
#include "crypto/transfer_crypto.h"
#include "embedding/platform_channel.h"
#include "embedding/testing/wait.h"
#include "receive/publishing.h"
#include "services/transfer/transfer_protocol.h"
#include "tests/support/await.h"

namespace controller_testing {

using namespace platform_channel;
using embedding::ByteList;
using embedding::MethodCall;
using embedding::MethodResponse;
using embedding::MethodResult;
using embedding::Value;
using embedding::ValueMap;

namespace {

// Returns empty bytes when the arguments are not a map, the key is absent or its value is not a
// byte list, so a handler gets empty input rather than failing here.
ByteList bytesArgument(const MethodCall& call, const char* key) {
  const ValueMap* map = call.arguments.get<ValueMap>();
  if (map == nullptr) return {};
  const auto it = map->find(key);
  const ByteList* bytes = it == map->end() ? nullptr : it->second.get<ByteList>();
  return bytes ? *bytes : ByteList();
}

// Same fallback as bytesArgument: an absent or non-text value gives an empty string.
QString textArgument(const MethodCall& call, const char* key) {
  const ValueMap* map = call.arguments.get<ValueMap>();
  if (map == nullptr) return {};
  const auto it = map->find(key);
  return textOf(it == map->end() ? nullptr : &it->second);
}

// Publishes with the host's own code into the fixture's receive folder.
QCoro::Task<void> publishInto(QString folder, MethodCall call, std::unique_ptr<MethodResult> result) {
  const QString name = textArgument(call, "name");
  const QString relativePath = textArgument(call, "relativePath");
  // folder and call are taken by value so they live in the coroutine frame across this co_await;
  // an empty relativePath publishes under the bare name.
  const receive::Published published = co_await receive::PublishReceivedFile(
      folder, textArgument(call, "path"), name, relativePath.isEmpty() ? name : relativePath);
  const QString& location = published.path;
  // An empty path from the publisher means failure and is returned as publish_error.
  if (location.isEmpty()) {
    result->error("publish_error", "The received file could not be saved.");
  } else {
    result->success(Value(location.toStdString()));
  }
}

}  // namespace

embedding::Value text(const QString& value) { return Value(value.toStdString()); }

QString textOf(const embedding::Value* value) {
  // A null value, or one holding something other than a string, gives an empty QString.
  const std::string* text = value ? value->get<std::string>() : nullptr;
  return text ? QString::fromStdString(*text) : QString();
}

// Shortened delays so that cards expire and discovery refreshes within a test's wait.
ControllerTimings shortTimings() {
  ControllerTimings timings;
  timings.completedCardLifetime = std::chrono::milliseconds(150);
  timings.discoveryRefreshDelay = std::chrono::milliseconds(30);
  timings.discoveryFollowUpDelay = std::chrono::milliseconds(120);
  return timings;
}

transfer_protocol::TransferTimings shortTransferTimings() {
  transfer_protocol::TransferTimings timings;
  // Two retries, after 10 and then 20 ms, and a 2,000 ms decision time.
  timings.retryDelays = {std::chrono::milliseconds(10), std::chrono::milliseconds(20)};
  timings.decision = std::chrono::milliseconds(2'000);
  return timings;
}

// Members are initialised in declaration order, so Generate dereferences an opened _algorithm only
// if _algorithm is declared before _identity.
ControllerFixture::ControllerFixture()
    : lanHost(network.addHost(QStringLiteral("10.9.0.1"))),
      _algorithm(crypto::EcdhAlgorithm::Open()),
      _identity(crypto::TransferIdentity::Generate(*_algorithm)) {
  crypto::Bytes point;
  _identity->ExportPublicPoint(point);
  // The exported point becomes publicKey, which kCryptoCreateIdentity returns and asNearbyPeer
  // advertises, so both use the fixture's own identity.
  publicKey = QByteArray(reinterpret_cast<const char*>(point.data()), static_cast<qsizetype>(point.size()));
  QDir().mkpath(folder.filePath(QStringLiteral("assets/images")));
  // Writes a four-byte file at the logo path under the assets folder that environment() passes as
  // assetsPath.
  QFile logo(folder.filePath(QStringLiteral("assets/images/kestrovane_logo.png")));
  logo.open(QIODevice::WriteOnly);
  logo.write("logo");
  logo.close();

  host.answerValue(kAppVersion, ValueMap{{"buildNumber", Value("8")}, {"version", Value("1.1.4")}});
  host.answerValue(kAppSupportPath, text(folder.filePath(QStringLiteral("support"))));
  host.answerValue(kDeviceName, Value("Test PC"));
  // These methods get an empty value, so the calls succeed and are only recorded.
  for (const char* method :
       {kSetReceiveFolderName, kRestorePickedFiles, kReleasePickedFiles, kEnableMulticast, kSetBackgroundMode,
        kUpdateDesktopShell, kShowNotification, kClearNotification, kWriteClipboardText, kOpenReceivedFile,
        kRevealReceivedFile, kOpenReceiveFolder, kOpenExternalUrl, kSetLaunchAtStartup}) {
    host.answerValue(method, Value());
  }
  host.answerValue(kLaunchAtStartupEnabled, Value(false));
  host.answerValue(kLocateReceivedFiles, embedding::ValueList());
  host.answerValue(kRequestNotificationPermission, Value(true));
  host.answerValue(kPrepareReceiveLocation, Value(true));
  host.answerValue(kReceiveFolderPath, Value(receiveFolder().toStdString()));
  host.answerValue(kReceivedFileExists, Value(true));
  host.answerValue(kCryptoCreateIdentity, Value(ByteList(publicKey.begin(), publicKey.end())));
  // Derives the shared key with the fixture's private identity against the caller's public key;
  // failure answers crypto_error.
  host.handle(kCryptoDeriveSharedKey, [this](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    crypto::Bytes key;
    if (!crypto::DeriveSharedKey(_algorithm.get(), _identity.get(), bytesArgument(call, "publicKey"), key)) {
      return result->error("crypto_error", "The shared key could not be derived.");
    }
    result->success(Value(std::move(key)));
  });
  // One factory serves both directions: the flag picks encrypt or decrypt over the call's key and
  // data, and either failure answers crypto_error.
  const auto seal = [](bool encrypt) {
    return [encrypt](const MethodCall& call, std::unique_ptr<MethodResult> result) {
      crypto::Bytes out;
      const ByteList key = bytesArgument(call, "key");
      const ByteList data = bytesArgument(call, "data");
      const bool done =
          encrypt ? crypto::EncryptTransferData(key, data, out) : crypto::DecryptTransferData(key, data, out);
      if (!done) {
        return result->error("crypto_error", "Transfer data could not be processed.");
      }
      result->success(Value(std::move(out)));
    };
  };
  // Kept as a member so holdPublish can pass every call it does not hold on to the normal handler.
  publish = [this](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    publishInto(receiveFolder(), call, std::move(result));
  };
  host.handle(kPublishReceivedFile, publish);
  host.handle(kPublishReceivedDirectory, [this](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    // Creates the directory under the receive folder at its relative path; an empty result is
    // reported as publish_error.
    const QString location = receive::PublishReceivedDirectory(receiveFolder(), textArgument(call, "relativePath")).path;
    if (location.isEmpty()) return result->error("publish_error", "The folder could not be created.");
    result->success(Value(location.toStdString()));
  });
  host.handle(kCryptoEncrypt, seal(true));
  host.handle(kCryptoDecrypt, seal(false));
}

ControllerFixture::~ControllerFixture() {
  // dispose runs before the controller is freed, and only when one was made.
  if (controller) {
    controller->dispose();
    controller.reset();
  }
}

void ControllerFixture::holdPublish(int n, std::unique_ptr<MethodResult>& held, std::optional<MethodCall>* heldCall) {
  // Shared so the count survives copies of the handler; the count keeps rising, so only the nth
  // publish is held. With n = 2 the first file is published at once and the second waits until the
  // test answers held.
  auto publishes = std::make_shared<int>(0);
  // Replaces the publish handler, so call this before the controller publishes; held and heldCall
  // are captured by address and must outlive the handler.
  host.handle(kPublishReceivedFile,
              [this, n, publishes, &held, heldCall](const MethodCall& call, std::unique_ptr<MethodResult> result) {
                if (++*publishes == n) {
                  if (heldCall != nullptr) *heldCall = call;
                  held = std::move(result);
                } else {
                  publish(call, std::move(result));
                }
              });
}

KestrovaneController& ControllerFixture::make(const std::function<void(ControllerEnvironment&)>& adjust) {
  // adjust edits a copy of the default environment before the controller is built; make replaces
  // any controller already held.
  ControllerEnvironment environment = this->environment();
  if (adjust) {
    adjust(environment);
  }
  controller = std::make_unique<KestrovaneController>(std::move(environment));
  return *controller;
}

ControllerEnvironment ControllerFixture::environment() {
  ControllerEnvironment environment;
  environment.messenger = &messengers.app();
  environment.assetsPath = folder.filePath(QStringLiteral("assets"));
  // Reads the fixture's now on every call, so a test moves the controller's clock by assigning
  // now.
  environment.now = [this] { return now; };
  environment.timings = shortTimings();
  environment.transferTimings = shortTransferTimings();
  // Discovery runs on the simulated network as lanHost at 10.9.0.1.
  environment.discoveryPlatform = network.platformFor(lanHost);
  return environment;
}

NearbyPeer ControllerFixture::asNearbyPeer(const KestrovaneController* other) const {
  NearbyPeer peer;
  peer.id = "controller";
  peer.name = "Controller";
  peer.address = QHostAddress::LocalHost;
  // Uses the given controller's port, or the fixture's own controller when other is null, which
  // must then exist.
  peer.port = (other ? other : controller.get())->transferPort();
  peer.publicKey = publicKey;
  // Version 6, above the 4 and 5 levels that limit what can be sent.
  peer.transferVersion = 6;
  peer.capabilities = transfer_protocol::capabilities();
  return peer;
}

KestrovaneController& ControllerFixture::start() {
  if (!controller) {
    make();
  }
  // Blocks until the initialise task finishes.
  test_support::await(controller->initialise());
  return *controller;
}

QString ControllerFixture::receiveFolder() const {
  const QString path = folder.filePath(QStringLiteral("received"));
  // Created on every call, so the folder exists before the controller or a publish handler uses
  // it.
  QDir().mkpath(path);
  return path;
}

QString ControllerFixture::supportPath(const QString& name) const {
  const QString support = folder.filePath(QStringLiteral("support"));
  // An empty name gives the support folder itself.
  return name.isEmpty() ? support : support + QLatin1Char('/') + name;
}

void ControllerFixture::writeSupportFile(const QString& name, const QByteArray& bytes) const {
  // The support folder may not exist yet, so it is created before writing.
  QDir().mkpath(supportPath());
  QFile file(supportPath(name));
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
}

QByteArray ControllerFixture::readSupportFile(const QString& name) const {
  QFile file(supportPath(name));
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

QList<TransferRecord> ControllerFixture::savedHistory() const {
  // No file gives an empty history; a file that is not a JSON array makes readHistory throw
  // FormatError.
  if (!QFile::exists(supportPath(QStringLiteral("history.json")))) {
    return {};
  }
  return state_files::readHistory(readSupportFile(QStringLiteral("history.json")));
}

QStringList ControllerFixture::methods() const {
  QStringList names;
  // Method names in the order the host received them.
  for (const MethodCall& call : host.calls()) {
    names.append(QString::fromStdString(call.method));
  }
  return names;
}

int ControllerFixture::count(const std::string& method) const {
  int n = 0;
  for (const MethodCall& call : host.calls()) {
    n += call.method == method ? 1 : 0;
  }
  return n;
}

const embedding::Value* ControllerFixture::lastArguments(const std::string& method) const {
  // Walks from the newest call, so the latest arguments win; the pointer refers into the host's
  // recorded calls.
  for (auto it = host.calls().rbegin(); it != host.calls().rend(); ++it) {
    if (it->method == method) {
      return &it->arguments;
    }
  }
  return nullptr;
}

void ControllerFixture::answerError(const std::string& method) {
  // Sets the answer for method to a fixed test_error response.
  host.answer(method, MethodResponse::error("test_error", "The test refused it."));
}

bool ControllerFixture::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  // Returns the result of runUntil for condition within limit.
  return embedding::testing::runUntil(condition, limit);
}

}  // namespace controller_testing
