// The desktop shell of the real program as a person meets it: the tray tip
// and the status window following a transfer at LAN speed, what counts as
// the program being in the foreground, a click on a notification, and a
// desktop without a notification area.
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <nlohmann/json.hpp>

#include "embedding/testing/wait.h"
#include "services/transfer/transfer_protocol.h"
#include "tests/program/program_on_desktop.h"
#include "tests/support/transfer_peer.h"

namespace {

using namespace program_testing;
using embedding::testing::runFor;
using embedding::testing::runUntil;
using netns_testing::Node;
using netns_testing::ProgramOnHost;

// The status window at 96 DPI with an active transfer: its progress track
// runs 12 to width - 12 at 116 to 120 from the top, the fill is #155EEF.
double StatusWindowProgress(const QImage& window) {
  const int y = 118;
  int filled = 0;
  for (int x = 12; x < window.width() - 12; ++x) {
    const QColor pixel = window.pixelColor(x, y);
    if (std::abs(pixel.red() - 0x15) < 24 && std::abs(pixel.green() - 0x5E) < 24 &&
        std::abs(pixel.blue() - 0xEF) < 24) {
      ++filled;
    }
  }
  return double(filled) / (window.width() - 24);
}

// When a shown value changed, in ms since the start of its watch.
struct Changes {
  void See(const QString& value, qint64 at) {
    if (value == last) return;
    last = value;
    times.append(at);
  }
  // The longest stretch without a change between the first and last change.
  qint64 LongestGap() const {
    qint64 longest = 0;
    for (qsizetype i = 1; i < times.size(); ++i) longest = std::max(longest, times[i] - times[i - 1]);
    return longest;
  }
  QString last;
  QList<qint64> times;
};

QStringList Summaries(const test_support::FakeNotificationServer& server) {
  QStringList summaries;
  for (const auto& notify : server.notified) summaries.append(notify.summary);
  return summaries;
}

class DesktopShell : public ProgramOnDesktop {
 protected:
  std::unique_ptr<Node> SendFrom(const QString& host, const QString& path) {
    return StartPeer(host, QStringLiteral("Laptop"),
                     {QStringLiteral("send"), QStringLiteral("--to"),
                      deskAddress() + QLatin1Char(':') + QString::number(transferPort()), QStringLiteral("--version"),
                      QString::number(transfer_protocol::kCurrentVersion), path});
  }
};

// At 80 Mbit/s the tray tip and the status window move with the transfer,
// and end at its completion. Only the status window is open meanwhile (the
// main window hidden): the program is in the background, so the finish is
// notified, and the computer is kept awake until then.
TEST_F(DesktopShell, TheStatusWindowAndTheTipFollowAThrottledTransferToItsEnd) {
  AddTray();
  const QString laptop = AddPeerHost(QStringLiteral("laptop"), QStringLiteral("80mbit"));
  ASSERT_TRUE(StartProgram({.settings = R"({"deviceName": "Desk", "autoAcceptTransfers": true})",
                            .arguments = {QStringLiteral("--startup")}}));
  const QString payload = test_support::makeFile(root() + QStringLiteral("/laptop/film.bin"), 40'000'000, 'f');
  const std::unique_ptr<Node> sender = SendFrom(laptop, payload);
  ASSERT_TRUE(sender->nextEvent("progress", 60s)) << sender->transcript().toStdString();
  ASSERT_TRUE(runUntil([&] { return !screenSaver.inhibited.empty(); }, 10s)) << "not kept awake";
  const std::optional<ScreenWindow> popup = OpenStatusWindow();
  ASSERT_TRUE(popup) << "the status window did not open";

  Changes tip;
  Changes bar;
  QElapsedTimer clock;
  clock.start();
  int pictures = 0;
  double progress = 0;
  qint64 slowestLook = 0;
  while (!sender->waitForExit(0ms) && clock.elapsed() < 60'000) {
    const qint64 lookStart = clock.elapsed();
    tip.See(test_support::TrayItemToolTipTitle(*trayItem()), clock.elapsed());
    const std::optional<ScreenWindow> now = ShownStatusWindow();
    const QImage shown = Screenshot(now ? now->geometry : popup->geometry);
    progress = StatusWindowProgress(shown);
    bar.See(QString::number(progress, 'f', 3), clock.elapsed());
    if (pictures < 3 && progress >= 0.25 * (pictures + 1)) {
      EXPECT_TRUE(shown.save(PicturePath(QStringLiteral("status-window-%1").arg(++pictures))));
    }
    // The request goes as the transfer ends, a moment before the bar does.
    if (progress > 0 && progress < 0.95) {
      EXPECT_TRUE(screenSaver.uninhibited.empty()) << "the keep-awake request was withdrawn at " << progress;
    }
    slowestLook = std::max(slowestLook, clock.elapsed() - lookStart);
    runFor(20ms);
  }
  ASSERT_EQ(sender->exitCode(), 0) << sender->transcript().toStdString();
  const qint64 limit = qEnvironmentVariableIntValue("KV_STATUS_GAP_LIMIT_MS") > 0
                           ? qEnvironmentVariableIntValue("KV_STATUS_GAP_LIMIT_MS")
                           : 1000;  // generous for a loaded machine; 250 when measured by hand
  std::fprintf(stderr,
               "tip: %lld changes, longest gap %lld ms; bar: %lld changes, longest gap %lld ms; "
               "looked every %lld ms at most\n",
               static_cast<long long>(tip.times.size()), static_cast<long long>(tip.LongestGap()),
               static_cast<long long>(bar.times.size()), static_cast<long long>(bar.LongestGap()),
               static_cast<long long>(slowestLook + 20));
  EXPECT_GE(tip.times.size(), 8) << "the tip did not follow the transfer";
  EXPECT_GE(bar.times.size(), 8) << "the status window did not follow the transfer";
  EXPECT_LE(tip.LongestGap(), limit);
  EXPECT_LE(bar.LongestGap(), limit);

  // The end: the tip without a transfer, the status window with it as a
  // recent, completed one, the finish notified and the computer let sleep.
  EXPECT_TRUE(runUntil([&] { return test_support::TrayItemToolTipTitle(*trayItem()) == "Kestrovane"; }, 10s));
  EXPECT_TRUE(runUntil([&] { return Summaries(notifications).contains("Transfer complete"); }, 10s))
      << Summaries(notifications).join(", ").toStdString();
  EXPECT_TRUE(runUntil([&] { return !screenSaver.uninhibited.empty(); }, 10s));
  runFor(300ms);
  std::optional<ScreenWindow> after = ShownStatusWindow();
  if (!after) after = OpenStatusWindow();
  ASSERT_TRUE(after);
  const QImage done = Screenshot(after->geometry);
  EXPECT_TRUE(done.save(PicturePath(QStringLiteral("status-window-done"))));
  EXPECT_EQ(after->geometry.height(), 206) << "one recent transfer and no active one";
  // The first recent row's state dot: green for complete.
  const QColor dot = done.pixelColor(17, 99);
  EXPECT_TRUE(dot.green() > 150 && dot.red() < 100 && dot.blue() < 150) << dot.name().toStdString();
}

// The approval overlay is the only place to answer an offer: a click on
// its notification shows the main window with it.
TEST_F(DesktopShell, ClickingTheOfferNotificationShowsTheMainWindowWithTheApproval) {
  AddTray();
  const QString laptop = AddPeerHost(QStringLiteral("laptop"));
  ASSERT_TRUE(StartProgram(
      {.settings = R"({"deviceName": "Desk"})", .probe = true, .arguments = {QStringLiteral("--startup")}}));
  EXPECT_TRUE(VisibleWindows(QStringLiteral("Kestrovane")).isEmpty()) << "started hidden";
  const QString payload = test_support::makeFile(root() + QStringLiteral("/laptop/photo.jpg"), 50'000, 'p');
  const std::unique_ptr<Node> sender = SendFrom(laptop, payload);
  ASSERT_TRUE(runUntil([&] { return Summaries(notifications).contains("Incoming transfer"); }, 60s))
      << Summaries(notifications).join(", ").toStdString();
  uint offer = 0;
  for (const auto& notify : notifications.notified) {
    if (notify.summary == "Incoming transfer") offer = notify.id;
  }

  notifications.Invoke(offer);
  ASSERT_TRUE(runUntil(
      [] {
        for (const ScreenWindow& window : VisibleWindows(QStringLiteral("Kestrovane"))) {
          if (window.geometry.width() >= 1280) return true;
        }
        return false;
      },
      10s))
      << "the main window did not come";
  auto& screens = program().screens();
  ASSERT_TRUE(screens.waitShowing(QStringLiteral("incoming-transfer-approval"), 30s));
  EXPECT_TRUE(screens.picture(PicturePath(QStringLiteral("offer-after-notification-click"))));
  ASSERT_TRUE(screens.click(QStringLiteral("incoming-decline-button")));
  EXPECT_TRUE(sender->waitForExit(30s));
}

// Where nothing could bring a hidden window back, closing the window quits
// as Quit does; a start in the notification area still begins hidden.
TEST_F(DesktopShell, WithoutANotificationAreaClosingTheWindowQuits) {
  ASSERT_TRUE(StartProgram({.settings = R"({"deviceName": "Desk"})", .arguments = {QStringLiteral("--startup")}}));
  runFor(2s);
  EXPECT_TRUE(program().node().exitCode() == std::nullopt && !program().node().waitForExit(0ms))
      << "a start in the notification area ended";
  EXPECT_TRUE(VisibleWindows(QStringLiteral("Kestrovane")).isEmpty()) << "a start in the notification area showed";
  ASSERT_TRUE(Quit(QuitWay::terminate));
  EXPECT_TRUE(WaitForEnd(QStringLiteral("no notification area, hidden, SIGTERM")).clean());

  ASSERT_TRUE(StartProgram({}));
  std::optional<ScreenWindow> main;
  ASSERT_TRUE(runUntil(
      [&] {
        for (const ScreenWindow& window : VisibleWindows(QStringLiteral("Kestrovane"))) {
          if (window.geometry.width() >= 1280) main = window;
        }
        return main.has_value();
      },
      60s));
  AskToClose(main->id);
  const Ending ending = WaitForEnd(QStringLiteral("no notification area, the window closed"), 30s);
  EXPECT_TRUE(ending.clean()) << ending.Text().toStdString();
}

}  // namespace
