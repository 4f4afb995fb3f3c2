/*
 * Answers the platform channel's calls for engine tests with the real host cryptography and
 * receive-folder code. The constructor makes a fresh identity, exports its public point and
 * creates the two folders. It then installs a handler that answers a call at once, or queues it
 * while a publish runs or older calls still wait. handle picks the work by method name. Only
 * publishReceivedFile finishes later, in the publishFile coroutine, whose completion clears _busy
 * and drains the queue through answerWaiting; the shared _alive flag keeps that completion off a
 * destroyed host.
 */
#include "tests/support/transfer_test_host.h"

#include <QDir>
#include <qcoro/qcorotimer.h>

#include "crypto/identity.h"
#include "crypto/transfer_crypto.h"
#include "receive/publishing.h"
#include "receive/receive_folder.h"

namespace test_support {

namespace {

using embedding::ByteList;
using embedding::MethodResult;
using embedding::Value;
using embedding::ValueMap;

// Null when the arguments are not a map or lack the key, so the helpers below can fall back to
// empty values.
const Value* argument(const embedding::MethodCall& call, const char* key) {
  const ValueMap* map = call.arguments.get<ValueMap>();
  if (map == nullptr) {
    return nullptr;
  }
  const auto it = map->find(key);
  return it == map->end() ? nullptr : &it->second;
}

// A missing or non-byte argument gives an empty list rather than an error, leaving the crypto call
// to reject it.
ByteList bytesArgument(const embedding::MethodCall& call, const char* key) {
  const Value* value = argument(call, key);
  const ByteList* bytes = value ? value->get<ByteList>() : nullptr;
  return bytes ? *bytes : ByteList();
}

// A missing or non-string argument gives an empty string.
QString textArgument(const embedding::MethodCall& call, const char* key) {
  const Value* value = argument(call, key);
  const std::string* text = value ? value->get<std::string>() : nullptr;
  return text ? QString::fromStdString(*text) : QString();
}

// The strings are taken by value, so the coroutine keeps its own copies after handle returns.
QCoro::Task<void> publishFile(QString folder, QString path, QString name, QString relativePath,
                              std::chrono::milliseconds delay, std::unique_ptr<MethodResult> result,
                              std::function<void()> done) {
  if (delay.count() > 0) {
    co_await QCoro::sleepFor(delay);
  }
  // An empty location is how the publish reports failure.
  const QString location = co_await receive::PublishReceivedFile(folder, path, name, relativePath);
  if (location.isEmpty()) {
    result->error("publish_error", "The received file could not be saved.");
  } else {
    result->success(Value(location.toStdString()));
  }
  // Runs after the result is answered, so a queued call is handled only once this publish has
  // replied.
  done();
}

}  // namespace

TransferTestHost::TransferTestHost(embedding::BinaryMessenger& hostEnd, const QString& folder)
    : _channel(hostEnd, "kestrovane/platform"),
      _algorithm(crypto::EcdhAlgorithm::Open()),
      _receiveFolder(folder + QStringLiteral("/received")),
      _temporaryFolder(folder + QStringLiteral("/temporary")) {
  _identity = crypto::TransferIdentity::Generate(*_algorithm);
  crypto::Bytes point;
  _identity->ExportPublicPoint(point);
  _publicKey = QByteArray(reinterpret_cast<const char*>(point.data()), static_cast<qsizetype>(point.size()));
  QDir().mkpath(_receiveFolder);
  QDir().mkpath(_temporaryFolder);
  // Checking _waiting as well as _busy keeps the order: a new call goes behind already queued ones
  // instead of overtaking them.
  _channel.setMethodCallHandler([this](const embedding::MethodCall& call, std::unique_ptr<MethodResult> result) {
    // Like the real host: one call at a time, later ones wait for a publish.
    if (_busy || !_waiting.empty()) {
      _waiting.push_back({call, std::move(result)});
      return;
    }
    handle(call, std::move(result));
  });
}

// Marking the host dead makes a still-running publish's done do nothing, and clearing the handler
// stops calls from reaching a destroyed host.
TransferTestHost::~TransferTestHost() {
  *_alive = false;
  _channel.setMethodCallHandler(nullptr);
}

// Stops as soon as a handled call starts a publish; the rest stay queued until that publish's done
// runs.
void TransferTestHost::answerWaiting() {
  while (!_busy && !_waiting.empty()) {
    Waiting next = std::move(_waiting.front());
    _waiting.pop_front();
    handle(next.call, std::move(next.result));
  }
}

void TransferTestHost::handle(const embedding::MethodCall& call, std::unique_ptr<MethodResult> result) {
  const std::string& method = call.method;
  crypto::Bytes out;
  if (method == "cryptoDeriveSharedKey") {
    if (!crypto::DeriveSharedKey(_algorithm.get(), _identity.get(), bytesArgument(call, "publicKey"), out)) {
      return result->error("crypto_error", "The shared key could not be derived.");
    }
    return result->success(Value(std::move(out)));
  }
  if (method == "cryptoEncrypt" || method == "cryptoDecrypt") {
    const ByteList key = bytesArgument(call, "key");
    const ByteList data = bytesArgument(call, "data");
    const bool done = method == "cryptoEncrypt" ? crypto::EncryptTransferData(key, data, out)
                                                : crypto::DecryptTransferData(key, data, out);
    if (!done) {
      return result->error("crypto_error", "Transfer data could not be processed.");
    }
    return result->success(Value(std::move(out)));
  }
  if (method == "temporaryReceivePath") {
    // The unique token keeps two received files with the same name apart.
    const QString path = _temporaryFolder + QLatin1Char('/') + receive::UniqueToken() + QLatin1Char('-') +
                         textArgument(call, "name");
    return result->success(Value(path.toStdString()));
  }
  if (method == "publishReceivedFile") {
    ++_publishesStarted;
    const QString name = textArgument(call, "name");
    // An absent relativePath falls back to the name; one that is present but not a string gives an
    // empty path.
    const QString relativePath = argument(call, "relativePath") ? textArgument(call, "relativePath") : name;
    _busy = true;
    // Holds its own copy of the shared flag, so it can still be checked after the host is gone.
    auto done = [this, alive = _alive] {
      if (*alive) {
        _busy = false;
        answerWaiting();
      }
    };
    publishFile(_receiveFolder, textArgument(call, "path"), name, relativePath, publishDelay, std::move(result), done);
    return;
  }
  if (method == "publishReceivedDirectory") {
    const QString location = receive::PublishReceivedDirectory(_receiveFolder, textArgument(call, "relativePath"));
    if (location.isEmpty()) {
      return result->error("publish_error", "The folder could not be created.");
    }
    return result->success(Value(location.toStdString()));
  }
  if (method == "writeClipboardText") {
    _clipboard.append(textArgument(call, "text"));
    return result->success();
  }
  // Any other method name is answered as not implemented.
  result->notImplemented();
}

}  // namespace test_support
