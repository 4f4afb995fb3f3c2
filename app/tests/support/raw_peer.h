// A hand-driven end of a transfer connection for protocol tests: it sends and
// reads frames as a test scripts them, with encryption done by the host
// cryptography directly, so it can break every rule a real peer keeps.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QTcpServer>
#include <nlohmann/json.hpp>

#include "models/json_fwd.h"
#include "services/transfer/framed_connection.h"

namespace crypto {
class EcdhAlgorithm;
class TransferIdentity;
}  // namespace crypto

namespace test_support {

class RawPeer {
 public:
  // Connects to a listening service on loopback.
  static std::unique_ptr<RawPeer> connectTo(quint16 port);
  // Wraps an accepted socket.
  explicit RawPeer(QTcpSocket* socket);
  ~RawPeer();

  QString publicKeyText() const;
  // Derives the session key from the other side's base64 public key.
  void deriveKey(const QString& peerPublicKeyText);

  void sendJson(const Json& message);
  void sendEncrypted(const Json& message);
  void sendData(const QByteArray& clear);
  // A frame of any type byte and length, as a broken peer would write it.
  void sendRawFrame(int type, const QByteArray& payload);

  // The next frame's message; throws on a wrong frame type, end or time-out.
  Json nextJson(std::chrono::milliseconds limit = std::chrono::seconds(10));
  Json nextEncrypted(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // The next encrypted message other than a keep-alive.
  Json nextReply(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // The clear bytes of the next data frame.
  QByteArray nextData(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // The JSON text of the message read last, as it came.
  const QByteArray& lastText() const { return _lastText; }
  // True when the other side closes within `limit`, reading and dropping frames.
  bool closedWithin(std::chrono::milliseconds limit);

  // Sends a V4 offer and the manifest, reading offerReady between them.
  void offerV4(qint64 version, const QString& transferId, const Json& manifest,
               const std::optional<QString>& resumeToken = std::nullopt);

 private:
  std::optional<transfer_detail::Frame> nextFrame(std::chrono::milliseconds limit);

  std::unique_ptr<transfer_detail::FramedConnection> _connection;
  std::unique_ptr<crypto::EcdhAlgorithm> _algorithm;
  std::unique_ptr<crypto::TransferIdentity> _identity;
  std::vector<std::uint8_t> _key;
  QByteArray _lastText;
};

// A listening socket whose connections a test handles one by one.
class RawServer {
 public:
  RawServer();
  quint16 port() const { return _server.serverPort(); }
  // The next connection, or null when none came within `limit`.
  std::unique_ptr<RawPeer> accept(std::chrono::milliseconds limit = std::chrono::seconds(10));

 private:
  QTcpServer _server;
};

// Forwards connections to a port on loopback; the first `cuts` of them are
// cut after `cutAfter` bytes went towards the target.
class CuttingProxy {
 public:
  CuttingProxy(quint16 targetPort, qint64 cutAfter, int cuts);
  ~CuttingProxy();
  quint16 port() const;
  int connections() const { return _connections; }
  int cutsDone() const { return _cutsDone; }

 private:
  struct Link;
  void accept();

  QTcpServer _server;
  quint16 _target;
  qint64 _cutAfter;
  int _cutsLeft;
  int _connections = 0;
  int _cutsDone = 0;
  std::vector<std::shared_ptr<Link>> _links;
};

}  // namespace test_support
