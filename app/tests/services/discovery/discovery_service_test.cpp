/*
 * Runs DiscoveryService over a fake network of hosts and checks the exact announce, probe and
 * depart datagrams it sends and the interfaces it joins and sends through. It also checks which
 * incoming datagrams it drops, how it keeps, orders, caps and expires the peer list, and how
 * refresh, heartbeat, stop and dispose interact. The Discovery fixture owns the fake network and a
 * main host. make builds a service on any host, but only one on the main host has its peers and
 * peersClosed signals recorded in emissions and closes. hear injects a datagram and runs the loop
 * briefly, and latest is the last emitted list. Tests that time leases freeze the host clock and
 * move it by hand.
 */
#include "services/discovery/discovery_service.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "embedding/testing/wait.h"
#include "tests/support/await.h"
#include "tests/support/fake_discovery_network.h"

using namespace std::chrono_literals;
using discovery_testing::FakeDiscoveryNetwork;
using discovery_testing::FakeHost;
using embedding::testing::runFor;
using embedding::testing::runUntil;

namespace {

const QString kOwnId = QStringLiteral("own-device");

// Short waits; the heartbeat and the empty-network refresh stay out of the
// way unless a test asks for them.
DiscoveryTimings quickTimings() {
  // A one-hour heartbeat and a one-hour empty-network refresh keep those timers from firing during
  // a test. The 5 ms expiry check lets a lease's end show within a 20 ms runFor.
  DiscoveryTimings timings;
  timings.heartbeatPeriod = 1h;
  timings.expiryCheckPeriod = 5ms;
  timings.refreshRoundGap = 5ms;
  timings.refreshMinimumDuration = 60ms;
  timings.emptyRefreshAfter = 1h;
  // Within a refresh's duration, as a second is within its 2.5 s: a
  // refreshing device always hears the answer to one of its probes.
  timings.probeAnswerInterval = 5ms;
  return timings;
}

// An announce as another device sends it.
// A heartbeat often enough to watch, with refreshes that end well before the
// next one (a heartbeat that comes more than two periods after the last one
// takes the machine for having slept).
DiscoveryTimings heartbeatTimings() {
  DiscoveryTimings timings = quickTimings();
  // A 100 ms heartbeat gives about three beats in 350 ms, and a 20 ms minimum refresh ends long
  // before the next beat.
  timings.heartbeatPeriod = 100ms;
  timings.refreshRoundGap = 2ms;
  timings.refreshMinimumDuration = 20ms;
  return timings;
}

// Every field the service reads, each with a valid value, so a test can change one field and see
// its effect alone. The 10000 ms lease is what the 10-second clock advances below rely on.
Json announceOf(const char* id, const char* name = "Laptop") {
  return Json{{"service", "kestrovane"},
              {"version", 1},
              {"type", "announce"},
              {"id", id},
              {"name", name},
              {"platform", "windows"},
              {"port", 40100},
              {"publicKey", "BAEC"},
              {"leaseMs", 10000},
              {"transferVersion", 6},
              {"capabilities", {"resume", "sha256"}},
              {"automaticScreenshotSourceIds", Json::array()}};
}

// The short form that probes and departs use: only service, version, type and id.
Json messageOf(const char* type, const char* id) {
  return Json{{"service", "kestrovane"}, {"version", 1}, {"type", type}, {"id", id}};
}

QStringList namesOf(const QList<NearbyPeer>& peers) {
  QStringList names;
  for (const NearbyPeer& peer : peers) {
    names.append(peer.name);
  }
  return names;
}

class Discovery : public ::testing::Test {
 protected:
  DiscoveryService& make(FakeHost& on, DiscoveryTimings timings = quickTimings(),
                         const QString& id = kOwnId) {
    // The screenshot source list holds phone-1 twice, but the announce carries it once, in
    // first-seen order.
    auto service = std::make_unique<DiscoveryService>(
        QStringList{QStringLiteral("phone-1"), QStringLiteral("phone-2"), QStringLiteral("phone-1")}, id,
        QStringLiteral("Desk"), 40123, QByteArray("\x04\x01\x02", 3), timings, network.platformFor(on));
    DiscoveryService& made = *service;
    // Only the main host's service is watched, so emissions reflect its list alone even while
    // other services share the network.
    if (&on == &host) {
      QObject::connect(&made, &DiscoveryService::peers,
                       [this](const QList<NearbyPeer>& peers) { emissions.append(peers); });
      QObject::connect(&made, &DiscoveryService::peersClosed, [this] { ++closes; });
    }
    // The fixture owns every service, so the references handed out stay valid until the test ends.
    services.push_back(std::move(service));
    return made;
  }

  DiscoveryService& started(DiscoveryTimings timings = quickTimings()) {
    DiscoveryService& service = make(host, timings);
    test_support::await(service.start());
    return service;
  }

  // Injects from another address and waits until the service has read it.
  void hear(const Json& message, const QString& from = QStringLiteral("192.168.1.20")) {
    network.inject(message, from);
    // 15 ms is taken as long enough for the service to read one injected datagram and emit.
    runFor(15ms);
  }

  // Empty until the first emission, so a test can ask before anything was heard.
  QList<NearbyPeer> latest() const { return emissions.isEmpty() ? QList<NearbyPeer>() : emissions.constLast(); }

  FakeDiscoveryNetwork network;
  // Declared after network, so the host is added to a network that already exists.
  FakeHost& host = network.addHost(QStringLiteral("192.168.1.10"));
  std::vector<std::unique_ptr<DiscoveryService>> services;
  QList<QList<NearbyPeer>> emissions;
  int closes = 0;
};

TEST_F(Discovery, DatagramsCarryTheirKeysInOrder) {
  DiscoveryService& service = started();
  // start sends exactly one announce and one probe.
  const QList<Json> announces = network.messagesFrom(host, "announce");
  const QList<Json> probes = network.messagesFrom(host, "probe");
  ASSERT_EQ(announces.size(), 1);
  ASSERT_EQ(probes.size(), 1);
  // dump keeps keys in insertion order, so this pins the field order on the wire. The own announce
  // lists four capabilities beyond a peer's, and the duplicated source id appears once.
  EXPECT_EQ(announces[0].dump(),
            R"({"service":"kestrovane","version":1,"type":"announce","id":"own-device","name":"Desk",)"
            R"("platform":"linux","port":40123,"publicKey":"BAEC","leaseMs":10000,"transferVersion":6,)"
            R"("capabilities":["resume","sha256","relativePaths","textPayloads","multipleRecipients",)"
            R"("automaticScreenshots"],"automaticScreenshotSourceIds":["phone-1","phone-2"]})");
  EXPECT_EQ(probes[0].dump(), R"({"service":"kestrovane","version":1,"type":"probe","id":"own-device"})");

  // Each update sends a fresh announce, so there are three in all. The repeated tablet id is kept
  // once.
  service.updateDeviceName(QStringLiteral("Studio"));
  service.updateAutomaticScreenshotSourceIds({QStringLiteral("tablet"), QStringLiteral("tablet")});
  const QList<Json> later = network.messagesFrom(host, "announce");
  ASSERT_EQ(later.size(), 3);
  EXPECT_EQ(later[1]["name"], "Studio");
  EXPECT_EQ(later[2]["automaticScreenshotSourceIds"].dump(), R"(["tablet"])");

  // stop sends a single depart in the short form.
  test_support::await(service.stop());
  const QList<Json> departs = network.messagesFrom(host, "depart");
  ASSERT_EQ(departs.size(), 1);
  EXPECT_EQ(departs[0].dump(), R"({"service":"kestrovane","version":1,"type":"depart","id":"own-device"})");
}

TEST_F(Discovery, SendsOnEveryInterfaceThenToTheBroadcastAddress) {
  struct Case {
    const char* name;
    QSet<QString> refusedVia;
    bool noInterfaces;
    QStringList expected;  // destination "via" of each datagram of one message
  };
  const Case cases[] = {
      {"all interfaces", {}, false, {"239.53.31.8 via 10.0.0.5", "239.53.31.8 via 10.1.0.5", "255.255.255.255"}},
      {"one refused", {"10.0.0.5"}, false,
       {"239.53.31.8 via 10.0.0.5 refused", "239.53.31.8 via 10.1.0.5", "255.255.255.255"}},
      {"all refused", {"10.0.0.5", "10.1.0.5"}, false,
       {"239.53.31.8 via 10.0.0.5 refused", "239.53.31.8 via 10.1.0.5 refused", "239.53.31.8 via 0.0.0.0",
        "255.255.255.255"}},
      {"no interface", {}, true, {"239.53.31.8 via 0.0.0.0", "255.255.255.255"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost& multi = network.addHost(QStringLiteral("10.0.0.5"));
    if (c.noInterfaces) {
      multi.interfaces.clear();
    } else {
      multi.interfaces = {{3, QStringLiteral("eth0"), {QHostAddress(QStringLiteral("10.0.0.5")),
                                                      QHostAddress(QStringLiteral("10.0.0.6"))}},
                          {4, QStringLiteral("wlan0"), {QHostAddress(QStringLiteral("10.1.0.5"))}}};
    }
    multi.refusedSendsVia = c.refusedVia;
    DiscoveryService& service = make(multi);
    test_support::await(service.start());
    // Clearing sent drops what start sent, so only the datagrams of the one announce below are
    // compared.
    network.sent.clear();
    service.announce();
    QStringList seen;
    for (const auto& datagram : network.sent) {
      QString text = datagram.to.toString();
      // A null via marks the broadcast datagram, sent without choosing an interface.
      if (!datagram.via.isNull()) {
        text += QStringLiteral(" via ") + datagram.via.toString();
      }
      if (datagram.refused) {
        text += QStringLiteral(" refused");
      }
      seen.append(text);
    }
    EXPECT_EQ(seen, c.expected);
  }
}

TEST_F(Discovery, JoinsTheGroupOnEachInterfaceOrElseOnTheDefaultOne) {
  struct Case {
    const char* name;
    QSet<int> refused;
    bool noInterfaces;
    bool refuseListing;
    QList<int> expectedJoins;  // interface indexes, 0 for the default interface
  };
  // Joins are recorded by interface index, refused ones included. The default interface (0) is
  // joined only after every join was refused, when no interface exists, or when listing the
  // interfaces failed. In every case the socket still ends up open and configured.
  const Case cases[] = {
      {"all joined", {}, false, false, {3, 4}},
      {"one refused", {3}, false, false, {3, 4}},
      {"all refused", {3, 4}, false, false, {3, 4, 0}},
      {"no interface", {}, true, false, {0}},
      {"listing refused", {}, false, true, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost& multi = network.addHost(QStringLiteral("10.0.0.5"));
    multi.interfaces = {{3, QStringLiteral("eth0"), {QHostAddress(QStringLiteral("10.0.0.5"))}},
                        {4, QStringLiteral("wlan0"), {QHostAddress(QStringLiteral("10.1.0.5"))}}};
    if (c.noInterfaces) {
      multi.interfaces.clear();
    }
    multi.refusedJoins = c.refused;
    multi.refuseListing = c.refuseListing;
    DiscoveryService& service = make(multi);
    test_support::await(service.start());
    EXPECT_EQ(multi.joins, c.expectedJoins);
    ASSERT_TRUE(multi.hasOpenSocket());
    EXPECT_TRUE(multi.socket->configured);
  }
}

TEST_F(Discovery, DropsMalformedAndForeignDatagrams) {
  started();
  auto with = [](Json message, const char* key, Json value) {
    message[key] = std::move(value);
    return message;
  };
  auto without = [](Json message, const char* key) {
    message.erase(key);
    return message;
  };
  const Json base = announceOf("peer-1");
  // Byte strings that never parse as a JSON object.
  const std::pair<const char*, QByteArray> raw[] = {
      {"not UTF-8", QByteArray::fromStdString(base.dump()).replace("Laptop", "\xff\xfe")},
      {"not JSON", QByteArray("kestrovane announce")},
      {"empty", QByteArray()},
      {"a list", QByteArray("[1,2,3]")},
  };
  // Valid JSON, each with one field missing, of the wrong kind or out of range.
  const std::pair<const char*, Json> messages[] = {
      {"other service", with(base, "service", "other")},
      {"version 2", with(base, "version", 2)},
      {"version as text", with(base, "version", "1")},
      {"no version", without(base, "version")},
      {"own id", with(base, "id", kOwnId.toStdString())},
      {"unknown type", with(base, "type", "hello")},
      {"type not a text", with(base, "type", 5)},
      {"no name", without(base, "name")},
      {"name not a text", with(base, "name", 5)},
      {"no platform", without(base, "platform")},
      {"id not a text", with(base, "id", 7)},
      {"port as text", with(base, "port", "40100")},
      {"port 0", with(base, "port", 0)},
      {"port beyond 65535", with(base, "port", 65536)},
      {"key not base64", with(base, "publicKey", "%%%")},
      {"version not an integer", with(base, "transferVersion", "6")},
      {"capabilities not a list", with(base, "capabilities", "resume")},
  };
  // Raw datagrams are injected without waiting; the runFor after the loops gives all 21 time to be
  // read.
  for (const auto& [name, bytes] : raw) {
    SCOPED_TRACE(name);
    network.inject(bytes, QStringLiteral("192.168.1.20"));
  }
  for (const auto& [name, message] : messages) {
    SCOPED_TRACE(name);
    hear(message);
  }
  runFor(20ms);
  // None of the 21 may produce a peer, so nothing is emitted at all.
  EXPECT_TRUE(emissions.isEmpty());

  // The same pipe still carries a good one.
  hear(base);
  ASSERT_EQ(emissions.size(), 1);
  EXPECT_EQ(namesOf(latest()), QStringList{QStringLiteral("Laptop")});
}

TEST_F(Discovery, ReadsAnnouncementsAndIgnoresItsOwn) {
  started();
  Json message = announceOf("peer-1");
  // Non-text and repeated capabilities are dropped, keeping the first of each in order: resume,
  // sha256.
  message["capabilities"] = {"resume", 7, "sha256", "resume", nullptr};
  // Source ids are de-duplicated the same way, and the own id is kept in this list.
  message["automaticScreenshotSourceIds"] = {"own-device", "x", "x"};
  hear(message, QStringLiteral("192.168.1.77"));
  ASSERT_EQ(emissions.size(), 1);
  ASSERT_EQ(latest().size(), 1);  // our own looped-back announce is not a peer
  const QList<NearbyPeer> heard = latest();
  const NearbyPeer& peer = heard[0];
  EXPECT_EQ(peer.id, QStringLiteral("peer-1"));
  EXPECT_EQ(peer.name, QStringLiteral("Laptop"));
  EXPECT_EQ(peer.address, QHostAddress(QStringLiteral("192.168.1.77")));
  EXPECT_EQ(peer.port, 40100);
  // The key is held as the bytes decoded from the announced base64 text.
  EXPECT_EQ(peer.publicKey, QByteArray("\x04\x01\x02", 3));
  EXPECT_EQ(peer.platform, QStringLiteral("windows"));
  EXPECT_EQ(peer.transferVersion, 6);
  EXPECT_EQ(peer.capabilities, (QStringList{QStringLiteral("resume"), QStringLiteral("sha256")}));
  EXPECT_EQ(peer.automaticScreenshotSourceIds, (QStringList{QStringLiteral("own-device"), QStringLiteral("x")}));

  // Without a type it is an announce; without a version it speaks version 3.
  Json bare = announceOf("peer-2", "Old");
  bare.erase("type");
  bare.erase("transferVersion");
  bare.erase("capabilities");
  hear(bare);
  // A null type is also read as an announce.
  Json typeNull = announceOf("peer-3", "Null");
  typeNull["type"] = nullptr;
  hear(typeNull);
  // The list is sorted by lower-cased name (Laptop, Null, Old), so Old sits at index 2 and Null at
  // index 1.
  ASSERT_EQ(latest().size(), 3);
  EXPECT_EQ(latest()[2].name, QStringLiteral("Old"));
  EXPECT_EQ(latest()[2].transferVersion, 3);
  EXPECT_TRUE(latest()[2].capabilities.isEmpty());
  EXPECT_EQ(latest()[1].name, QStringLiteral("Null"));
}

TEST_F(Discovery, ListsPeersByNameInLowerCase) {
  started();
  // Announced as bob, Alice, carol, they come out as Alice, bob, carol, so capital letters don't
  // decide the order.
  hear(announceOf("p1", "bob"));
  hear(announceOf("p2", "Alice"));
  hear(announceOf("p3", "carol"));
  EXPECT_EQ(namesOf(latest()), (QStringList{QStringLiteral("Alice"), QStringLiteral("bob"), QStringLiteral("carol")}));
}

TEST_F(Discovery, EmitsOnlyWhenAPeerChanged) {
  started();
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    const char* from;
    bool emits;
  };
  // Capabilities are compared as a set, so order and repeats don't count, and the lease isn't
  // compared at all. A new source address, name, port, platform, transfer version, capability or
  // source list each counts as a change.
  const Case cases[] = {
      {"identical", [](Json&) {}, "192.168.1.20", false},
      {"capabilities reordered", [](Json& m) { m["capabilities"] = {"sha256", "resume", "sha256"}; },
       "192.168.1.20", false},
      {"lease", [](Json& m) { m["leaseMs"] = 50000; }, "192.168.1.20", false},
      {"new source address", [](Json&) {}, "192.168.1.21", true},
      {"name", [](Json& m) { m["name"] = "Other"; }, "192.168.1.20", true},
      {"port", [](Json& m) { m["port"] = 40101; }, "192.168.1.20", true},
      {"platform", [](Json& m) { m["platform"] = "android"; }, "192.168.1.20", true},
      {"transfer version", [](Json& m) { m["transferVersion"] = 5; }, "192.168.1.20", true},
      {"capability added", [](Json& m) { m["capabilities"].push_back("textPayloads"); }, "192.168.1.20", true},
      {"screenshot sources", [](Json& m) { m["automaticScreenshotSourceIds"] = {"x"}; }, "192.168.1.20", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh id per case keeps an earlier case's peer out of the way.
    const std::string id = "peer-" + std::to_string(n++);
    Json message = announceOf(id.c_str());
    hear(message);
    const qsizetype before = emissions.size();
    c.change(message);
    hear(message, QString::fromLatin1(c.from));
    EXPECT_EQ(emissions.size(), before + (c.emits ? 1 : 0));
    // On a change, the listed address must be the one the last announce came from.
    if (c.emits) {
      for (const NearbyPeer& peer : latest()) {
        if (peer.id == QString::fromStdString(id)) {
          EXPECT_EQ(peer.address, QHostAddress(QString::fromLatin1(c.from)));
        }
      }
    }
  }
}

TEST_F(Discovery, KeepsAPeerForItsAnnouncedLeaseWithinBounds) {
  // With the clock frozen only advance moves lease time, so each lease's end can be hit to the
  // millisecond.
  host.clock.freeze();
  started();
  struct Case {
    const char* name;
    Json lease;  // null: no "leaseMs" at all
    qint64 keptMs;
  };
  // Leases are clamped to 100 through 60000 ms, and a non-integer or absent lease gives 7000. For
  // example, 50 is kept 100 ms: still listed at 99, gone at 100.
  const Case cases[] = {
      {"50 is raised to 100", 50, 100},
      {"negative is raised to 100", -5, 100},
      {"1500 is kept", 1500, 1500},
      {"120000 is cut to 60000", 120000, 60000},
      {"beyond 64 bits signed is cut", Json(std::uint64_t{18446744073709551615u}), 60000},
      {"a text gives 7000", "10", 7000},
      {"a fraction gives 7000", 2.5, 7000},
      {"absent gives 7000", nullptr, 7000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json message = announceOf("peer");
    if (c.lease.is_null()) {
      message.erase("leaseMs");
    } else {
      message["leaseMs"] = c.lease;
    }
    hear(message);
    ASSERT_EQ(latest().size(), 1);
    // One millisecond short of the lease the peer stays through 20 ms of expiry checks; the last
    // millisecond removes it.
    host.clock.advance(c.keptMs - 1);
    runFor(20ms);
    EXPECT_EQ(latest().size(), 1);
    host.clock.advance(1);
    EXPECT_TRUE(runUntil([&] { return latest().isEmpty(); }, 1s));
  }

  // A repeated announce extends the lease without a new emission.
  Json message = announceOf("peer");
  message["leaseMs"] = 1000;
  hear(message);
  const qsizetype before = emissions.size();
  // The repeat at 800 ms restarts the 1000 ms lease: still listed 1799 ms after the first
  // announce, gone at 1800.
  host.clock.advance(800);
  hear(message);
  host.clock.advance(999);
  runFor(20ms);
  EXPECT_EQ(emissions.size(), before);
  host.clock.advance(1);
  EXPECT_TRUE(runUntil([&] { return latest().isEmpty(); }, 1s));
}

TEST_F(Discovery, AnswersProbesAndForgetsDepartedPeers) {
  started();
  const qsizetype announces = network.messagesFrom(host, "announce").size();
  // A probe from another device is answered with one announce; one carrying the own id gets no
  // answer.
  hear(messageOf("probe", "peer-1"));
  EXPECT_EQ(network.messagesFrom(host, "announce").size(), announces + 1);
  hear(messageOf("probe", "own-device"));
  EXPECT_EQ(network.messagesFrom(host, "announce").size(), announces + 1);

  hear(announceOf("peer-1", "One"));
  hear(announceOf("peer-2", "Two"));
  const qsizetype before = emissions.size();
  // A depart for an unknown id, or with a non-text id, changes nothing.
  hear(messageOf("depart", "unknown"));
  Json notText = messageOf("depart", "peer-1");
  notText["id"] = 5;
  hear(notText);
  EXPECT_EQ(emissions.size(), before);
  hear(messageOf("depart", "peer-1"));
  ASSERT_EQ(emissions.size(), before + 1);
  EXPECT_EQ(namesOf(latest()), QStringList{QStringLiteral("Two")});
}

// A device's key is its identity. While its lease runs, an announcement of
// its id with another key, from any address, changes nothing (neither key nor
// address nor port); once the lease has run out, a new key is listed. Only
// the device's own address can make it depart.
TEST_F(Discovery, AListedDeviceKeepsItsKeyAndOnlyItselfDeparts) {
  host.clock.freeze();
  started();
  const QString real = QStringLiteral("192.168.1.20");
  const QString other = QStringLiteral("192.168.1.66");
  const Json device = announceOf("peer");
  Json impostor = device;
  impostor["publicKey"] = "BAED";
  impostor["port"] = 40999;
  // True when exactly one peer is listed with that key (given as base64 text), address and port.
  const auto listed = [&](const char* key, const QString& from, qint64 port) {
    return latest().size() == 1 && latest()[0].publicKey == QByteArray::fromBase64(key) &&
           latest()[0].address == QHostAddress(from) && latest()[0].port == port;
  };

  hear(device, real);
  const qsizetype before = emissions.size();
  // Within the lease, the other key from either address and a depart from the wrong address all
  // leave the list and the emission count as they were.
  hear(impostor, other);
  hear(impostor, real);
  hear(messageOf("depart", "peer"), other);
  EXPECT_EQ(emissions.size(), before);
  EXPECT_TRUE(listed("BAEC", real, 40100));

  // The device falls silent; once its lease is over the other key is listed.
  host.clock.advance(10'000);
  ASSERT_TRUE(runUntil([&] { return latest().isEmpty(); }, 1s));
  hear(impostor, other);
  EXPECT_TRUE(listed("BAED", other, 40999));
  // The listed address is now the other one, so a depart from the first address is ignored.
  hear(messageOf("depart", "peer"), real);
  EXPECT_FALSE(latest().isEmpty());
  hear(messageOf("depart", "peer"), other);
  EXPECT_TRUE(latest().isEmpty());
}

// A flood of devices: the list stops at 256; those listed still change, and
// a new one is listed once another has gone.
TEST_F(Discovery, ListsAtMost256DevicesUntilSomeGo) {
  host.clock.freeze();
  started();
  auto idsOf = [](const QList<NearbyPeer>& peers) {
    QSet<QString> ids;
    for (const NearbyPeer& peer : peers) ids.insert(peer.id);
    return ids;
  };
  QSet<QString> first;
  // 300 announces are injected without waiting, each with a one-second lease; only the first 256
  // in arrival order get listed.
  for (int i = 0; i < 300; ++i) {
    const std::string id = "flood-" + std::to_string(i);
    Json message = announceOf(id.c_str(), id.c_str());
    message["leaseMs"] = 1000;
    network.inject(message, QStringLiteral("192.168.1.20"));
    if (i < 256) first.insert(QString::fromStdString(id));
  }
  ASSERT_TRUE(runUntil([&] { return latest().size() == 256; }, 5s));
  runFor(20ms);
  EXPECT_EQ(idsOf(latest()), first);

  // At the cap a listed device can still rename itself, while a new id is turned away.
  hear(announceOf("flood-0", "Renamed"));
  EXPECT_TRUE(namesOf(latest()).contains(QStringLiteral("Renamed")));
  hear(announceOf("late", "Late"));
  EXPECT_FALSE(idsOf(latest()).contains(QStringLiteral("late")));

  // A depart frees a place, which the next new id takes, and the list stays at 256.
  hear(messageOf("depart", "flood-1"));
  hear(announceOf("late", "Late"));
  EXPECT_TRUE(idsOf(latest()).contains(QStringLiteral("late")));
  EXPECT_EQ(latest().size(), 256);

  // The renamed one and "late" announced leases of 10 s.
  host.clock.advance(1000);
  // After 1000 ms the one-second leases end, leaving the two with 10-second leases and room for
  // later.
  ASSERT_TRUE(runUntil([&] { return latest().size() == 2; }, 1s));
  hear(announceOf("later", "Later"));
  EXPECT_EQ(idsOf(latest()), (QSet<QString>{QStringLiteral("flood-0"), QStringLiteral("late"), QStringLiteral("later")}));
}

// Datagrams that arrive together are read a batch at a time with the loop's
// other work between, and each batch tells its changes once.
TEST_F(Discovery, ReadsABatchPerTurnOfTheLoop) {
  started();
  runFor(15ms);  // its own announce and probe come back first
  for (int i = 0; i < 200; ++i) {
    network.inject(announceOf(("peer-" + std::to_string(i)).c_str()), QStringLiteral("192.168.1.20"));
  }
  qsizetype listedWhenTheLoopCameRound = -1;
  // Queued before any reading, this runs once the first batch of 64 was read, showing that the
  // loop got a turn in between.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [&] { listedWhenTheLoopCameRound = latest().size(); }, Qt::QueuedConnection);
  ASSERT_TRUE(runUntil([&] { return latest().size() == 200; }, 5s));
  EXPECT_EQ(listedWhenTheLoopCameRound, 64);
  QList<qsizetype> sizes;
  for (const QList<NearbyPeer>& emission : std::as_const(emissions)) sizes.append(emission.size());
  // 200 datagrams at 64 per batch make batches of 64, 64, 64 and 8, with one emission per batch
  // carrying the running total.
  EXPECT_EQ(sizes, (QList<qsizetype>{64, 128, 192, 200}));
}

// A burst of probes gets one answer at once and one more when the interval
// ends, whatever their number.
TEST_F(Discovery, AnswersProbesAtMostOnceAnInterval) {
  DiscoveryTimings timings = quickTimings();
  timings.probeAnswerInterval = 500ms;
  started(timings);
  auto announces = [&] { return network.messagesFrom(host, "announce").size(); };
  const qsizetype before = announces();
  // A burst of 1000 probes from distinct ids.
  for (int i = 0; i < 1000; ++i) {
    network.inject(messageOf("probe", ("prober-" + std::to_string(i)).c_str()), QStringLiteral("192.168.1.20"));
  }
  runFor(100ms);
  // 100 ms in, the 500 ms interval is still running, so only the first answer has gone out.
  EXPECT_EQ(announces(), before + 1);
  EXPECT_TRUE(runUntil([&] { return announces() == before + 2; }, 2s));
  runFor(200ms);
  EXPECT_EQ(announces(), before + 2);
}

TEST_F(Discovery, StopSaysGoodbyeAndDisposeClosesTheList) {
  DiscoveryService& service = started();
  hear(announceOf("peer-1"));
  // stop sends a depart, empties the list and closes the socket, so a later announce is not read.
  test_support::await(service.stop());
  EXPECT_EQ(network.messagesFrom(host, "depart").size(), 1);
  EXPECT_TRUE(latest().isEmpty());
  EXPECT_FALSE(host.hasOpenSocket());
  hear(announceOf("peer-2"));
  EXPECT_TRUE(latest().isEmpty());

  // A second stop has no socket to say goodbye on.
  test_support::await(service.stop());
  EXPECT_EQ(network.messagesFrom(host, "depart").size(), 1);

  // setEnabled(true) binds again, which makes the second bind.
  test_support::await(service.setEnabled(true));
  EXPECT_EQ(host.binds, 2);
  hear(announceOf("peer-2", "Back"));
  EXPECT_EQ(namesOf(latest()), QStringList{QStringLiteral("Back")});

  const qsizetype before = emissions.size();
  // dispose says goodbye once more, emits the empty list once and signals peersClosed once.
  test_support::await(service.dispose());
  EXPECT_EQ(network.messagesFrom(host, "depart").size(), 2);
  EXPECT_EQ(emissions.size(), before + 1);
  EXPECT_TRUE(latest().isEmpty());
  EXPECT_EQ(closes, 1);

  // After dispose, start and refresh do nothing: no bind, no emission, no second close.
  test_support::await(service.start());
  test_support::await(service.refresh());
  test_support::await(service.dispose());
  EXPECT_EQ(host.binds, 2);
  EXPECT_EQ(emissions.size(), before + 1);
  EXPECT_EQ(closes, 1);
}

TEST_F(Discovery, StartReportsAFailedBindAndTheHeartbeatRecovers) {
  DiscoveryService& service = make(host, heartbeatTimings());
  // The refused bind surfaces from start as ConnectionError; once it is allowed, a heartbeat binds
  // on its own.
  host.refuseBind = true;
  EXPECT_THROW(test_support::await(service.start()), ConnectionError);
  host.refuseBind = false;
  ASSERT_TRUE(runUntil([&] { return host.hasOpenSocket(); }, 5s));
  hear(announceOf("peer-1"));
  ASSERT_FALSE(emissions.isEmpty());
  EXPECT_EQ(latest().size(), 1);
}

TEST_F(Discovery, RefreshForgetsPeersThatStaySilent) {
  DiscoveryService& service = started();
  FakeHost& otherHost = network.addHost(QStringLiteral("192.168.1.30"));
  // A second service on another host answers probes, so it stays listed under its name Desk, while
  // the silent peer with a 60-second lease cannot answer.
  DiscoveryService& other = make(otherHost, quickTimings(), QStringLiteral("answering"));
  test_support::await(other.start());
  Json silent = announceOf("silent", "Silent");
  silent["leaseMs"] = 60000;
  hear(silent);
  ASSERT_EQ(namesOf(latest()), (QStringList{QStringLiteral("Desk"), QStringLiteral("Silent")}));
  const int binds = host.binds;
  const qsizetype probes = network.messagesFrom(host, "probe").size();

  // The refresh rebinds once and sends five probes. Peers heard during it stay, and the silent one
  // goes although its lease had not run out.
  auto refreshing = service.refresh();
  runFor(10ms);
  hear(announceOf("newcomer", "Newcomer"));
  test_support::await(std::move(refreshing));

  EXPECT_EQ(namesOf(latest()), (QStringList{QStringLiteral("Desk"), QStringLiteral("Newcomer")}));
  EXPECT_EQ(host.binds, binds + 1);
  EXPECT_EQ(network.messagesFrom(host, "probe").size(), probes + 5);
}

TEST_F(Discovery, RefreshCallersJoinTheRunningOne) {
  DiscoveryService& service = started();
  const qsizetype probes = network.messagesFrom(host, "probe").size();
  // Two calls while one refresh runs share it: five probes, not ten.
  auto first = service.refresh();
  auto second = service.refresh();
  test_support::await(std::move(first));
  test_support::await(std::move(second));
  EXPECT_EQ(network.messagesFrom(host, "probe").size(), probes + 5);

  // Asked again after its last round, it runs once more before it ends.
  DiscoveryTimings slow = quickTimings();
  slow.refreshMinimumDuration = 300ms;
  FakeHost& slowHost = network.addHost(QStringLiteral("192.168.1.40"));
  DiscoveryService& patient = make(slowHost, slow, QStringLiteral("patient"));
  test_support::await(patient.start());
  const qsizetype before = network.messagesFrom(slowHost, "probe").size();
  // With a 300 ms minimum, the second call comes after all five probes went out and makes the
  // running refresh do five more rounds, ten probes in all.
  auto running = patient.refresh();
  ASSERT_TRUE(runUntil([&] { return network.messagesFrom(slowHost, "probe").size() == before + 5; }, 2s));
  auto joined = patient.refresh();
  test_support::await(std::move(joined));
  test_support::await(std::move(running));
  EXPECT_EQ(network.messagesFrom(slowHost, "probe").size(), before + 10);
}

TEST_F(Discovery, StopEndsARunningRefreshWithoutEffect) {
  DiscoveryService& service = started();
  hear(announceOf("peer-1"));
  auto refreshing = service.refresh();
  runFor(10ms);
  // stop in the middle of a refresh leaves the refresh to end with no emission, probe or bind.
  test_support::await(service.stop());
  const qsizetype afterStop = emissions.size();
  const qsizetype probes = network.messagesFrom(host, "probe").size();
  const int binds = host.binds;
  test_support::await(std::move(refreshing));
  // 80 ms is longer than the 60 ms minimum refresh, so any round still pending would have shown.
  runFor(80ms);
  EXPECT_EQ(emissions.size(), afterStop);
  EXPECT_EQ(network.messagesFrom(host, "probe").size(), probes);
  EXPECT_EQ(host.binds, binds);
}

TEST_F(Discovery, HeartbeatAnnouncesAndRebindsWhenTheNetworkChanged) {
  started(heartbeatTimings());
  auto announcesAndProbes = [&] {
    return std::pair(network.messagesFrom(host, "announce").size(), network.messagesFrom(host, "probe").size());
  };

  // Alone on a steady network: announce and probe, no rebind.
  auto [announces, probes] = announcesAndProbes();
  // 350 ms covers about three 100 ms heartbeats, each announcing and, with no peer, probing.
  runFor(350ms);
  EXPECT_EQ(host.binds, 1);
  EXPECT_GT(announcesAndProbes().first, announces);
  EXPECT_GT(announcesAndProbes().second, probes);

  // With a peer: announce only.
  FakeHost& neighbourHost = network.addHost(QStringLiteral("192.168.1.30"));
  DiscoveryService& neighbour = make(neighbourHost, quickTimings(), QStringLiteral("neighbour"));
  test_support::await(neighbour.start());
  ASSERT_TRUE(runUntil([&] { return latest().size() == 1; }, 1s));
  std::tie(announces, probes) = announcesAndProbes();
  runFor(350ms);
  EXPECT_EQ(host.binds, 1);
  EXPECT_GT(announcesAndProbes().first, announces);
  // With a peer listed the heartbeat no longer probes.
  EXPECT_EQ(announcesAndProbes().second, probes);

  struct Case {
    const char* name;
    std::function<void()> disturb;
  };
  // Each disturbance must lead to a rebind with an open socket within 2 s. The cases are an added
  // address, an added interface, a broken socket, a failed listing, and a 10-second clock jump,
  // far beyond two 100 ms periods, which reads as sleep.
  const Case cases[] = {
      {"a new address", [&] { host.interfaces[0].addresses.append(QHostAddress(QStringLiteral("192.168.2.10"))); }},
      {"a new interface",
       [&] { host.interfaces.append({7, QStringLiteral("wlan0"), {QHostAddress(QStringLiteral("10.9.0.1"))}}); }},
      {"the socket broke", [&] { host.socket->breakFromOutside(); }},
      {"the listing failed", [&] { host.refuseListing = true; }},
      {"the machine slept", [&] { host.clock.advance(10'000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int binds = host.binds;
    c.disturb();
    EXPECT_TRUE(runUntil([&] { return host.binds > binds && host.hasOpenSocket(); }, 2s));
    // Listing is allowed again, so the next case starts from a working host.
    host.refuseListing = false;
    runFor(250ms);
    EXPECT_EQ(latest().size(), 1);  // the neighbour answered the refresh
  }
  // The last rebind joined on index 7, the interface the second case added.
  EXPECT_EQ(host.joins.last(), 7);
}

TEST_F(Discovery, HeartbeatRebindsWhenNobodyWasHeardForTooLong) {
  DiscoveryTimings timings = heartbeatTimings();
  // With nobody heard for 100 ms, a heartbeat rebinds.
  timings.emptyRefreshAfter = 100ms;
  started(timings);
  EXPECT_TRUE(runUntil([&] { return host.binds >= 2; }, 2s));

  // Someone around: no rebinds, however long.
  FakeHost& neighbourHost = network.addHost(QStringLiteral("192.168.1.30"));
  DiscoveryService& neighbour = make(neighbourHost, quickTimings(), QStringLiteral("neighbour"));
  test_support::await(neighbour.start());
  runFor(100ms);  // a refresh that was running ends
  // From here the clock moves only by hand, so a heartbeat that a loaded
  // machine runs late cannot pass for a sleep: one heartbeat at the frozen
  // time, then the time since the last bind beyond the limit but within two
  // periods of that heartbeat.
  host.clock.freeze();
  const qsizetype announces = network.messagesFrom(host, "announce").size();
  EXPECT_TRUE(runUntil([&] { return network.messagesFrom(host, "announce").size() > announces; }, 2s));
  // 150 ms is beyond the 100 ms limit since the last bind but within two heartbeat periods. With
  // the neighbour listed, 450 ms pass with no rebind.
  host.clock.advance(150);
  const int binds = host.binds;
  runFor(450ms);
  EXPECT_EQ(host.binds, binds);
}

}  // namespace
