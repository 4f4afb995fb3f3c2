// The real program with a list of thousands on screen, as a folder of 5,000
// entries (the manifest's limit) gives it: first offered by a peer on
// another host, in the approval overlay, then shared to the program, as its
// send selection. Either way the program stays within a few hundred MiB, and
// once the window has settled the idle program uses no processor time: over
// a few seconds its clock ticks stay within a small allowance, far below the
// frames that a turning spinner or a scene of every row would cost. The
// pictures are kept in test-output/programs.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QThread>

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

constexpr int kEntries = 5'000;
constexpr qint64 kMemoryLimit = 250LL * 1024 * 1024;
constexpr int kIdleSeconds = 4;
// The idle program takes 20 to 30 ms over these seconds (the probe's answers,
// a discovery heartbeat); one turning spinner alone takes 150.
constexpr double kIdleAllowance = 0.08;

QString buildDirectory() { return qEnvironmentVariable("KV_BUILD_DIR"); }

class ProgramWithLongLists : public ::testing::Test {
 protected:
  void SetUp() override {
    NETNS_SKIP_UNLESS_AVAILABLE();
    lan = std::make_unique<Lan>();
    const auto [deskHost, laptopHost] =
        lan->addLinkedPair(QStringLiteral("desk"), QStringLiteral("laptop"), QStringLiteral("10.79.5"));
    laptop = laptopHost;
    desk = std::make_unique<ProgramOnHost>(deskHost, root.filePath(QStringLiteral("desk")));
    ASSERT_TRUE(desk->start({R"({"deviceName": "Desk"})", QStringLiteral("desk-id"), true}));
    ASSERT_TRUE(desk->screens().waitShowing(QStringLiteral("nearby-screen"), 60s)) << desk->transcript().toStdString();
    // The folder itself and 4,999 files in it.
    for (int i = 1; i < kEntries; ++i) {
      test_support::makeFile(root.filePath(QStringLiteral("Survey/reading-%1.txt").arg(i, 4, 10, QLatin1Char('0'))), 8);
    }
  }

  void TearDown() override {
    if (HasFailure() && desk && desk->hasScreens()) picture("failed");
    desk.reset();  // the programs end before their namespaces go
    sender.reset();
    lan.reset();
  }

  void picture(const char* step) {
    EXPECT_TRUE(desk->screens().picture(
        QStringLiteral("%1/test-output/programs/long-lists-%2-1280x720.png").arg(buildDirectory(), QLatin1String(step))));
  }

  // Once the window is still (the picture waits for that), the processor
  // time the program uses over a few seconds, and its memory.
  void expectStillAndSmall(const char* step) {
    picture(step);
    const pid_t program = static_cast<pid_t>(desk->node().processId());
    const double before = ProgramWatch::processorSeconds(program);
    QThread::sleep(kIdleSeconds);
    const double used = ProgramWatch::processorSeconds(program) - before;
    const qint64 resident = ProgramWatch::residentBytes(program);
    const qint64 peak = ProgramWatch::peakResidentBytes(program);
    ASSERT_GE(before, 0);
    ASSERT_GT(peak, 0);
    EXPECT_LE(used, kIdleAllowance) << "over " << kIdleSeconds << " s";
    EXPECT_LT(peak, kMemoryLimit) << "now " << resident / (1024 * 1024) << " MiB";
    std::printf("[ %s ] %.2f s of processor time in %d s, %lld MiB now, %lld MiB at most\n", step, used,
                kIdleSeconds, static_cast<long long>(resident / (1024 * 1024)),
                static_cast<long long>(peak / (1024 * 1024)));
  }

  QTemporaryDir root;
  std::unique_ptr<Lan> lan;
  QString laptop;
  std::unique_ptr<ProgramOnHost> desk;
  std::unique_ptr<Node> sender;
};

TEST_F(ProgramWithLongLists, AnOfferAndASelectionOfFiveThousandEntriesStaySmallAndStill) {
  auto& screens = desk->screens();
  const QString folder = root.filePath(QStringLiteral("Survey"));
  sender = std::make_unique<Node>(laptop, buildDirectory() + QStringLiteral("/bench/kestrovane-peer"),
                                  QStringList{QStringLiteral("--folder"), root.filePath(QStringLiteral("laptop")),
                                              QStringLiteral("--name"), QStringLiteral("Laptop"), QStringLiteral("app"),
                                              QStringLiteral("--send-to"), QStringLiteral("Desk"), folder});
  ASSERT_TRUE(screens.waitShowing(QStringLiteral("incoming-transfer-approval"), 60s))
      << sender->transcript().toStdString() << "\n" << desk->transcript().toStdString();
  EXPECT_TRUE(screens.text(QStringLiteral("qa-incoming-summary")).startsWith(QStringLiteral("Laptop wants to send 5000 items")))
      << screens.text(QStringLiteral("qa-incoming-summary")).toStdString();
  EXPECT_EQ(screens.text(QStringLiteral("qa-incoming-list-count")), QString::number(kEntries));
  ASSERT_NO_FATAL_FAILURE(expectStillAndSmall("offer"));

  ASSERT_TRUE(screens.click(QStringLiteral("incoming-decline-button")));
  ASSERT_TRUE(screens.waitGone(QStringLiteral("incoming-transfer-approval")));
  ASSERT_TRUE(desk->share({folder}));
  ASSERT_TRUE(screens.waitFor(
      [&] { return screens.text(QStringLiteral("qa-selected-files-summary")).startsWith(QStringLiteral("5000 items")); },
      60s))
      << screens.text(QStringLiteral("qa-selected-files-summary")).toStdString();
  ASSERT_NO_FATAL_FAILURE(expectStillAndSmall("selection"));
}

}  // namespace
