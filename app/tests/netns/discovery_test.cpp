// Discovery between real hosts: each device runs in its own network namespace,
// joined to the others by veth links, and reports what it hears.
#include <signal.h>

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/netns.h"

using namespace std::chrono_literals;
using netns_testing::Lan;
using netns_testing::Node;

namespace {

// Built beside this test program.
QString nodeProgram() { return QCoreApplication::applicationDirPath() + QStringLiteral("/kv_discovery_node"); }

// Returns a pointer into the event, valid only while that event lives; null when no listed peer
// has the id.
const Json* findPeer(const Json& event, const char* id) {
  for (const Json& peer : event["peers"]) {
    if (peer["id"] == id) {
      return &peer;
    }
  }
  return nullptr;
}

// Restricts a test to peers events, so other lines such as started or refreshed are skipped rather
// than matched.
auto peersEvent(std::function<bool(const Json&)> test) {
  return [test = std::move(test)](const Json& line) { return line.value("event", "") == "peers" && test(line); };
}

// Matches the first peers event that lists the id.
auto listing(const char* id) {
  return peersEvent([id](const Json& event) { return findPeer(event, id) != nullptr; });
}

// Matches the first peers event without the id, an empty list included; the tests use it after the
// peer was listed, so it marks a removal.
auto notListing(const char* id) {
  return peersEvent([id](const Json& event) { return findPeer(event, id) == nullptr; });
}

// Each test builds its own Lan and starts its nodes on it; the nodes are held here so TearDown can
// end them before the Lan.
class DiscoveryAcrossHosts : public ::testing::Test {
 protected:
  void SetUp() override {
    NETNS_SKIP_UNLESS_AVAILABLE();
    lan = std::make_unique<Lan>();
  }

  void TearDown() override {
    nodes.clear();  // the programs end before their namespaces go
    lan.reset();
  }

  // Two hosts on one link: a at 10.77.1.1, b at 10.77.1.2.
  void pair() { std::tie(a, b) = lan->addLinkedPair(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("10.77.1")); }

  // A hub between two links: b (10.77.1.2) on one, c (10.77.2.2) on the
  // other, and a on both (10.77.1.1 and 10.77.2.1); gives c.
  QString hub() {
    // Host a gets two interfaces; b and c each share a link only with a.
    a = lan->addHost(QStringLiteral("a"));
    b = lan->addHost(QStringLiteral("b"));
    const QString c = lan->addHost(QStringLiteral("c"));
    lan->link(a, QStringLiteral("eth1"), QStringLiteral("10.77.1.1/24"), b, QStringLiteral("eth1"),
              QStringLiteral("10.77.1.2/24"));
    lan->link(a, QStringLiteral("eth2"), QStringLiteral("10.77.2.1/24"), c, QStringLiteral("eth1"),
              QStringLiteral("10.77.2.2/24"));
    return c;
  }

  // Appends a node with the given id and name plus any extra options, sends start, and waits for
  // started or failed, so a failure shows at once rather than as a timeout. The vector holds
  // unique_ptrs, so the returned reference stays valid as more nodes are added.
  Node& started(const QString& host, const char* id, const char* name, QStringList options = {}) {
    nodes.push_back(std::make_unique<Node>(
        host, nodeProgram(),
        QStringList{QStringLiteral("--id"), QString::fromLatin1(id), QStringLiteral("--name"),
                    QString::fromLatin1(name)} +
            options));
    Node& node = *nodes.back();
    node.send(QStringLiteral("start"));
    const auto reply = node.next([](const Json& line) {
      const std::string event = line.value("event", "");
      return event == "started" || event == "failed";
    });
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value; a
    // failed start still prints the transcript.
    EXPECT_TRUE(reply && (*reply)["event"] == "started") << node.transcript().toStdString();
    return node;
  }

  std::unique_ptr<Lan> lan;
  std::vector<std::unique_ptr<Node>> nodes;
  QString a;
  QString b;
};

TEST_F(DiscoveryAcrossHosts, AnnounceReachesOthersAndProbesAreAnswered) {
  pair();
  // A speaks only when it starts and when asked: B, starting later, can only
  // learn of it from the answer to its probe.
  Node& nodeA = started(a, "dev-a", "Alpha", {QStringLiteral("--heartbeat-ms"), QStringLiteral("600000"),
                                              QStringLiteral("--port"), QStringLiteral("40001")});
  Node& nodeB = started(b, "dev-b", "Bravo",
                        {QStringLiteral("--heartbeat-ms"), QStringLiteral("600000"), QStringLiteral("--port"),
                         QStringLiteral("40002"), QStringLiteral("--sources"), QStringLiteral("dev-a,phone")});

  // A heartbeat period of 600000 ms is ten minutes, far beyond these timeouts.
  const auto heardByA = nodeA.next(listing("dev-b"), 5s);
  ASSERT_TRUE(heardByA) << nodeA.transcript().toStdString();
  const Json& bravo = *findPeer(*heardByA, "dev-b");
  EXPECT_EQ(bravo["name"], "Bravo");
  EXPECT_EQ(bravo["address"], "10.77.1.2");
  EXPECT_EQ(bravo["port"], 40002);
  EXPECT_EQ(bravo["platform"], "linux");
  // The expected key is "key-of-" plus B's id, as the node program builds it.
  EXPECT_EQ(bravo["publicKey"], QByteArray("key-of-dev-b").toBase64().toStdString());
  EXPECT_EQ(bravo["transferVersion"], 6);
  // Compared as a dumped string, so the order of the capabilities matters too.
  EXPECT_EQ(bravo["capabilities"].dump(),
            R"(["resume","sha256","relativePaths","textPayloads","multipleRecipients","automaticScreenshots"])");
  EXPECT_EQ(bravo["automaticScreenshotSourceIds"].dump(), R"(["dev-a","phone"])");
  EXPECT_EQ((*heardByA)["peers"].size(), 1u);  // never itself

  const auto heardByB = nodeB.next(listing("dev-a"), 5s);
  ASSERT_TRUE(heardByB) << nodeB.transcript().toStdString();
  EXPECT_EQ((*findPeer(*heardByB, "dev-a"))["address"], "10.77.1.1");
  EXPECT_EQ((*findPeer(*heardByB, "dev-a"))["port"], 40001);
}

// Both copies on host a use the discovery port at once; B must list them as two peers, and the
// first copy must hear the second on the same host.
TEST_F(DiscoveryAcrossHosts, TwoCopiesOnOneHostShareThePort) {
  pair();
  Node& first = started(a, "dev-a1", "Alpha one");
  started(a, "dev-a2", "Alpha two");
  Node& nodeB = started(b, "dev-b", "Bravo");
  EXPECT_TRUE(nodeB.next(peersEvent([](const Json& e) { return e["peers"].size() == 2; }), 5s))
      << nodeB.transcript().toStdString();
  EXPECT_TRUE(first.next(listing("dev-a2"), 5s)) << first.transcript().toStdString();
}

TEST_F(DiscoveryAcrossHosts, StopDepartsAtOnce) {
  pair();
  // Expiry is checked every 50 ms, yet the 3 s wait is well under B's lease, so only the depart
  // can explain B's removal.
  Node& nodeA = started(a, "dev-a", "Alpha", {QStringLiteral("--expiry-ms"), QStringLiteral("50")});
  Node& nodeB = started(b, "dev-b", "Bravo");
  ASSERT_TRUE(nodeA.next(listing("dev-b"), 5s)) << nodeA.transcript().toStdString();

  // Its lease is ten seconds; the depart ends it well before.
  nodeB.send(QStringLiteral("stop"));
  const auto gone = nodeA.next(notListing("dev-b"), 3s);
  ASSERT_TRUE(gone) << nodeA.transcript().toStdString();
  // B's own list empties once it stops.
  const auto stopped = nodeB.next(peersEvent([](const Json& e) { return e["peers"].empty(); }), 3s);
  EXPECT_TRUE(stopped) << nodeB.transcript().toStdString();

  // After a restart B is listed again. dispose then removes it from A, as stop did, and also ends
  // B's peers stream with "closed".
  nodeB.send(QStringLiteral("start"));
  EXPECT_TRUE(nodeA.next(listing("dev-b"), 5s)) << nodeA.transcript().toStdString();
  nodeB.send(QStringLiteral("dispose"));
  EXPECT_TRUE(nodeA.next(notListing("dev-b"), 3s)) << nodeA.transcript().toStdString();
  EXPECT_TRUE(nodeB.nextEvent("closed", 3s)) << nodeB.transcript().toStdString();
}

TEST_F(DiscoveryAcrossHosts, ASilentPeerExpiresAfterItsLease) {
  pair();
  Node& nodeA = started(a, "dev-a", "Alpha", {QStringLiteral("--expiry-ms"), QStringLiteral("50")});
  // A 1.5 s lease renewed by heartbeats every 300 ms keeps B listed while it runs; once killed, it
  // is dropped only when the lease runs out, inside the 5 s wait.
  Node& nodeB = started(b, "dev-b", "Bravo",
                        {QStringLiteral("--lease-ms"), QStringLiteral("1500"), QStringLiteral("--heartbeat-ms"),
                         QStringLiteral("300")});
  ASSERT_TRUE(nodeA.next(listing("dev-b"), 5s)) << nodeA.transcript().toStdString();

  nodeB.kill();  // no depart
  const auto gone = nodeA.next(notListing("dev-b"), 5s);
  ASSERT_TRUE(gone) << nodeA.transcript().toStdString();
}

TEST_F(DiscoveryAcrossHosts, ATooShortLeaseIsRaisedTo100Milliseconds) {
  pair();
  // Expiry checks every 10 ms make the removal time follow the lease end closely, so the measured
  // gap reflects the lease A applied.
  Node& nodeA = started(a, "dev-a", "Alpha", {QStringLiteral("--expiry-ms"), QStringLiteral("10")});
  // B says 50 ms and then keeps quiet.
  started(b, "dev-b", "Bravo",
          {QStringLiteral("--lease-ms"), QStringLiteral("50"), QStringLiteral("--heartbeat-ms"),
           QStringLiteral("600000")});
  const auto heard = nodeA.next(listing("dev-b"), 5s);
  ASSERT_TRUE(heard) << nodeA.transcript().toStdString();
  const qint64 firstHeard = (*findPeer(*heard, "dev-b"))["lastSeen"];
  const auto gone = nodeA.next(notListing("dev-b"), 5s);
  ASSERT_TRUE(gone) << nodeA.transcript().toStdString();
  const qint64 goneAt = (*gone)["at"];
  // Both values are in microseconds, so 100000 is 100 ms: A must keep B at least that long, though
  // B asked for 50.
  EXPECT_GE(goneAt - firstHeard, 100000) << "kept for " << (goneAt - firstHeard) << " us";
}

TEST_F(DiscoveryAcrossHosts, ARefreshForgetsAPeerThatFellSilent) {
  // B on one link, C on the other; A must speak on both.
  const QString c = hub();
  // A refresh lasts at least 800 ms, which gives peers time to answer.
  Node& nodeA = started(a, "dev-a", "Alpha", {QStringLiteral("--refresh-ms"), QStringLiteral("800")});
  Node& nodeB = started(b, "dev-b", "Bravo");
  Node& nodeC = started(c, "dev-c", "Charlie");
  const auto both = nodeA.next(
      peersEvent([](const Json& e) { return findPeer(e, "dev-b") != nullptr && findPeer(e, "dev-c") != nullptr; }),
      5s);
  ASSERT_TRUE(both) << nodeA.transcript().toStdString();
  // C is reached over a's second link, so its address is on 10.77.2.
  EXPECT_EQ((*findPeer(*both, "dev-c"))["address"], "10.77.2.2");
  EXPECT_TRUE(nodeB.next(listing("dev-a"), 5s)) << nodeB.transcript().toStdString();
  EXPECT_TRUE(nodeC.next(listing("dev-a"), 5s)) << nodeC.transcript().toStdString();

  // B freezes with most of its ten-second lease left; C keeps answering.
  nodeB.signal(SIGSTOP);
  // B, stopped, cannot answer; the refresh must drop it long before its lease would.
  nodeA.send(QStringLiteral("refresh"));
  const auto after = nodeA.next(notListing("dev-b"), 5s);
  ASSERT_TRUE(after) << nodeA.transcript().toStdString();
  EXPECT_NE(findPeer(*after, "dev-c"), nullptr);
  const auto refreshed = nodeA.nextEvent("refreshed", 5s);
  ASSERT_TRUE(refreshed) << nodeA.transcript().toStdString();
  // The refreshed event comes no earlier than the peers event that dropped B, so the removal
  // happens within the refresh.
  EXPECT_GE((*refreshed)["at"].get<qint64>(), (*after)["at"].get<qint64>());
  // Resumes B so that TearDown can end it normally.
  nodeB.signal(SIGCONT);
}

TEST_F(DiscoveryAcrossHosts, AnotherHostCannotTakeOverOrRemoveAListedDevice) {
  // B on one link, a hostile host C on the other; both reach A.
  const QString c = hub();
  Node& nodeA = started(a, "dev-a", "Alpha");
  started(b, "dev-b", "Bravo", {QStringLiteral("--port"), QStringLiteral("40002")});
  ASSERT_TRUE(nodeA.next(listing("dev-b"), 5s)) << nodeA.transcript().toStdString();
  nodes.push_back(
      std::make_unique<Node>(c, nodeProgram(), QStringList{QStringLiteral("--id"), QStringLiteral("mallory")}));
  // mallory is never started; it only sends datagrams it builds itself from host c.
  Node& hostile = *nodes.back();

  auto message = [](const char* type, const char* id) {
    Json json{{"service", "kestrovane"}, {"version", 1}, {"type", type}, {"id", id}};
    if (std::string(type) == "announce") {
      json.update({{"name", "Bravo"},
                   {"platform", "linux"},
                   {"port", 40666},
                   {"publicKey", QByteArray("key-of-mallory").toBase64().toStdString()},
                   {"leaseMs", 10000},
                   {"transferVersion", 6}});
    }
    // Each datagram goes to a's address on the link shared with c.
    return QStringLiteral("datagram 10.77.2.1 ") + QString::fromStdString(json.dump());
  };
  // B's id with another key and port, then B's goodbye; an announce of an id
  // of C's own shows when A has read them all.
  for (const QString& command :
       {message("announce", "dev-b"), message("depart", "dev-b"), message("announce", "dev-c")}) {
    hostile.send(command);
    // Waiting for each "sent" before sending the next keeps the three in order.
    ASSERT_TRUE(hostile.nextEvent("sent", 5s)) << hostile.transcript().toStdString();
  }
  const auto read = nodeA.next(listing("dev-c"), 5s);
  ASSERT_TRUE(read) << nodeA.transcript().toStdString();
  const Json* bravo = findPeer(*read, "dev-b");
  ASSERT_NE(bravo, nullptr) << nodeA.transcript().toStdString();
  // B keeps its first address, port and key: the foreign announce did not replace the entry, and
  // the foreign depart did not remove it.
  EXPECT_EQ((*bravo)["address"], "10.77.1.2");
  EXPECT_EQ((*bravo)["port"], 40002);
  EXPECT_EQ((*bravo)["publicKey"], QByteArray("key-of-dev-b").toBase64().toStdString());
}

TEST_F(DiscoveryAcrossHosts, ANewSourceAddressIsReported) {
  pair();
  Node& nodeA = started(a, "dev-a", "Alpha");
  started(b, "dev-b", "Bravo", {QStringLiteral("--heartbeat-ms"), QStringLiteral("300")});
  const auto heard = nodeA.next(listing("dev-b"), 5s);
  ASSERT_TRUE(heard) << nodeA.transcript().toStdString();
  EXPECT_EQ((*findPeer(*heard, "dev-b"))["address"], "10.77.1.2");

  // B's heartbeat sees its interfaces change, binds again and announces from
  // the new address.
  lan->ip(b, {QStringLiteral("addr"), QStringLiteral("del"), QStringLiteral("10.77.1.2/24"), QStringLiteral("dev"),
              QStringLiteral("eth1")});
  // The old address is deleted before the new one is added, so B never has both.
  lan->ip(b, {QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.77.1.3/24"), QStringLiteral("dev"),
              QStringLiteral("eth1")});
  // Up to 8 s, time for B's 300 ms heartbeat to notice the change and announce from 10.77.1.3.
  const auto moved = nodeA.next(peersEvent([](const Json& e) {
                                  const Json* peer = findPeer(e, "dev-b");
                                  return peer != nullptr && (*peer)["address"] == "10.77.1.3";
                                }),
                                8s);
  ASSERT_TRUE(moved) << nodeA.transcript().toStdString();
  // Still one peer: the new address updated B's entry rather than adding a second one.
  EXPECT_EQ((*moved)["peers"].size(), 1u);
}

}  // namespace
