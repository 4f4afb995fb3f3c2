// One device for tests across hosts: runs a DiscoveryService with the timings
// given on the command line, takes commands on stdin (start, stop, refresh,
// dispose, name TEXT, quit) and prints what it sees as JSON lines.
#include <unistd.h>

#include <iostream>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "models/json_fields.h"
#include "services/discovery/discovery_service.h"

namespace {

void print(const Json& line) { std::cout << line.dump() << std::endl; }

qint64 microsecondsNow() { return Timestamp::now().microsecondsSinceEpoch(); }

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

QCoro::Task<> run(DiscoveryService* service, QString command) {
  const QString verb = command.section(QLatin1Char(' '), 0, 0);
  try {
    if (verb == QLatin1String("start")) {
      co_await service->start();
      print({{"event", "started"}});
    } else if (verb == QLatin1String("stop")) {
      co_await service->stop();
      print({{"event", "stopped"}});
    } else if (verb == QLatin1String("refresh")) {
      co_await service->refresh();
      print({{"event", "refreshed"}, {"at", microsecondsNow()}});
    } else if (verb == QLatin1String("dispose")) {
      co_await service->dispose();
      print({{"event", "disposed"}});
    } else if (verb == QLatin1String("name")) {
      service->updateDeviceName(command.section(QLatin1Char(' '), 1));
      print({{"event", "renamed"}});
    } else if (verb == QLatin1String("quit")) {
      QCoreApplication::quit();
    } else {
      print({{"event", "unknown"}, {"command", command.toStdString()}});
    }
  } catch (const std::exception& error) {
    print({{"event", "failed"}, {"command", verb.toStdString()}, {"error", error.what()}});
  }
}

}  // namespace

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
  auto milliseconds = [&](const QCommandLineOption& option, std::chrono::milliseconds fallback) {
    return parser.isSet(option) ? std::chrono::milliseconds(parser.value(option).toLongLong()) : fallback;
  };
  if (parser.isSet(lease)) {
    timings.announcedLeaseMs = parser.value(lease).toLongLong();
  }
  timings.heartbeatPeriod = milliseconds(heartbeat, timings.heartbeatPeriod);
  timings.expiryCheckPeriod = milliseconds(expiry, timings.expiryCheckPeriod);
  timings.refreshRoundGap = milliseconds(gap, timings.refreshRoundGap);
  timings.refreshMinimumDuration = milliseconds(minimum, timings.refreshMinimumDuration);

  const QString deviceId = parser.value(id);
  DiscoveryService service(parser.value(sources).split(QLatin1Char(','), Qt::SkipEmptyParts), deviceId,
                           parser.value(name), parser.value(port).toLongLong(),
                           QByteArray("key-of-") + deviceId.toUtf8(), timings);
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
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (count <= 0) {
      QCoreApplication::quit();
      return;
    }
    pending.append(buffer, count);
    qsizetype end;
    while ((end = pending.indexOf('\n')) >= 0) {
      const QString command = QString::fromUtf8(pending.left(end)).trimmed();
      pending.remove(0, end + 1);
      if (!command.isEmpty()) {
        run(&service, command);
      }
    }
  });
  print({{"event", "ready"}});
  return app.exec();
}
