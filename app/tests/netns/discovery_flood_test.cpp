// The real program under a discovery flood from a hostile host on its LAN.
// 3,000 announcements of devices with ids of their own, 1,000 a second: its
// window keeps drawing throughout, and once the leases have run out its
// resident memory is back near where it started. 1,000 probes: it answers a
// few of them, not each one.
//
// The bounds are loose, for a loaded machine; the figures are printed.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "tests/support/netns.h"
#include "tests/support/program_on_host.h"
#include "tests/support/program_watch.h"

namespace {

using namespace std::chrono_literals;
using netns_testing::Lan;
using netns_testing::Node;
using netns_testing::ProgramOnHost;
using netns_testing::ProgramWatch;

constexpr qint64 kMiB = 1024 * 1024;
// A window that keeps a person waiting this long is plainly stuck, even on a
// loaded machine; before the list was bounded it stood still for seconds.
constexpr auto kSlowestFrame = 1000ms;

QString nodeProgram() { return QCoreApplication::applicationDirPath() + QStringLiteral("/kv_discovery_node"); }

void report(const char* phase, const ProgramWatch::Figures& watched, qint64 residentAfter) {
  std::printf(
      "%s (%.1f s): frames %d (%d unanswered), median %lld ms, slowest %lld ms, longest work %.1f ms; "
      "processor %.2f s; peak resident %.1f MiB, after %.1f MiB\n",
      phase, watched.seconds, watched.frames, watched.unanswered, static_cast<long long>(watched.medianFrame.count()),
      static_cast<long long>(watched.slowestFrame.count()), watched.longestWorkMs, watched.processorSeconds,
      double(watched.peakResidentBytes) / kMiB, double(residentAfter) / kMiB);
}

bool isEvent(const Json& line, const char* event) { return line.value("event", "") == event; }

class DiscoveryFlood : public ::testing::Test {
 protected:
  void SetUp() override {
    NETNS_SKIP_UNLESS_AVAILABLE();
    lan = std::make_unique<Lan>();
    std::tie(deskHost, floodHost) =
        lan->addLinkedPair(QStringLiteral("desk"), QStringLiteral("flood"), QStringLiteral("10.79.5"));
    desk = std::make_unique<ProgramOnHost>(deskHost, root.filePath(QStringLiteral("desk")));
    ASSERT_TRUE(desk->start({R"({"deviceName": "Desk"})", QStringLiteral("desk-id"), true}));
    ASSERT_TRUE(desk->screens().waitFor([&] { return lookingForDevices(); }, 60s)) << desk->transcript().toStdString();
    flooder = std::make_unique<Node>(floodHost, nodeProgram(), QStringList{QStringLiteral("--id"), QStringLiteral("flooder")});
    ASSERT_TRUE(flooder->nextEvent("ready"));
  }

  void TearDown() override {
    flooder.reset();
    desk.reset();  // the programs end before their namespaces go
    lan.reset();
  }

  bool lookingForDevices() {
    return desk->screens()
        .item(QStringLiteral("nearby-devices-panel"))
        .texts.contains(QStringLiteral("Looking for nearby devices"));
  }

  pid_t pid() const { return static_cast<pid_t>(desk->node().processId()); }

  QTemporaryDir root;
  std::unique_ptr<Lan> lan;
  QString deskHost;
  QString floodHost;
  std::unique_ptr<ProgramOnHost> desk;
  std::unique_ptr<Node> flooder;
};

TEST_F(DiscoveryFlood, AnnouncementsLeaveTheWindowDrawingAndTheMemoryComesBack) {
  const qint64 residentBefore = ProgramWatch::residentBytes(pid());
  ProgramWatch floodWatch(desk->probeSocket(), pid());
  // Leases of 1.5 s: the flood's devices are gone a few seconds after it.
  flooder->send(QStringLiteral("flood announce 3000 1000 10.79.5.1 1500"));
  const auto flooded = flooder->next([](const Json& line) { return isEvent(line, "flooded"); }, 30s);
  const ProgramWatch::Figures flood = floodWatch.stop();
  ASSERT_TRUE(flooded) << flooder->transcript().toStdString();
  report("flood", flood, ProgramWatch::residentBytes(pid()));

  ProgramWatch expiryWatch(desk->probeSocket(), pid());
  const bool emptied = desk->screens().waitFor([&] { return lookingForDevices(); }, 30s);
  const ProgramWatch::Figures expiry = expiryWatch.stop();
  const qint64 residentAfter = ProgramWatch::residentBytes(pid());
  std::printf("before: resident %.1f MiB\n", double(residentBefore) / kMiB);
  report("expiry", expiry, residentAfter);

  EXPECT_TRUE(emptied) << "the flood's devices are still listed";
  for (const ProgramWatch::Figures* watched : {&flood, &expiry}) {
    EXPECT_EQ(watched->unanswered, 0);
    EXPECT_LT(watched->slowestFrame, kSlowestFrame);
  }
  EXPECT_LT(residentAfter, 128 * kMiB);
}

TEST_F(DiscoveryFlood, ProbesAreAnsweredAtMostOnceASecond) {
  Node counter(floodHost, nodeProgram(), {QStringLiteral("--id"), QStringLiteral("counter")});
  ASSERT_TRUE(counter.nextEvent("ready"));
  counter.send(QStringLiteral("count desk-id 3000"));
  ASSERT_TRUE(counter.nextEvent("counting"));
  flooder->send(QStringLiteral("flood probe 1000 1000 10.79.5.1"));
  ASSERT_TRUE(flooder->nextEvent("flooded", 10s)) << flooder->transcript().toStdString();
  const auto counted = counter.nextEvent("counted", 10s);
  ASSERT_TRUE(counted) << counter.transcript().toStdString();
  std::printf("heard from the program in 3 s: %s\n", (*counted)["counts"].dump().c_str());

  // In 3 s: an answer to the first probe, one at the end of each second in
  // which probes came, and the heartbeats; one answer a probe is a thousand.
  const int announces = (*counted)["counts"].value("announce", 0);
  EXPECT_GE(announces, 2);
  EXPECT_LE(announces, 20);
}

}  // namespace
