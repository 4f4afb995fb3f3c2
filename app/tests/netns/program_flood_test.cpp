// The real program under a hostile host's connection flood: from a host of
// its own, plain connects to the transfer port, at most 100 open at once,
// each reset within 200 ms or replaced as soon as the program closes it.
// Throughout, the program's window keeps drawing frames; right after the
// flood a real transfer goes through at once; and the flood leaves no
// memory behind.
//
// The bounds are loose, for a loaded machine; a program whose cost grows with
// the connections that came before overshoots them by far within seconds.
// KV_FLOOD_SECONDS (default 5) sets the flood's length, and
// KV_FLOOD_RECOVERY_LIMIT (seconds) has the transfer tried again until then,
// to measure how long a program takes to recover; the figures are printed.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <nlohmann/json.hpp>

#include "tests/support/netns.h"
#include "tests/support/program_on_host.h"
#include "tests/support/program_watch.h"
#include "tests/support/transfer_peer.h"

namespace {

using namespace std::chrono_literals;
using netns_testing::Lan;
using netns_testing::Node;
using netns_testing::ProgramOnHost;
using netns_testing::ProgramWatch;

constexpr qint64 kMiB = 1024 * 1024;
// A window that hangs for this long is plainly frozen, even on a loaded machine.
constexpr auto kSlowestFrame = 1000ms;
constexpr auto kRecovery = 15s;
constexpr qint64 kResidentAfter = 128 * kMiB;

QString buildDirectory() { return qEnvironmentVariable("KV_BUILD_DIR"); }
QString outputFolder() { return buildDirectory() + QStringLiteral("/test-output/flood"); }

int setting(const char* name, int fallback) {
  bool ok = false;
  const int value = qEnvironmentVariableIntValue(name, &ok);
  return ok && value > 0 ? value : fallback;
}

bool eventually(const std::function<bool()>& condition) {
  QElapsedTimer waited;
  waited.start();
  while (!condition()) {
    if (waited.elapsed() > 30'000) return false;
    QThread::msleep(50);
  }
  return true;
}

class ProgramUnderFlood : public ::testing::Test {
 protected:
  void SetUp() override {
    NETNS_SKIP_UNLESS_AVAILABLE();
    lan = std::make_unique<Lan>();
    std::tie(desk, attacker) =
        lan->addLinkedPair(QStringLiteral("desk"), QStringLiteral("attacker"), QStringLiteral("10.79.6"));
    program = std::make_unique<ProgramOnHost>(desk, root.filePath(QStringLiteral("home")));
    ASSERT_TRUE(
        program->start({R"({"deviceName": "Desk", "autoAcceptTransfers": true})", QStringLiteral("desk-id"), true}));
    ASSERT_TRUE(program->screens().waitShowing(QStringLiteral("nearby-screen"), 60s))
        << program->transcript().toStdString();
    ASSERT_TRUE(eventually([&] { return program->listeningPorts().size() == 1; }));
    port = program->listeningPorts().first();
  }

  void TearDown() override {
    program.reset();  // the programs end before their namespaces go
    lan.reset();
  }

  QString target() const { return QStringLiteral("10.79.6.1:%1").arg(port); }

  // One transfer from the attacker's host as a real peer sends it; true when it completed.
  bool sendOnce(const QString& file, int attempt) {
    Node sender(attacker, buildDirectory() + QStringLiteral("/bench/kestrovane-peer"),
                {QStringLiteral("--folder"), root.filePath(QStringLiteral("sender%1").arg(attempt)),
                 QStringLiteral("send"), QStringLiteral("--to"), target(), QStringLiteral("--version"),
                 QStringLiteral("6"), file});
    const auto finished = sender.nextEvent("finished", 600s);
    return finished && finished->value("state", "") == "complete";
  }

  QTemporaryDir root;
  std::unique_ptr<Lan> lan;
  QString desk;
  QString attacker;
  std::unique_ptr<ProgramOnHost> program;
  quint16 port = 0;
};

TEST_F(ProgramUnderFlood, ConnectsLeaveTheWindowDrawingAndTheNextTransferThrough) {
  const int seconds = setting("KV_FLOOD_SECONDS", 5);
  const int recoveryLimit = setting("KV_FLOOD_RECOVERY_LIMIT", 0);
  const QString payload = test_support::makeFile(root.filePath(QStringLiteral("out/after-flood.bin")), 1'000'000, 'f');
  const auto pid = static_cast<pid_t>(program->node().processId());
  const qint64 residentBefore = ProgramWatch::residentBytes(pid);

  ProgramWatch watch(program->probeSocket(), pid);
  // As fast as the program lets: from four threads, each connection the
  // program closes is replaced at once.
  Node flood(attacker, buildDirectory() + QStringLiteral("/tests/kv_connect_flood"),
             {QStringLiteral("--to"), target(), QStringLiteral("--seconds"), QString::number(seconds),
              QStringLiteral("--open"), QStringLiteral("100"), QStringLiteral("--rate"), QStringLiteral("16000"),
              QStringLiteral("--hold-ms"), QStringLiteral("200"), QStringLiteral("--threads"), QStringLiteral("4")});
  const auto done = flood.nextEvent("done", std::chrono::seconds(seconds + 60));
  ASSERT_TRUE(done) << flood.transcript().toStdString();

  // The transfer right after the flood; to measure, again until it goes through.
  QElapsedTimer recovery;
  recovery.start();
  int attempts = 1;
  bool sent = sendOnce(payload, attempts);
  while (!sent && recovery.elapsed() < recoveryLimit * 1000LL) sent = sendOnce(payload, ++attempts);
  const qint64 recoveredMs = recovery.elapsed();
  const ProgramWatch::Figures during = watch.stop();
  const qint64 residentAfter = ProgramWatch::residentBytes(pid);

  std::printf(
      "flood: %s\n"
      "recovery: %lld ms, %d attempt(s), %s\n"
      "window: frames asked %d (%d unanswered), median %lld ms, slowest %lld ms\n"
      "memory: %.1f MiB before, %.1f MiB peak, %.1f MiB after\n"
      "processor: %.1f s in %.1f s\n",
      done->dump().c_str(), static_cast<long long>(recoveredMs), attempts, sent ? "complete" : "not through",
      during.frames, during.unanswered, static_cast<long long>(during.medianFrame.count()),
      static_cast<long long>(during.slowestFrame.count()), double(residentBefore) / kMiB,
      double(during.peakResidentBytes) / kMiB, double(residentAfter) / kMiB, during.processorSeconds,
      during.seconds);

  EXPECT_GT((*done)["connected"].get<qint64>(), 1000) << "the flood reached the program";
  EXPECT_TRUE(sent && attempts == 1) << "the first transfer after the flood completes";
  EXPECT_LT(recoveredMs, std::chrono::milliseconds(kRecovery).count());
  EXPECT_EQ(during.unanswered, 0);
  EXPECT_LT(during.slowestFrame, kSlowestFrame);
  EXPECT_LT(residentAfter, kResidentAfter);
  EXPECT_EQ(test_support::readAll(program->receiveFolder() + QStringLiteral("/after-flood.bin")),
            test_support::readAll(payload));
  EXPECT_TRUE(program->screens().picture(outputFolder() + QStringLiteral("/after-connection-flood.png")));
}

}  // namespace
