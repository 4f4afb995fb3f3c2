/*
 * Keeps this device findable on the local network and keeps the list of devices heard. `start`
 * binds a socket through the platform, joins the group on each listed interface, then announces
 * and probes. Two timers drive the rest: the heartbeat announces, or refreshes when the socket is
 * gone, the clock jumped, the interfaces changed or nobody was heard for long; the expiry check
 * drops peers whose lease ran out. Received datagrams are read in bounded batches, each
 * announcement updating `_peers` and `_expiries` together. `_peerGeneration`, bumped by `stop`,
 * tells coroutines that resume afterwards that their work is stale.
 */
#include "services/discovery/discovery_service.h"

#include <algorithm>
#include <limits>

#include <QDebug>
#include <QPointer>
#include <QSet>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotimer.h>

#include "models/json_fields.h"
#include "shared/logging.h"
#include "services/transfer/transfer_protocol.h"

namespace {

// Each refresh round announces and probes, with rounds spaced by `refreshRoundGap`; with the
// default 400 ms the five rounds span 4 × 400 = 1600 ms, and the refresh then waits out the rest
// of `refreshMinimumDuration`.
constexpr int kRefreshRounds = 5;

// Parsed once on first use and shared by every send and group join.
const QHostAddress& groupAddress() {
  static const QHostAddress address(QString::fromLatin1(DiscoveryService::multicastGroup));
  return address;
}

// Integer division truncates toward zero; the result is negative when `to` is earlier than `from`.
qint64 millisecondsBetween(const Timestamp& from, const Timestamp& to) {
  return (to.microsecondsSinceEpoch() - from.microsecondsSinceEpoch()) / 1000;
}

Timestamp later(const Timestamp& from, qint64 milliseconds) {
  return Timestamp::fromMicrosecondsSinceEpoch(from.microsecondsSinceEpoch() + milliseconds * 1000);
}

// Lists compared as sets, so the same entries in another order or repeated do not count as a
// change.
QSet<QString> asSet(const QStringList& list) { return QSet<QString>(list.begin(), list.end()); }

// The announced lease within the accepted bounds; the default when it is
// absent or not an integer.
qint64 acceptedLease(const Json& message, const DiscoveryTimings& timings) {
  const auto it = message.find("leaseMs");
  if (it == message.end() || !it->is_number_integer()) {
    return timings.defaultAcceptedLeaseMs;
  }
  // A positive integer too large for qint64 is mapped to the maximum before the signed read below.
  if (it->is_number_unsigned() &&
      it->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
    return timings.maximumAcceptedLeaseMs;
  }
  // With the default bounds, 5 becomes 100, 10000 stays and 90000 becomes 60000; a negative lease
  // becomes the minimum.
  return std::clamp(it->get<qint64>(), timings.minimumAcceptedLeaseMs, timings.maximumAcceptedLeaseMs);
}

}  // namespace

DiscoveryService::DiscoveryService(const QStringList& automaticScreenshotSourceIds, QString id, QString name,
                                   qint64 port, QByteArray publicKey, DiscoveryTimings timings,
                                   DiscoveryPlatform platform, QObject* parent)
    : QObject(parent),
      _id(std::move(id)),
      _name(std::move(name)),
      _port(port),
      _publicKey(std::move(publicKey)),
      _automaticScreenshotSourceIds(automaticScreenshotSourceIds),
      _timings(timings),
      _platform(std::move(platform)) {
  // The announced list carries each id once, however often the caller passed it.
  _automaticScreenshotSourceIds.removeDuplicates();
  connect(&_heartbeatTimer, &QTimer::timeout, this, [this] { _heartbeat(); });
  connect(&_expiryTimer, &QTimer::timeout, this, &DiscoveryService::_expirePeers);
  // Single-shot: it marks one probe-answer interval, and at its end an owed answer is sent once;
  // that answer restarts the timer through `_answerProbe`.
  _probeAnswerTimer.setSingleShot(true);
  connect(&_probeAnswerTimer, &QTimer::timeout, this, [this] {
    if (std::exchange(_probeAnswerOwed, false)) {
      _answerProbe();
    }
  });
}

// Closes without the goodbye; only `stop` sends "depart".
DiscoveryService::~DiscoveryService() { _closeSocket(); }

QCoro::Task<> DiscoveryService::setEnabled(bool enabled) {
  if (enabled) {
    co_await start();
  } else {
    co_await stop();
  }
}

QCoro::Task<> DiscoveryService::start() {
  if (_disposed) {
    co_return;
  }
  // Timers are configured only when the service turns on, so a repeated `start` does not restart
  // the heartbeat period.
  if (!_enabled) {
    _enabled = true;
    _configureTimers();
  }
  // `false` keeps a socket already open; a failed bind throws out of this coroutine to whoever
  // awaits it.
  _openSocket(false);
  announce();
  _probe();
}

QCoro::Task<> DiscoveryService::stop() {
  _enabled = false;
  // Both generations change, so a heartbeat or refresh that resumes later finds itself no longer
  // current; clearing `_refreshInProgress` makes the next `refresh` start anew instead of joining
  // the stale one.
  ++_peerGeneration;
  ++_refreshGeneration;
  _refreshInProgress.reset();
  _rebindRequested = false;
  _heartbeatTimer.stop();
  _expiryTimer.stop();
  _probeAnswerTimer.stop();
  _probeAnswerOwed = false;
  if (_socket != nullptr) {
    // Sent before the close, while the socket still exists.
    _send(_message("depart"));
    _closeSocket();
  }
  _peers.clear();
  _expiries.clear();
  // Listeners get the emptied list; during `dispose` this comes before `peersClosed`.
  _emitPeers();
  co_return;
}

// The service never leaves its foreground timings, so there is no state to
// return to: a call only makes this device heard at once.
void DiscoveryService::setForeground(bool) { announce(); }

QCoro::Task<> DiscoveryService::refresh() {
  if (!_enabled || _disposed) {
    co_return;
  }
  // Set even when joining a running refresh: that refresh then rebinds in a later round or, after
  // its wait, runs itself again.
  _rebindRequested = true;
  std::shared_ptr<QCoro::Task<>> running = _refreshInProgress;
  if (!running) {
    // The task starts at once. If it finished without suspending, its own reset of
    // `_refreshInProgress` has already run, so storing it would leave a finished task there for
    // every later caller.
    running = std::make_shared<QCoro::Task<>>(_runRefresh(_peerGeneration));
    if (!running->isReady()) {
      _refreshInProgress = running;
    }
  }
  // Concurrent callers await the same task and see the same failure.
  co_await *running;
}

void DiscoveryService::updateDeviceName(const QString& name) {
  _name = name;
  announce();
}

void DiscoveryService::updateAutomaticScreenshotSourceIds(const QStringList& ids) {
  _automaticScreenshotSourceIds = ids;
  _automaticScreenshotSourceIds.removeDuplicates();
  announce();
}

void DiscoveryService::announce() {
  Json message = _message("announce");
  message["name"] = json_fields::text(_name);
  message["platform"] = platformName;
  message["port"] = _port;
  message["publicKey"] = _publicKey.toBase64().toStdString();
  // Only what this device asks; each receiver clamps it to its own accepted bounds.
  message["leaseMs"] = _timings.announcedLeaseMs;
  message["transferVersion"] = transfer_protocol::kCurrentVersion;
  message["capabilities"] = transfer_protocol::capabilitiesJson();
  message["automaticScreenshotSourceIds"] = json_fields::textList(_automaticScreenshotSourceIds);
  _send(message);
}

QCoro::Task<> DiscoveryService::dispose() {
  // Set first, so a `start`, `refresh` or heartbeat reached from within `stop` returns at once.
  _disposed = true;
  // A slot receiving the emptied list during `stop` may delete the service.
  const QPointer<DiscoveryService> self(this);
  co_await stop();
  // `peersClosed` goes out once even if `dispose` runs twice, and every later `_emitPeers` stays
  // silent.
  if (self && !_peersClosed) {
    _peersClosed = true;
    emit peersClosed();
  }
}

Json DiscoveryService::_message(const char* type) const {
  // The keys every message begins with, in their order.
  Json message = Json::object();
  message["service"] = serviceTag;
  // The only version `_handleDatagram` accepts.
  message["version"] = 1;
  message["type"] = type;
  message["id"] = json_fields::text(_id);
  return message;
}

void DiscoveryService::_probe() { _send(_message("probe")); }

void DiscoveryService::_send(const Json& message) {
  if (_socket == nullptr) {
    return;
  }
  const std::string text = message.dump();
  const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
  bool sent = false;
  // One copy per interface, chosen by its first address; an interface whose selection or send
  // fails is skipped.
  for (const NetworkInterfaceAddresses& networkInterface : std::as_const(_interfaces)) {
    if (_socket->setMulticastInterface(networkInterface.addresses.constFirst()) &&
        _socket->send(bytes, groupAddress(), discoveryPort) > 0) {
      sent = true;
    }
  }
  // No interface took it, or none is listed: one send by the system's default multicast route.
  if (!sent) {
    _socket->setMulticastInterface(QHostAddress(QHostAddress::AnyIPv4));
    _socket->send(bytes, groupAddress(), discoveryPort);
  }
  // Broadcast goes out whatever multicast did, so a receiver may hear a message twice; a repeated
  // announcement only renews the lease and a repeated probe shares the throttled answer.
  _socket->send(bytes, QHostAddress(QHostAddress::Broadcast), discoveryPort);
}

void DiscoveryService::_openSocket(bool reconnect) {
  if (!_enabled || _disposed) {
    return;
  }
  // `reconnect` forces a fresh bind; otherwise an existing socket is kept.
  if (_socket == nullptr || reconnect) {
    _bind(_peerGeneration);
  }
}

void DiscoveryService::_bind(quint64 generation) {
  QList<NetworkInterfaceAddresses> interfaces;
  try {
    // A failed listing is logged and the bind goes on with no interfaces, which falls back to
    // joining on the default interface.
    interfaces = _platform.listInterfaces();
  } catch (const ConnectionError&) {
    logging::passedOver(lcDiscovery, "listing the network interfaces");
  }
  // A service stopped or disposed meanwhile is left unbound.
  if (!_isCurrent(generation)) {
    return;
  }
  // The old socket is gone before the new bind, so if `bindSocket` or the setup below throws,
  // `_socket` stays null and the heartbeat or the next refresh round binds again.
  _closeSocket();
  std::unique_ptr<DiscoverySocket> socket = _platform.bindSocket(discoveryPort);
  try {
    socket->configure();
    bool joined = false;
    for (const NetworkInterfaceAddresses& networkInterface : std::as_const(interfaces)) {
      if (socket->joinGroup(groupAddress(), &networkInterface)) {
        joined = true;
      }
    }
    if (!joined) {
      socket->joinGroup(groupAddress(), nullptr);
    }
  } catch (...) {
    socket->close();
    throw;
  }
  // Stored only after a successful setup, so the heartbeat compares the interfaces against those
  // actually joined.
  _interfaceSignature = network_interfaces::signature(interfaces);
  _interfaces = std::move(interfaces);
  _socket = socket.release();
  _lastBind = _platform.now();
  DiscoverySocket* bound = _socket;
  connect(bound, &DiscoverySocket::readyRead, this, [this, bound] { _receive(bound); });
  // A failure from a socket that has since been replaced closes nothing.
  connect(bound, &DiscoverySocket::failed, this, [this, bound] {
    if (bound == _socket) {
      _closeSocket();
    }
  });
}

void DiscoveryService::_closeSocket() {
  DiscoverySocket* socket = std::exchange(_socket, nullptr);
  if (socket == nullptr) {
    return;
  }
  // Disconnected first, so nothing from the closing socket reaches the service; `deleteLater`
  // because this can run inside that socket's own `failed` or `readyRead` signal.
  socket->disconnect(this);
  socket->close();
  socket->deleteLater();
}

// Reads one batch; when more may wait, the next batch comes after the loop
// has served everything else once, so a flood never holds the window. Peers
// changed by a batch are told once, after it.
void DiscoveryService::_receive(DiscoverySocket* socket) {
  // While a batch is scheduled, read events wait for it, so no more than one batch runs per turn.
  if (_batchScheduled) {
    return;
  }
  const QPointer<DiscoveryService> self(this);
  bool drained = false;
  for (int read = 0; read < _timings.datagramsPerTurn; ++read) {
    const auto datagram = socket->receive();
    if (!datagram) {
      drained = true;
      break;
    }
    try {
      _handleDatagram(*datagram);
    } catch (const std::exception&) {
      // A malformed or foreign datagram is dropped.
      logging::passedOver(lcDiscovery, "a received datagram");
    }
    // The service was deleted while the datagram was handled: nothing of it may be touched.
    if (!self) {
      return;
    }
    // Handling closed or replaced this socket; it is not read further.
    if (socket != _socket) {
      break;
    }
  }
  // One `peers` signal for the whole batch. With the default 64 per turn and 100 datagrams
  // waiting, 64 are read now and 36 next turn.
  if (std::exchange(_peersChanged, false)) {
    _emitPeers();
  }
  if (!drained) {
    // Whatever socket is current then: one bound meanwhile may have
    // datagrams waiting whose read event was passed over.
    _batchScheduled = true;
    QTimer::singleShot(0, this, [this] {
      _batchScheduled = false;
      if (_socket != nullptr) {
        _receive(_socket);
      }
    });
  }
}

void DiscoveryService::_handleDatagram(const ReceivedDatagram& datagram) {
  // Invalid JSON throws here and `_receive` drops the datagram.
  const Json message = Json::parse(datagram.data.begin(), datagram.data.end());
  if (!message.is_object()) {
    return;
  }
  const auto service = message.find("service");
  const auto version = message.find("version");
  if (service == message.end() || *service != serviceTag || version == message.end() || *version != 1) {
    return;
  }
  const auto id = message.find("id");
  // This device's own messages can come back to it through the group or the broadcast.
  if (id != message.end() && id->is_string() && *id == _id.toStdString()) {
    return;
  }
  const Json* type = json_fields::find(message, "type");
  // A message without a type is handled as an announcement.
  if (type == nullptr || *type == "announce") {
    _handleAnnounce(message, datagram.sender);
  } else if (*type == "probe") {
    _answerProbe();
  } else if (*type == "depart") {
    if (id != message.end() && id->is_string()) {
      // Only the device itself says goodbye: from where it was last heard.
      const QString departed = QString::fromStdString(id->get<std::string>());
      const auto known = _peers.find(departed);
      // IPv4-mapped IPv6 senders compare equal to the plain IPv4 address.
      if (known != _peers.end() &&
          known->second.address.isEqual(datagram.sender, QHostAddress::ConvertV4MappedToIPv4)) {
        _forget(departed);
        _peersChanged = true;
      }
    }
  }
}

// At most one answer per interval: the first probe is answered at once, and
// those that come within the interval share one answer at its end.
void DiscoveryService::_answerProbe() {
  if (_probeAnswerTimer.isActive()) {
    _probeAnswerOwed = true;
    return;
  }
  announce();
  // Example with the default 1000 ms: probes at 0, 300 and 800 ms get one announcement at 0 and
  // one shared at 1000, when the timer starts over.
  _probeAnswerTimer.start(_timings.probeAnswerInterval);
}

void DiscoveryService::_handleAnnounce(const Json& message, const QHostAddress& sender) {
  using namespace json_fields;
  NearbyPeer peer;
  // A missing or ill-typed field throws, and `_receive` drops the whole announcement.
  peer.id = requireText(message, "id");
  const auto known = _peers.find(peer.id);
  // Only new ids are refused while full; listed devices still renew.
  if (known == _peers.end() && static_cast<qsizetype>(_peers.size()) >= _timings.maximumPeers) {
    return;  // the list is full until some expire
  }
  peer.name = requireText(message, "name");
  peer.publicKey = transfer_protocol::_decodeBase64(requireText(message, "publicKey"),
                                                    QStringLiteral("The public key is not base64."));
  peer.platform = requireText(message, "platform");
  // Ports outside 1..65535 throw through `failField`, so the announcement is dropped.
  peer.port = requireInteger(message, "port");
  // A device that no transfer could reach is not listed.
  if (peer.port < 1 || peer.port > 65535) {
    failField("port");
  }
  // 3 is taken when a device announces no version.
  peer.transferVersion = optionalInteger(message, "transferVersion", 3);
  peer.capabilities = optionalTextSet(message, "capabilities");
  peer.automaticScreenshotSourceIds = optionalTextSet(message, "automaticScreenshotSourceIds");
  // The address is the datagram's sender; the message does not state one.
  peer.address = sender;
  const Timestamp now = _platform.now();
  peer.lastSeen = now;
  // A device's key is its identity: while its lease runs, an announcement of
  // its id with another key comes from someone else and changes nothing. A
  // device that really has a new key is listed with it once the lease ran out.
  if (known != _peers.end() && known->second.publicKey != peer.publicKey && _expiries.value(peer.id) > now) {
    _noteRefusedKey(peer.id, peer.publicKey, sender);
    return;
  }

  // Only fields that listeners see count; a plain repeated announcement changes only `lastSeen`
  // and the lease, so it emits nothing. The address is compared by its text form.
  const bool changed = known == _peers.end() || known->second.name != peer.name ||
                       known->second.address.toString() != peer.address.toString() ||
                       known->second.port != peer.port || known->second.platform != peer.platform ||
                       known->second.transferVersion != peer.transferVersion ||
                       asSet(known->second.capabilities) != asSet(peer.capabilities) ||
                       asSet(known->second.automaticScreenshotSourceIds) !=
                           asSet(peer.automaticScreenshotSourceIds) ||
                       known->second.publicKey != peer.publicKey;
  const QString id = peer.id;
  _peers.insert_or_assign(id, std::move(peer));
  // Replaces the old expiry: the lease runs from this announcement, e.g. `leaseMs` 10000 now means
  // gone in 10 s without another.
  _expiries.insert(id, later(now, acceptedLease(message, _timings)));
  if (changed) {
    _peersChanged = true;
  }
}

void DiscoveryService::_noteRefusedKey(const QString& id, const QByteArray& key, const QHostAddress& sender) {
  const QString note = id + QLatin1Char(' ') + QString::fromLatin1(key.toBase64());
  if (_refusedKeys.contains(note)) {
    return;
  }
  // Bounded, however many keys a flood tries; a key seen again after the
  // reset is logged again.
  if (_refusedKeys.size() >= _timings.maximumPeers) {
    _refusedKeys.clear();
  }
  _refusedKeys.insert(note);
  qCWarning(lcDiscovery).noquote() << "An announcement of" << id << "from" << sender.toString()
                                   << "with another key than the device's was ignored.";
}

void DiscoveryService::_forget(const QString& id) {
  _peers.erase(id);
  _expiries.remove(id);
}

void DiscoveryService::_expirePeers() {
  const Timestamp now = _platform.now();
  QStringList expired;
  for (auto it = _expiries.cbegin(); it != _expiries.cend(); ++it) {
    // An expiry equal to `now` counts as run out. Ids are collected first because `_forget`
    // changes `_expiries`.
    if (!(it.value() > now)) {
      expired.append(it.key());
    }
  }
  for (const QString& id : std::as_const(expired)) {
    _forget(id);
  }
  if (!expired.isEmpty()) {
    _emitPeers();
  }
}

void DiscoveryService::_emitPeers() {
  if (_peersClosed) {
    return;
  }
  QList<NearbyPeer> list;
  list.reserve(static_cast<qsizetype>(_peers.size()));
  for (const auto& [id, peer] : _peers) {
    list.append(peer);
  }
  // Stable, so equal names keep the id order of `_peers`; lower-casing sorts "alice" before "Bob".
  std::stable_sort(list.begin(), list.end(), [](const NearbyPeer& a, const NearbyPeer& b) {
    return a.name.toLower() < b.name.toLower();
  });
  emit peers(list);
}

void DiscoveryService::_configureTimers() {
  _heartbeatTimer.stop();
  _expiryTimer.stop();
  if (_enabled && !_disposed) {
    // Reset so that the first tick is not read as a clock jump.
    _lastHeartbeat = _platform.now();
    _heartbeatTimer.start(_timings.heartbeatPeriod);
    _expiryTimer.start(_timings.expiryCheckPeriod);
  }
}

QCoro::Task<> DiscoveryService::_heartbeat() {
  // A heartbeat still awaiting its refresh makes later ticks return, so heartbeats never overlap.
  if (_heartbeatRunning || !_enabled || _disposed) {
    co_return;
  }
  _heartbeatRunning = true;
  const QPointer<DiscoveryService> self(this);
  const quint64 generation = _peerGeneration;
  const Timestamp now = _platform.now();
  // With the default 3000 ms period, more than 6000 ms since the last tick counts as having slept,
  // e.g. 7000 ms.
  const bool slept =
      _lastHeartbeat && millisecondsBetween(*_lastHeartbeat, now) > 2 * _timings.heartbeatPeriod.count();
  _lastHeartbeat = now;
  bool socketFailed = false;
  try {
    const QList<NetworkInterfaceAddresses> interfaces = _platform.listInterfaces();
    if (_isCurrent(generation)) {
      // No peers, and no bind yet or the last one at least `emptyRefreshAfter` ago (30 s by
      // default).
      const bool emptyTooLong =
          _peers.empty() &&
          (!_lastBind || millisecondsBetween(*_lastBind, now) >= _timings.emptyRefreshAfter.count());
      if (_socket == nullptr || slept || emptyTooLong ||
          network_interfaces::signature(interfaces) != _interfaceSignature) {
        co_await refresh();
      } else {
        announce();
        // A probe only when alone, so devices already listed are not asked for more answers.
        if (_peers.empty()) {
          _probe();
        }
      }
    }
  } catch (const ConnectionError&) {
    logging::passedOver(lcDiscovery, "the heartbeat's socket");
    socketFailed = true;
  } catch (const std::exception& error) {
    qCWarning(lcDiscovery) << "heartbeat failed:" << error.what();
  }
  if (!self) {
    co_return;
  }
  // A socket failure is followed by a refresh once outside the catch, which rebinds.
  if (socketFailed && _isCurrent(generation)) {
    try {
      co_await refresh();
    } catch (const std::exception& error) {
      qCWarning(lcDiscovery) << "heartbeat refresh failed:" << error.what();
    }
    if (!self) {
      co_return;
    }
  }
  // Left set when the service was deleted mid-await; nothing reads it then.
  _heartbeatRunning = false;
}

// Clears `_refreshInProgress` however `_refresh` ends, then rethrows so every awaiting caller sees
// the failure.
QCoro::Task<> DiscoveryService::_runRefresh(quint64 generation) {
  const QPointer<DiscoveryService> self(this);
  std::exception_ptr failure;
  try {
    co_await _refresh(generation);
  } catch (...) {
    failure = std::current_exception();
  }
  // After a `stop` the slot belongs to no one or to a newer refresh, so it is left alone.
  if (self && _peerGeneration == generation) {
    _refreshInProgress.reset();
  }
  if (failure) {
    std::rethrow_exception(failure);
  }
}

QCoro::Task<> DiscoveryService::_refresh(quint64 generation) {
  const QPointer<DiscoveryService> self(this);
  // A later refresh or `stop` changes this, and this refresh then forgets nobody at its end.
  const quint64 refreshGeneration = ++_refreshGeneration;
  // When each listed peer was last heard; peers not heard again after this point are forgotten at
  // the end.
  QHash<QString, Timestamp> heardBefore;
  for (const auto& [id, peer] : _peers) {
    heardBefore.insert(id, peer.lastSeen);
  }
  const Timestamp deadline = later(_platform.now(), _timings.refreshMinimumDuration.count());

  for (int round = 0; round < kRefreshRounds; ++round) {
    if (!_isCurrent(generation)) {
      co_return;
    }
    // The first round rebinds, since `refresh` sets the flag; later rounds rebind again when the
    // socket is missing or another refresh asked.
    if (_rebindRequested || _socket == nullptr) {
      _rebindRequested = false;
      try {
        // Logged only; the next round retries because `_socket` is still null.
        _openSocket(true);
      } catch (const ConnectionError&) {
        logging::passedOver(lcDiscovery, "rebinding for a refresh");
      }
      if (!_isCurrent(generation)) {
        co_return;
      }
    }
    announce();
    _probe();
    if (round < kRefreshRounds - 1) {
      co_await QCoro::sleepFor(_timings.refreshRoundGap);
      if (!self) {
        co_return;
      }
    }
  }

  // Example: rounds took 1600 ms of the 2500 ms minimum, so 900 ms are waited.
  const qint64 remaining = millisecondsBetween(_platform.now(), deadline);
  if (remaining > 0) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(remaining));
    if (!self) {
      co_return;
    }
  }
  if (_disposed || _socket == nullptr || _refreshGeneration != refreshGeneration) {
    co_return;
  }
  // A rebind asked after the last round: the whole refresh runs again, awaited here.
  if (_rebindRequested) {
    co_await _refresh(generation);
    co_return;
  }
  bool forgot = false;
  for (auto it = heardBefore.cbegin(); it != heardBefore.cend(); ++it) {
    const auto peer = _peers.find(it.key());
    // Not heard again since the snapshot. Peers first heard during the refresh are not in
    // `heardBefore` and stay.
    if (peer != _peers.end() && !(peer->second.lastSeen > it.value())) {
      _forget(it.key());
      forgot = true;
    }
  }
  if (forgot) {
    _emitPeers();
  }
}

bool DiscoveryService::_isCurrent(quint64 generation) const {
  return _enabled && !_disposed && _peerGeneration == generation;
}
