/*
 * Drives the transfer protocol by hand from the test's side. RawPeer wraps one socket in a
 * FramedConnection, holds a newly generated ECDH identity, and sends or reads single frames,
 * either clear or sealed with the key that deriveKey computes. Every send waits for its flush and
 * every read waits for one frame by running the coroutine to completion with await, so a test
 * reads as a straight sequence of steps. RawServer turns accepted connections into RawPeers, and
 * CuttingProxy relays between a client and a target port, breaking both ends off after a set
 * number of client bytes on its first connections.
 */
#include "tests/support/raw_peer.h"

#include <stdexcept>

#include <QTcpSocket>

#include "crypto/identity.h"
#include "crypto/transfer_crypto.h"
#include "embedding/testing/wait.h"
#include "shared/errors.h"
#include "tests/support/await.h"

namespace test_support {

using transfer_detail::Frame;
using transfer_detail::FrameType;

namespace {

std::vector<std::uint8_t> toBytes(const QByteArray& bytes) {
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

QByteArray fromBytes(const std::vector<std::uint8_t>& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

// On failure the socket is deleted here before the exception is thrown.
std::unique_ptr<RawPeer> RawPeer::connectTo(quint16 port) {
  auto* socket = new QTcpSocket();
  socket->connectToHost(QHostAddress::LocalHost, port);
  if (!embedding::testing::runUntil([&] { return socket->state() == QAbstractSocket::ConnectedState; })) {
    delete socket;
    throw std::runtime_error("the raw peer could not connect");
  }
  return std::make_unique<RawPeer>(socket);
}

// _identity is generated from *_algorithm, so _algorithm must already be set when it is built.
RawPeer::RawPeer(QTcpSocket* socket)
    : _connection(std::make_unique<transfer_detail::FramedConnection>(socket)),
      _algorithm(crypto::EcdhAlgorithm::Open()),
      _identity(crypto::TransferIdentity::Generate(*_algorithm)) {}

RawPeer::~RawPeer() = default;

// The exported public point in base64; this is the text placed in the offer and expected back in
// the ready message's publicKey.
QString RawPeer::publicKeyText() const {
  crypto::Bytes point;
  _identity->ExportPublicPoint(point);
  return QString::fromLatin1(fromBytes(point).toBase64());
}

// The key is stored in _key and used by every later encrypted send and read, so it must be derived
// before any of them; a failure throws.
void RawPeer::deriveKey(const QString& peerPublicKeyText) {
  const QByteArray point = QByteArray::fromBase64(peerPublicKeyText.toLatin1());
  if (!_identity->DeriveSharedKey(*_algorithm, toBytes(point), _key)) {
    throw std::runtime_error("the raw peer could not derive the key");
  }
}

void RawPeer::sendJson(const Json& message) {
  _connection->send(FrameType::json, QByteArray::fromStdString(message.dump()));
  await(_connection->flush());
}

void RawPeer::sendEncrypted(const Json& message) {
  crypto::Bytes sealed;
  crypto::EncryptTransferData(_key, toBytes(QByteArray::fromStdString(message.dump())), sealed);
  _connection->send(FrameType::encryptedJson, fromBytes(sealed));
  await(_connection->flush());
}

void RawPeer::sendData(const QByteArray& clear) {
  crypto::Bytes sealed;
  crypto::EncryptTransferData(_key, toBytes(clear), sealed);
  _connection->send(FrameType::encryptedData, fromBytes(sealed));
  await(_connection->flush());
}

void RawPeer::sendRawFrame(int type, const QByteArray& payload) {
  // The int is cast without a check, so tests can send frame types the protocol does not define.
  _connection->send(static_cast<FrameType>(type), payload);
  try {
    await(_connection->flush());
  } catch (const AppError&) {
    // The other side may refuse the frame before it is all written.
  }
}

std::optional<Frame> RawPeer::nextFrame(std::chrono::milliseconds limit) {
  // The stream and limit are coroutine parameters, so they live in the coroutine's own frame
  // across the suspension.
  auto read = [](transfer_detail::FrameStream frames,
                 std::chrono::milliseconds limit) -> QCoro::Task<std::optional<Frame>> {
    auto frame = co_await frames.next(limit);
    co_return frame;
  };
  return await(read(_connection->frames(), limit));
}

Json RawPeer::nextJson(std::chrono::milliseconds limit) {
  const std::optional<Frame> frame = nextFrame(limit);
  // Any other frame type, or no frame at all, throws rather than being skipped.
  if (!frame || frame->type != FrameType::json) {
    throw std::runtime_error("expected a clear message");
  }
  _lastText = frame->payload;
  return Json::parse(_lastText.begin(), _lastText.end());
}

Json RawPeer::nextEncrypted(std::chrono::milliseconds limit) {
  const std::optional<Frame> frame = nextFrame(limit);
  if (!frame || frame->type != FrameType::encryptedJson) {
    throw std::runtime_error("expected an encrypted message");
  }
  crypto::Bytes clear;
  if (!crypto::DecryptTransferData(_key, toBytes(frame->payload), clear)) {
    throw std::runtime_error("the message did not decrypt");
  }
  _lastText = fromBytes(clear);
  return Json::parse(_lastText.begin(), _lastText.end());
}

QByteArray RawPeer::nextData(std::chrono::milliseconds limit) {
  const std::optional<Frame> frame = nextFrame(limit);
  crypto::Bytes clear;
  // A missing frame, a wrong type and a failed decryption all throw the same error.
  if (!frame || frame->type != FrameType::encryptedData ||
      !crypto::DecryptTransferData(_key, toBytes(frame->payload), clear)) {
    throw std::runtime_error("expected a data frame");
  }
  return fromBytes(clear);
}

Json RawPeer::nextReply(std::chrono::milliseconds limit) {
  // keepAlive messages are read and dropped; each read starts its own limit, so the total wait can
  // exceed `limit`.
  for (;;) {
    Json message = nextEncrypted(limit);
    if (message.value("type", "") != "keepAlive") {
      return message;
    }
  }
}

bool RawPeer::closedWithin(std::chrono::milliseconds limit) {
  try {
    // Frames still arriving are read and thrown away until an empty result marks the close. A
    // TimeoutError means nothing arrived for `limit` while the link stayed open, and any other
    // AppError counts as a close; the TimeoutError handler comes first, so it wins for an error
    // that is both.
    while (nextFrame(limit)) {
    }
    return true;
  } catch (const TimeoutError&) {
    return false;
  } catch (const AppError&) {
    return true;
  }
}

// The offer goes out in clear, the clear reply's publicKey gives the key, and only then is the
// manifest sent encrypted; at() throws when the reply has no publicKey.
void RawPeer::offerV4(qint64 version, const QString& transferId, const Json& manifest,
                      const std::optional<QString>& resumeToken) {
  Json offer = {{"type", "offer"},          {"version", version},
                {"transferId", transferId.toStdString()}, {"senderId", "raw-sender"},
                {"senderName", "Raw"},      {"publicKey", publicKeyText().toStdString()},
                {"capabilities", Json::array()}};
  if (resumeToken) {
    offer["resumeToken"] = resumeToken->toStdString();
  }
  sendJson(offer);
  const Json ready = nextJson();
  deriveKey(QString::fromStdString(ready.at("publicKey").get<std::string>()));
  sendEncrypted(manifest);
}

// Port 0 lets the system choose a free port, which serverPort() then reports; the result of listen
// is not checked.
RawServer::RawServer() { _server.listen(QHostAddress::LocalHost, 0); }

std::unique_ptr<RawPeer> RawServer::accept(std::chrono::milliseconds limit) {
  if (!embedding::testing::runUntil([&] { return _server.hasPendingConnections(); }, limit)) {
    return nullptr;
  }
  QTcpSocket* socket = _server.nextPendingConnection();
  // Detached from the server, so that destroying the server does not destroy the socket the peer
  // now uses.
  socket->setParent(nullptr);
  return std::make_unique<RawPeer>(socket);
}

// One relayed connection. `forwarded` counts the client bytes passed towards the target, `cut`
// marks a link that is to be broken, and `closed` is set once either end ended, after which every
// handler does nothing.
struct CuttingProxy::Link {
  std::unique_ptr<QTcpSocket> client;
  std::unique_ptr<QTcpSocket> target;
  QByteArray pending;  // towards the target, before it connected
  qint64 forwarded = 0;
  bool cut = false;
  bool closed = false;
};

CuttingProxy::CuttingProxy(quint16 targetPort, qint64 cutAfter, int cuts)
    : _target(targetPort), _cutAfter(cutAfter), _cutsLeft(cuts) {
  _server.listen(QHostAddress::LocalHost, 0);
  QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] { accept(); });
}

CuttingProxy::~CuttingProxy() = default;

quint16 CuttingProxy::port() const { return _server.serverPort(); }

void CuttingProxy::accept() {
  while (_server.hasPendingConnections()) {
    // Links are owned by _links, and the handlers hold weak pointers, so the lambdas connected to
    // a link's own sockets do not keep that link alive.
    auto link = std::make_shared<Link>();
    link->client.reset(_server.nextPendingConnection());
    link->client->setParent(nullptr);
    link->target = std::make_unique<QTcpSocket>();
    // Only the first `cuts` connections are cut; later ones pass through untouched.
    link->cut = _cutsLeft > 0;
    if (_cutsLeft > 0) {
      --_cutsLeft;
    }
    ++_connections;
    std::weak_ptr<Link> weak = link;
    // The cut: both ends break off at once.
    const auto cut = [weak] {
      auto l = weak.lock();
      if (!l || l->closed) {
        return;
      }
      l->closed = true;
      l->client->abort();
      l->target->abort();
    };
    const auto towardsTarget = [this, weak, cut] {
      auto l = weak.lock();
      if (!l || l->closed) {
        return;
      }
      QByteArray bytes = l->client->readAll();
      // With cutAfter 100, 90 already forwarded and 30 bytes just read, the bytes are truncated to
      // 10, so the target receives exactly 100 before both ends are aborted. Reaching the limit
      // exactly also cuts. The flush pushes those last bytes out before the abort.
      if (l->cut && l->forwarded + bytes.size() >= _cutAfter) {
        bytes.truncate(_cutAfter - l->forwarded);
        l->pending += bytes;
        if (l->target->state() == QAbstractSocket::ConnectedState) {
          l->target->write(std::exchange(l->pending, {}));
          l->target->flush();
        }
        ++_cutsDone;
        cut();
        return;
      }
      // Below the limit, or on a link that is never cut, bytes go straight to the target once it
      // is connected, or wait in pending until it is.
      l->forwarded += bytes.size();
      if (l->target->state() == QAbstractSocket::ConnectedState) {
        l->target->write(bytes);
      } else {
        l->pending += bytes;
      }
    };
    const auto towardsClient = [weak] {
      if (auto l = weak.lock(); l && !l->closed) {
        l->client->write(l->target->readAll());
      }
    };
    // An end that closes has its last bytes passed on, and the other end is
    // closed after everything written to it went out, as a TCP close would.
    // Aborting it instead dropped the reply still queued towards it.
    const auto clientClosed = [weak, towardsTarget] {
      // The client's remaining bytes are relayed first, and they can still trigger the cut, in
      // which case `closed` is already set and the close below is skipped.
      towardsTarget();
      auto l = weak.lock();
      if (!l || l->closed) {
        return;
      }
      l->closed = true;
      l->target->disconnectFromHost();
    };
    const auto targetClosed = [weak, towardsClient] {
      towardsClient();
      if (auto l = weak.lock(); l && !l->closed) {
        l->closed = true;
        l->client->disconnectFromHost();
      }
    };
    QObject::connect(link->client.get(), &QIODevice::readyRead, link->client.get(), towardsTarget);
    // On connect, the bytes that arrived from the client earlier are sent on in one write.
    QObject::connect(link->target.get(), &QAbstractSocket::connected, link->target.get(), [weak] {
      if (auto l = weak.lock(); l && !l->closed) {
        l->target->write(std::exchange(l->pending, {}));
      }
    });
    QObject::connect(link->target.get(), &QIODevice::readyRead, link->target.get(), towardsClient);
    QObject::connect(link->client.get(), &QAbstractSocket::disconnected, link->client.get(), clientClosed);
    QObject::connect(link->target.get(), &QAbstractSocket::disconnected, link->target.get(), targetClosed);
    // The connect is started only after every handler is wired up, so the connected signal cannot
    // be missed.
    link->target->connectToHost(QHostAddress::LocalHost, _target);
    _links.push_back(link);
  }
}

}  // namespace test_support
