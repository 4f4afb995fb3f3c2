// The browser receiver of the real program, as a person uses it: started
// from the Settings section of Kestrovane on the desk, then a phone on the
// same network (Chromium in a namespace of its own) uploads a file through
// the address and code the panel shows. The file lands in the receive
// folder, the received overlay tells of it and Files lists it. Pictures of
// each step are kept in test-output/programs.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <nlohmann/json.hpp>

#include "tests/support/netns.h"
#include "tests/support/program_on_host.h"
#include "tests/support/transfer_peer.h"

namespace {

using namespace std::chrono_literals;
using netns_testing::Lan;
using netns_testing::Node;
using netns_testing::ProgramOnHost;

QString outputFolder() { return qEnvironmentVariable("KV_BUILD_DIR") + QStringLiteral("/test-output/programs"); }

// The folder holding playwright-core, as `make deps` installed it; empty when it is not there.
QString playwrightFolder() {
  QProcess lookUp;
  lookUp.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  lookUp.start(QStringLiteral(KV_BROWSER_TESTS "/install-playwright"),
               {QStringLiteral("--installed"), qEnvironmentVariable("KV_BUILD_DIR")});
  if (!lookUp.waitForFinished(60'000) || lookUp.exitCode() != 0) return {};
  return QString::fromUtf8(lookUp.readAllStandardOutput()).trimmed();
}

class BrowserUploadToTheProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    NETNS_SKIP_UNLESS_AVAILABLE();
    lan = std::make_unique<Lan>();
    std::tie(deskHost, phoneHost) =
        lan->addLinkedPair(QStringLiteral("desk"), QStringLiteral("phone"), QStringLiteral("10.79.4"));
    desk = std::make_unique<ProgramOnHost>(deskHost, root.filePath(QStringLiteral("desk")));
  }

  void TearDown() override {
    if (HasFailure() && desk && desk->hasScreens()) picture("failed");
    phone.reset();
    desk.reset();  // the programs end before their namespaces go
    lan.reset();
  }

  void picture(const char* step) {
    EXPECT_TRUE(desk->screens().picture(QStringLiteral("%1/upload-%2.png").arg(outputFolder(), QLatin1String(step))));
  }

  QTemporaryDir root;
  std::unique_ptr<Lan> lan;
  QString deskHost;
  QString phoneHost;
  std::unique_ptr<ProgramOnHost> desk;
  std::unique_ptr<Node> phone;
};

TEST_F(BrowserUploadToTheProgram, AFileFromThePhoneLandsInTheReceiveFolderAndInFiles) {
  const QString nodeFolder = playwrightFolder();
  ASSERT_FALSE(nodeFolder.isEmpty()) << "playwright-core is not installed beside the build (make deps)";
  ASSERT_TRUE(desk->start({.settings = R"({"deviceName": "Desk"})", .probe = true}));
  auto& screens = desk->screens();
  ASSERT_TRUE(screens.waitShowing(QStringLiteral("nearby-screen"), 60s)) << desk->transcript().toStdString();

  // Settings, the panel's start button, then what it shows.
  ASSERT_TRUE(screens.click(QStringLiteral("qa-sidebar-settings")));
  ASSERT_TRUE(screens.waitShowing(QStringLiteral("qa-start-web-receiver")));
  ASSERT_TRUE(screens.reveal(QStringLiteral("qa-start-web-receiver")));
  ASSERT_TRUE(screens.click(QStringLiteral("qa-start-web-receiver")));
  ASSERT_TRUE(screens.waitShowing(QStringLiteral("copy-web-receiver-code")));
  ASSERT_TRUE(screens.reveal(QStringLiteral("qa-stop-web-receiver")));
  picture("1-settings-receiver-running");
  const QString url = screens.text(QStringLiteral("qa-web-receiver-url"));
  const QString code = screens.text(QStringLiteral("qa-web-receiver-code"));
  // The desk's address on the network the phone is on.
  EXPECT_EQ(QUrl(url).host(), "10.79.4.1") << url.toStdString();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]{3} [0-9]{3}$")).match(code).hasMatch()) << code.toStdString();

  const QString picked =
      test_support::makeFile(root.filePath(QStringLiteral("phone/holiday notes.txt")), 4'400, 'h');
  phone = std::make_unique<Node>(phoneHost, QStringLiteral("node"),
                                 QStringList{QStringLiteral(KV_BROWSER_TESTS "/phone_upload.mjs"), nodeFolder, url,
                                             code, picked});
  const auto uploaded = phone->next([](const Json& line) { return line.contains("event"); }, 90s);
  ASSERT_TRUE(uploaded) << phone->transcript().toStdString();
  ASSERT_EQ((*uploaded)["event"], "uploaded") << phone->transcript().toStdString();
  EXPECT_EQ((*uploaded)["status"], "1 file sent successfully.");

  // The overlay that tells of the arrival; closed, Files lists the item.
  const QString arrived = desk->receiveFolder() + QStringLiteral("/holiday notes.txt");
  ASSERT_TRUE(screens.waitText(QStringLiteral("qa-received-preview-title"), QStringLiteral("File received")));
  EXPECT_EQ(screens.text(QStringLiteral("qa-received-preview-summary")),
            "From Web browser · Saved to Downloads / Kestrovane");
  picture("2-received-overlay");
  EXPECT_EQ(test_support::readAll(arrived), test_support::readAll(picked));
  ASSERT_TRUE(screens.click(QStringLiteral("received-preview-close")));
  ASSERT_TRUE(screens.waitGone(QStringLiteral("received-transfer-preview")));
  ASSERT_TRUE(screens.click(QStringLiteral("qa-sidebar-files")));
  const QString row = QStringLiteral("open-received-file-") + arrived;
  ASSERT_TRUE(screens.waitShowing(row));
  const QStringList texts = screens.item(row).texts;
  EXPECT_TRUE(texts.contains(QStringLiteral("holiday notes.txt"))) << texts.join(QStringLiteral(" | ")).toStdString();
  EXPECT_TRUE(texts.contains(QStringLiteral("4.3 KB"))) << texts.join(QStringLiteral(" | ")).toStdString();
  picture("3-files");
}

}  // namespace
