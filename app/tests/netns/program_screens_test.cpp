// Two copies of the real program on hosts of their own, each driven through
// its screens by the screen probe as a person would: on the desk, a tap on
// the laptop's row, a file from the file dialog and the clipboard text,
// Send; the laptop accepts in its approval overlay, whose code the desk's
// card shows too, and the card ends sent successfully. Then the laptop sends
// a folder back, the desk accepts it in its overlay and the received preview
// lists it; every file arrives byte for byte. A picture of each step on each
// side is kept in test-output/programs.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "tests/support/netns.h"
#include "tests/support/program_on_host.h"
#include "tests/support/transfer_peer.h"

namespace {

using namespace std::chrono_literals;
using netns_testing::Lan;
using netns_testing::ProgramOnHost;

QString outputFolder() { return qEnvironmentVariable("KV_BUILD_DIR") + QStringLiteral("/test-output/programs"); }

class TwoPrograms : public ::testing::TestWithParam<QSize> {
 protected:
  void SetUp() override {
    NETNS_SKIP_UNLESS_AVAILABLE();
    lan = std::make_unique<Lan>();
    const auto [deskHost, laptopHost] =
        lan->addLinkedPair(QStringLiteral("desk"), QStringLiteral("laptop"), QStringLiteral("10.79.3"));
    desk = std::make_unique<ProgramOnHost>(deskHost, root.filePath(QStringLiteral("desk")));
    laptop = std::make_unique<ProgramOnHost>(laptopHost, root.filePath(QStringLiteral("laptop")));
    ASSERT_TRUE(desk->start({R"({"deviceName": "Desk"})", QStringLiteral("desk-id"), true}));
    ASSERT_TRUE(laptop->start({R"({"deviceName": "Laptop"})", QStringLiteral("laptop-id"), true}));
    for (ProgramOnHost* program : {desk.get(), laptop.get()}) {
      ASSERT_TRUE(program->screens().waitShowing(QStringLiteral("nearby-screen"), 60s))
          << program->transcript().toStdString();
      ASSERT_TRUE(program->screens().resize(GetParam()));
    }
  }

  void TearDown() override {
    if (HasFailure()) {
      // What each side showed when the test failed.
      for (ProgramOnHost* program : {desk.get(), laptop.get()}) {
        if (program && program->hasScreens()) picture(*program, "failed");
      }
    }
    desk.reset();  // the programs end before their namespaces go
    laptop.reset();
    lan.reset();
  }

  void picture(ProgramOnHost& program, const char* step) {
    const QSize size = GetParam();
    const QString side = &program == desk.get() ? QStringLiteral("desk") : QStringLiteral("laptop");
    EXPECT_TRUE(program.screens().picture(QStringLiteral("%1/%2-%3-%4x%5.png")
                                              .arg(outputFolder(), QLatin1String(step), side)
                                              .arg(size.width())
                                              .arg(size.height())));
  }

  // The receiver's approval overlay tells of the offer and shows a code; the
  // sender's card shows the same one.
  static void expectOneCode(ProgramOnHost& receiver, const char* summary, ProgramOnHost& sender) {
    ASSERT_TRUE(receiver.screens().waitShowing(QStringLiteral("incoming-transfer-approval")));
    EXPECT_EQ(receiver.screens().text(QStringLiteral("qa-incoming-summary")), QString::fromUtf8(summary));
    const QString code = receiver.screens().text(QStringLiteral("qa-incoming-code"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]{3} [0-9]{3}$")).match(code).hasMatch()) << code.toStdString();
    ASSERT_TRUE(sender.screens().waitText(QStringLiteral("qa-active-transfer-code"), QStringLiteral("Code ") + code));
  }

  QString makeFile(const QString& name, qint64 size) {
    return test_support::makeFile(root.filePath(QStringLiteral("files/") + name), size, name.at(0).toLatin1());
  }

  QTemporaryDir root;
  std::unique_ptr<Lan> lan;
  std::unique_ptr<ProgramOnHost> desk;
  std::unique_ptr<ProgramOnHost> laptop;
};

TEST_P(TwoPrograms, SendAFileAndATextThenReceiveAFolderBack) {
  auto& deskScreens = desk->screens();
  auto& laptopScreens = laptop->screens();
  // Each finds the other on the network.
  ASSERT_TRUE(deskScreens.waitShowing(QStringLiteral("qa-device-laptop-id"), 60s));
  ASSERT_TRUE(laptopScreens.waitShowing(QStringLiteral("qa-device-desk-id"), 60s));
  EXPECT_EQ(deskScreens.item(QStringLiteral("qa-device-laptop-id")).texts,
            (QStringList{QStringLiteral("Laptop"), QStringLiteral("Linux")}));
  picture(*desk, "1-devices");

  // The row, the dialog's Files choice answered in the file dialog, then the
  // clipboard text.
  const QString photo = makeFile(QStringLiteral("photo.jpg"), 300'000);
  ASSERT_TRUE(deskScreens.click(QStringLiteral("qa-device-laptop-id")));
  ASSERT_TRUE(deskScreens.waitShowing(QStringLiteral("send-source-files")));
  EXPECT_EQ(deskScreens.text(QStringLiteral("qa-send-source-recipient")), "Laptop");
  picture(*desk, "2-send-source-dialog");
  ASSERT_TRUE(deskScreens.click(QStringLiteral("send-source-files")));
  ASSERT_TRUE(deskScreens.chooseInFileDialog(photo));
  ASSERT_TRUE(deskScreens.waitText(QStringLiteral("qa-selected-files-summary"), QStringLiteral("1 file · 293.0 KB")));
  ASSERT_TRUE(deskScreens.setClipboard(QStringLiteral("the meeting moved to ten")));
  ASSERT_TRUE(deskScreens.click(QStringLiteral("add-clipboard-button")));
  ASSERT_TRUE(deskScreens.waitText(QStringLiteral("qa-selected-files-summary"), QStringLiteral("2 items · 293.0 KB")));
  picture(*desk, "3-selection");

  // Send: the laptop's overlay and the desk's card show one code.
  ASSERT_TRUE(deskScreens.click(QStringLiteral("qa-send-button")));
  ASSERT_NO_FATAL_FAILURE(expectOneCode(*laptop, "Desk wants to send 2 items · 293.0 KB", *desk));
  picture(*desk, "4-sending");
  picture(*laptop, "4-approval");
  ASSERT_TRUE(laptopScreens.click(QStringLiteral("incoming-accept-button")));
  ASSERT_TRUE(deskScreens.waitShowing(QStringLiteral("outgoing-transfer-success"), 60s));
  EXPECT_EQ(deskScreens.text(QStringLiteral("qa-active-transfer-title")), "2 files sent successfully to Laptop");
  EXPECT_EQ(deskScreens.text(QStringLiteral("qa-active-transfer-percentage")), "100%");
  picture(*desk, "5-sent");
  ASSERT_TRUE(laptopScreens.waitText(QStringLiteral("qa-received-preview-title"), QStringLiteral("2 items received")));
  picture(*laptop, "5-received-preview");
  EXPECT_EQ(test_support::readAll(laptop->receiveFolder() + QStringLiteral("/photo.jpg")), test_support::readAll(photo));
  const QList<TransferRecord> history = laptop->storedHistory();
  ASSERT_EQ(history.size(), 1);
  ASSERT_EQ(history.first().receivedFiles.size(), 2);
  EXPECT_EQ(history.first().receivedFiles[1].text, "the meeting moved to ten");

  // A folder back, chosen in the laptop's folder dialog.
  const QString one = makeFile(QStringLiteral("Album/one.bin"), 70'000);
  const QString two = makeFile(QStringLiteral("Album/two.txt"), 1'200);
  ASSERT_TRUE(laptopScreens.click(QStringLiteral("received-preview-close")));
  ASSERT_TRUE(laptopScreens.waitGone(QStringLiteral("received-transfer-preview")));
  ASSERT_TRUE(laptopScreens.click(QStringLiteral("qa-device-desk-id")));
  ASSERT_TRUE(laptopScreens.click(QStringLiteral("send-source-folder")));
  ASSERT_TRUE(laptopScreens.chooseInFileDialog(QFileInfo(one).absolutePath()));
  ASSERT_TRUE(laptopScreens.waitText(QStringLiteral("qa-selected-files-summary"), QStringLiteral("3 items · 69.5 KB")));
  picture(*laptop, "6-selection");
  ASSERT_TRUE(laptopScreens.click(QStringLiteral("qa-send-button")));

  // The desk's overlay: the code the laptop's card shows, the entries.
  ASSERT_NO_FATAL_FAILURE(expectOneCode(*desk, "Laptop wants to send 3 items · 69.5 KB", *laptop));
  // The entries in the order of the laptop's folder walk.
  const QStringList review = deskScreens.item(QStringLiteral("incoming-transfer-approval")).texts;
  for (const char* entry : {"Album", "Album/one.bin", "68.4 KB", "Album/two.txt", "1.2 KB"}) {
    EXPECT_TRUE(review.contains(QString::fromUtf8(entry))) << entry << " not in " << review.join(" | ").toStdString();
  }
  picture(*desk, "7-approval");
  picture(*laptop, "7-sending");
  ASSERT_TRUE(deskScreens.click(QStringLiteral("incoming-accept-button")));
  ASSERT_TRUE(deskScreens.waitText(QStringLiteral("qa-received-preview-title"), QStringLiteral("3 items received"), 60s));
  const QStringList listed = deskScreens.item(QStringLiteral("received-transfer-preview")).texts;
  EXPECT_TRUE(listed.contains(QStringLiteral("one.bin")) && listed.contains(QStringLiteral("two.txt")))
      << listed.join(QStringLiteral(" | ")).toStdString();
  picture(*desk, "8-received-preview");
  EXPECT_EQ(test_support::readAll(desk->receiveFolder() + QStringLiteral("/Album/one.bin")), test_support::readAll(one));
  EXPECT_EQ(test_support::readAll(desk->receiveFolder() + QStringLiteral("/Album/two.txt")), test_support::readAll(two));
}

INSTANTIATE_TEST_SUITE_P(Sizes, TwoPrograms, ::testing::Values(QSize(1280, 720), QSize(390, 844)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                           return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

}  // namespace
