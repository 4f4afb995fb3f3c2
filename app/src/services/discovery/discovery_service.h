// Finds other devices on the local network and makes this one findable: JSON
// datagrams over UDP to a multicast group on every interface and to the
// limited broadcast address, periodic announcements, answers to probes, and
// the list of devices heard, forgetting those that fall silent.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include "models/json_fwd.h"
#include "models/nearby_peer.h"
#include "models/timestamp.h"
#include "services/discovery/discovery_socket.h"
#include "services/network_interfaces.h"

struct DiscoveryTimings {
  std::chrono::milliseconds heartbeatPeriod{3'000};
  std::chrono::milliseconds expiryCheckPeriod{2'000};
  qint64 announcedLeaseMs = 10'000;
  std::chrono::milliseconds refreshRoundGap{400};
  std::chrono::milliseconds refreshMinimumDuration{2'500};
  // A refresh when nobody was heard this long after the last bind.
  std::chrono::milliseconds emptyRefreshAfter{30'000};
  // What others announce is believed within these bounds.
  qint64 minimumAcceptedLeaseMs = 100;
  qint64 maximumAcceptedLeaseMs = 60'000;
  qint64 defaultAcceptedLeaseMs = 7'000;  // lease absent or not an integer

  // What a flood of datagrams may cost: devices listed at once (further new
  // ones wait until some expire), datagrams read in one turn of the event
  // loop, and how often probes are answered.
  int maximumPeers = 256;
  int datagramsPerTurn = 64;
  std::chrono::milliseconds probeAnswerInterval{1'000};
};

// What the service takes from the machine: the socket, the interface list
// and the clock.
struct DiscoveryPlatform {
  std::function<std::unique_ptr<DiscoverySocket>(quint16 port)> bindSocket = discovery_socket::bindUdp;
  std::function<QList<NetworkInterfaceAddresses>()> listInterfaces = network_interfaces::list;
  std::function<Timestamp()> now = Timestamp::now;
};

class DiscoveryService : public QObject {
  Q_OBJECT

 public:
  static constexpr quint16 discoveryPort = 53318;
  static constexpr const char* multicastGroup = "239.53.31.8";
  static constexpr const char* serviceTag = "kestrovane";
  static constexpr const char* platformName = "linux";

  // Opens nothing; `start` does.
  DiscoveryService(const QStringList& automaticScreenshotSourceIds, QString id, QString name, qint64 port,
                   QByteArray publicKey, DiscoveryTimings timings = {}, DiscoveryPlatform platform = {},
                   QObject* parent = nullptr);
  ~DiscoveryService() override;

  QCoro::Task<> setEnabled(bool enabled);
  // Binds (a failure reaches the caller), announces and probes.
  QCoro::Task<> start();
  // Says goodbye, closes the socket and empties the list.
  QCoro::Task<> stop();
  void setForeground(bool foreground);
  // Rebinds and asks everyone again; forgets those that stay silent. A caller
  // during a running refresh waits for that one.
  QCoro::Task<> refresh();
  void updateDeviceName(const QString& name);
  void updateAutomaticScreenshotSourceIds(const QStringList& ids);
  void announce();
  QCoro::Task<> dispose();

 signals:
  // Every known device, sorted by name in lower case; sent after each change.
  void peers(const QList<NearbyPeer>& peers);
  // Sent once by `dispose`; no list follows.
  void peersClosed();

 private:
  Json _message(const char* type) const;
  void _probe();
  void _send(const Json& message);
  void _openSocket(bool reconnect);
  void _bind(quint64 generation);
  void _closeSocket();
  void _receive(DiscoverySocket* socket);
  void _handleDatagram(const ReceivedDatagram& datagram);
  void _answerProbe();
  void _handleAnnounce(const Json& message, const QHostAddress& sender);
  // Logs once per id and key that an announcement with another key was ignored.
  void _noteRefusedKey(const QString& id, const QByteArray& key, const QHostAddress& sender);
  void _forget(const QString& id);
  void _expirePeers();
  void _emitPeers();
  void _configureTimers();
  QCoro::Task<> _heartbeat();
  QCoro::Task<> _runRefresh(quint64 generation);
  QCoro::Task<> _refresh(quint64 generation);
  bool _isCurrent(quint64 generation) const;

  QString _id;
  QString _name;
  qint64 _port;
  QByteArray _publicKey;
  QStringList _automaticScreenshotSourceIds;
  DiscoveryTimings _timings;
  DiscoveryPlatform _platform;
  std::map<QString, NearbyPeer> _peers;
  QHash<QString, Timestamp> _expiries;
  QSet<QString> _refusedKeys;  // "<id> <key in base64>", each logged once
  bool _peersChanged = false;  // by the datagrams of the running batch
  bool _peersClosed = false;
  bool _batchScheduled = false;
  QTimer _probeAnswerTimer;
  bool _probeAnswerOwed = false;
  DiscoverySocket* _socket = nullptr;  // owned; deleted later, never inside its own signals
  QTimer _heartbeatTimer;
  QTimer _expiryTimer;
  bool _disposed = false;
  bool _enabled = false;
  bool _heartbeatRunning = false;
  bool _rebindRequested = false;
  quint64 _peerGeneration = 0;
  quint64 _refreshGeneration = 0;
  std::shared_ptr<QCoro::Task<>> _refreshInProgress;
  QList<NetworkInterfaceAddresses> _interfaces;
  QString _interfaceSignature;
  std::optional<Timestamp> _lastHeartbeat;
  std::optional<Timestamp> _lastBind;
};
