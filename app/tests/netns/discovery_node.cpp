// One device for tests across hosts: runs a DiscoveryService with the timings
// given on the command line, takes commands on stdin (start, stop, refresh,
// dispose, name TEXT, quit) and prints what it sees as JSON lines. It can also
// play a hostile host: "flood announce|probe COUNT PER_SECOND ADDRESS
// [LEASE_MS]" sends COUNT datagrams to ADDRESS, each announce with an id of
// its own, from a socket of its own, and prints "flooded" when done. "count
// ID MS" listens on the discovery port, as a device does, and after MS prints
// how many datagrams of each type device ID sent ("counted"). "datagram
// ADDRESS JSON" sends one datagram of its own making to ADDRESS ("sent").
#include <unistd.h>

#include <iostream>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <QUdpSocket>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "models/json_fields.h"
#include "services/discovery/discovery_service.h"

namespace {

// Each event is one JSON object on one line; std::endl flushes, so whatever reads stdout sees each
// line as soon as it is printed rather than when a buffer fills.
void print(const Json& line) { std::cout << line.dump() << std::endl; }

// Event times are microseconds since the epoch, the same unit as a peer's lastSeen, so the two can
// be subtracted directly.
qint64 microsecondsNow() { return Timestamp::now().microsecondsSinceEpoch(); }

// Flattens a peer into the JSON the tests check field by field: the address as text, the public
// key as base64, and the text lists as JSON arrays.
Json peerJson(const NearbyPeer& peer) {
  return Json{{"id", peer.id.toStdString()},
              {"name", peer.name.toStdString()},
              {"address", peer.address.toString().toStdString()},
              {"port", peer.port},
              {"publicKey", peer.publicKey.toBase64().toStdString()},
              {"platform", peer.platform.toStdString()},
              {"lastSeen", peer.lastSeen.microsecondsSinceEpoch()},
              {"transferVersion", peer.transferVersion},
              {"capabilities", json_fields::textList(peer.capabilities)},
              {"automaticScreenshotSourceIds", json_fields::textList(peer.automaticScreenshotSourceIds)}};
}

// One datagram of a flood: a probe, or the announce of device `index`.
QByteArray floodDatagram(const QString& type, int index, qint64 leaseMs) {
  // The id is "flood-" plus the index, so each announce of a flood names a device of its own; a
  // probe carries only these four fields.
  Json message{{"service", "kestrovane"}, {"version", 1}, {"type", type.toStdString()},
               {"id", "flood-" + std::to_string(index)}};
  if (type == QLatin1String("announce")) {
    message["name"] = "Flood " + std::to_string(index);
    message["platform"] = "linux";
    // Ports cycle through 40000 to 59999; index 20005 gives 40005.
    message["port"] = 40000 + index % 20000;
    // 65 bytes, all equal to the low byte of the index, so neighbouring devices get different
    // keys, but the keys repeat every 256 indices.
    message["publicKey"] = QByteArray(65, static_cast<char>(index)).toBase64().toStdString();
    // The lease each fake device claims; the flood test passes 1500 so that its devices expire
    // soon after the flood ends.
    message["leaseMs"] = leaseMs;
    message["transferVersion"] = 6;
    message["capabilities"] = {"resume", "sha256"};
    message["automaticScreenshotSourceIds"] = Json::array();
  }
  return QByteArray::fromStdString(message.dump());
}

// Sends at the given rate, in slices of 10 ms, then reports what was sent.
void flood(const QStringList& words) {
  // words[0] is "flood". A missing word reads as empty text, so a missing count gives 0, and the
  // first tick then reports "flooded" with nothing sent.
  const QString type = words.value(1);
  const int count = words.value(2).toInt();
  // Clamped to at least 1, so the pacing formula never multiplies by zero and the flood always
  // advances.
  const int perSecond = std::max(1, words.value(3).toInt());
  const QHostAddress to(words.value(4));
  // With no sixth word, the announced lease is ten seconds.
  const qint64 leaseMs = words.size() > 5 ? words.value(5).toLongLong() : 10'000;
  // Parented to the application, so the socket outlives this function; the timer is its child and
  // goes with it.
  auto* socket = new QUdpSocket(QCoreApplication::instance());
  auto* timer = new QTimer(socket);
  // On the heap because the lambda copies the pointer and needs the clock after flood returns; it
  // is deleted when the flood finishes.
  auto* clock = new QElapsedTimer;
  clock->start();
  // Shared counters, so each copy of the lambda updates the same values from tick to tick.
  auto sent = std::make_shared<int>(0);
  auto refused = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, socket, [=] {
    // How many datagrams should have gone by now, capped at count. At 1000 a second, 25 ms in:
    // 25*1000/1000+1 = 26. So the first tick sends one, and a late tick catches up on everything
    // due.
    const qint64 due = std::min<qint64>(count, clock->elapsed() * perSecond / 1000 + 1);
    while (*sent + *refused < due) {
      // A refused send still advances the index, so each index is tried once and the flood ends
      // after exactly count attempts.
      const int index = *sent + *refused;
      // writeDatagram returns -1 when the send fails; a refused datagram is counted and is not
      // tried again.
      if (socket->writeDatagram(floodDatagram(type, index, leaseMs), to, DiscoveryService::discoveryPort) > 0) {
        ++*sent;
      } else {
        ++*refused;
      }
    }
    // Once every attempt is made, the timer stops and the figures are printed. The socket is
    // released with deleteLater because this lambda is still running with the socket as its
    // context.
    if (*sent + *refused >= count) {
      timer->stop();
      print({{"event", "flooded"}, {"sent", *sent}, {"refused", *refused}, {"ms", clock->elapsed()}});
      delete clock;
      socket->deleteLater();
    }
  });
  // Ticks every 10 ms; each tick sends whatever the formula says is due.
  timer->start(10);
}

// What one device sends to the group and the broadcast address, by type.
void count(const QStringList& words) {
  // Only datagrams whose id field equals this id are counted, whoever actually sent them.
  const std::string id = words.value(1).toStdString();
  // Binds the discovery port as a device would, so it receives the group and broadcast traffic of
  // the device under test.
  std::unique_ptr<DiscoverySocket> bound = discovery_socket::bindUdp(DiscoveryService::discoveryPort);
  bound->configure();
  // Joins the group on each interface, so group traffic arrives whichever link it comes in on.
  for (const NetworkInterfaceAddresses& networkInterface : network_interfaces::list()) {
    bound->joinGroup(QHostAddress(QString::fromLatin1(DiscoveryService::multicastGroup)), &networkInterface);
  }
  // The application object takes ownership; the socket is deleted when the count period ends.
  DiscoverySocket* socket = bound.release();
  socket->setParent(QCoreApplication::instance());
  auto counts = std::make_shared<Json>(Json::object());
  QObject::connect(socket, &DiscoverySocket::readyRead, socket, [socket, counts, id] {
    while (const auto datagram = socket->receive()) {
      // Parsed without exceptions: a malformed datagram yields a discarded value that is_object
      // rejects, so junk on the port cannot end the process.
      const Json message = Json::parse(datagram->data.begin(), datagram->data.end(), nullptr, false);
      if (message.is_object() && message.value("id", "") == id) {
        // Tallied by type, so three announces give {"announce": 3}; a message with no type is
        // counted under an empty key.
        const std::string type = message.value("type", "");
        (*counts)[type] = counts->value(type, 0) + 1;
      }
    }
  });
  // After the given milliseconds, prints the tallies and closes. With the socket as context, the
  // timer is dropped if the socket goes first.
  QTimer::singleShot(words.value(2).toInt(), socket, [socket, counts] {
    print({{"event", "counted"}, {"counts", *counts}});
    socket->close();
    socket->deleteLater();
  });
  // Printed right after binding, so a test that waits for "counting" knows the listener is in
  // place before anything is sent.
  print({{"event", "counting"}});
}

// One datagram, whatever it claims, from a socket of its own.
void sendDatagram(const QString& command) {
  // The second word is the address. Everything after it is sent as it stands, spaces included, so
  // JSON with spaces arrives intact.
  const QHostAddress to(command.section(QLatin1Char(' '), 1, 1));
  const QByteArray data = command.section(QLatin1Char(' '), 2).toUtf8();
  QUdpSocket socket;
  // Written is -1 if the send fails; the event reports it either way.
  const qint64 written = socket.writeDatagram(data, to, DiscoveryService::discoveryPort);
  print({{"event", "sent"}, {"bytes", written}});
}

// Runs one command as a coroutine. main does not wait for the returned task, so later stdin lines
// can be handled while a command such as start or refresh is still awaiting.
QCoro::Task<> run(DiscoveryService* service, QString command) {
  const QString verb = command.section(QLatin1Char(' '), 0, 0);
  // An exception from the service becomes a "failed" event naming the verb, which the tests watch
  // for alongside "started".
  try {
    if (verb == QLatin1String("start")) {
      co_await service->start();
      print({{"event", "started"}});
    } else if (verb == QLatin1String("stop")) {
      co_await service->stop();
      print({{"event", "stopped"}});
    } else if (verb == QLatin1String("refresh")) {
      co_await service->refresh();
      // The refresh time is printed so that a test can order it against the peers events of the
      // same refresh.
      print({{"event", "refreshed"}, {"at", microsecondsNow()}});
    } else if (verb == QLatin1String("dispose")) {
      co_await service->dispose();
      print({{"event", "disposed"}});
    } else if (verb == QLatin1String("name")) {
      // The rest of the line, spaces included, becomes the new name.
      service->updateDeviceName(command.section(QLatin1Char(' '), 1));
      print({{"event", "renamed"}});
    } else if (verb == QLatin1String("flood")) {
      // Empty parts are dropped, so extra spaces between words do not shift the positions flood
      // reads.
      flood(command.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    } else if (verb == QLatin1String("datagram")) {
      sendDatagram(command);
    } else if (verb == QLatin1String("count")) {
      count(command.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    } else if (verb == QLatin1String("quit")) {
      QCoreApplication::quit();
    } else {
      // An unknown command is echoed rather than ignored, so a mistyped command shows up in a
      // test's transcript.
      print({{"event", "unknown"}, {"command", command.toStdString()}});
    }
  } catch (const std::exception& error) {
    print({{"event", "failed"}, {"command", verb.toStdString()}, {"error", error.what()}});
  }
}

}  // namespace

// Command-line options set the DiscoveryTimings and the DiscoveryService arguments. stdin is then
// read through the event loop, and each complete line starts a run.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  const QCommandLineOption id(QStringLiteral("id"), QStringLiteral("device id"), QStringLiteral("text"));
  const QCommandLineOption name(QStringLiteral("name"), QStringLiteral("device name"), QStringLiteral("text"),
                                QStringLiteral("Node"));
  const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("transfer port"), QStringLiteral("n"),
                                QStringLiteral("40000"));
  const QCommandLineOption sources(QStringLiteral("sources"), QStringLiteral("screenshot source ids, comma-separated"),
                                   QStringLiteral("ids"));
  const QCommandLineOption lease(QStringLiteral("lease-ms"), QStringLiteral("announced lease"), QStringLiteral("ms"));
  const QCommandLineOption heartbeat(QStringLiteral("heartbeat-ms"), QStringLiteral("heartbeat period"),
                                     QStringLiteral("ms"));
  const QCommandLineOption expiry(QStringLiteral("expiry-ms"), QStringLiteral("expiry check period"),
                                  QStringLiteral("ms"));
  const QCommandLineOption gap(QStringLiteral("round-gap-ms"), QStringLiteral("gap between refresh rounds"),
                               QStringLiteral("ms"));
  const QCommandLineOption minimum(QStringLiteral("refresh-ms"), QStringLiteral("refresh minimum duration"),
                                   QStringLiteral("ms"));
  parser.addOptions({id, name, port, sources, lease, heartbeat, expiry, gap, minimum});
  parser.process(app);

  DiscoveryTimings timings;
  // An option's value in milliseconds, or the current DiscoveryTimings value when the option is
  // absent.
  auto milliseconds = [&](const QCommandLineOption& option, std::chrono::milliseconds fallback) {
    return parser.isSet(option) ? std::chrono::milliseconds(parser.value(option).toLongLong()) : fallback;
  };
  // The lease is a plain millisecond count rather than a duration, so it is set separately; left
  // unset, it keeps its default.
  if (parser.isSet(lease)) {
    timings.announcedLeaseMs = parser.value(lease).toLongLong();
  }
  timings.heartbeatPeriod = milliseconds(heartbeat, timings.heartbeatPeriod);
  timings.expiryCheckPeriod = milliseconds(expiry, timings.expiryCheckPeriod);
  timings.refreshRoundGap = milliseconds(gap, timings.refreshRoundGap);
  timings.refreshMinimumDuration = milliseconds(minimum, timings.refreshMinimumDuration);

  const QString deviceId = parser.value(id);
  // Sources are comma separated with empty parts dropped, so "dev-a,phone" gives two ids. The key
  // is "key-of-" plus the id, which lets tests predict the publicKey a peer reports.
  DiscoveryService service(parser.value(sources).split(QLatin1Char(','), Qt::SkipEmptyParts), deviceId,
                           parser.value(name), parser.value(port).toLongLong(),
                           QByteArray("key-of-") + deviceId.toUtf8(), timings);
  // Each peers signal prints the whole current list, so a test finds an arrival or a departure by
  // scanning successive events.
  QObject::connect(&service, &DiscoveryService::peers, [](const QList<NearbyPeer>& peers) {
    Json list = Json::array();
    for (const NearbyPeer& peer : peers) {
      list.push_back(peerJson(peer));
    }
    print({{"event", "peers"}, {"at", microsecondsNow()}, {"peers", list}});
  });
  QObject::connect(&service, &DiscoveryService::peersClosed, [] { print({{"event", "closed"}}); });

  QByteArray pending;
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[4096];
    // A read of 0 (stdin closed) or an error quits, so the program ends when its parent closes the
    // pipe.
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (count <= 0) {
      QCoreApplication::quit();
      return;
    }
    // Bytes collect in pending, since one read may hold part of a line or several lines.
    pending.append(buffer, count);
    qsizetype end;
    while ((end = pending.indexOf('\n')) >= 0) {
      const QString command = QString::fromUtf8(pending.left(end)).trimmed();
      // Removes the line and its newline; an incomplete tail waits for the next read.
      pending.remove(0, end + 1);
      if (!command.isEmpty()) {
        run(&service, command);
      }
    }
  });
  // "ready" comes only after the signals and stdin are wired, so a test's first command cannot be
  // lost.
  print({{"event", "ready"}});
  return app.exec();
}
