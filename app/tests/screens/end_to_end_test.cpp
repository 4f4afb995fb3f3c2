// A send and a receive through the screens, against a real transfer peer on
// loopback: the device row, the send-source dialog, a file and a clipboard
// text, Send, the card with the same code as the other side's offer, the
// sent-successfully card; then a folder back, the approval overlay with its
// code and entries, Accept, the received preview, and the bytes on both
// sides. Each step is kept as a picture in test-output/screens/end-to-end.
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <gtest/gtest.h>

#include "controllers/kestrovane_controller.h"
#include "embedding/platform_channel.h"
#include "services/transfer/incoming_transfer_session.h"
#include "shared/formatters.h"
#include "tests/controllers/support/controller_fixture.h"
#include "tests/screens/support/scenes.h"
#include "tests/screens/support/screen_rig.h"
#include "tests/support/await.h"
#include "tests/support/fake_platform_host.h"

namespace {

using embedding::Value;
using embedding::ValueList;
using embedding::ValueMap;
using screen_testing::ScreenRig;
using namespace std::chrono_literals;
namespace channel = platform_channel;
namespace scenes = screen_testing;
using screen_testing::textOf;

class EndToEnd : public ::testing::TestWithParam<QSize> {
 protected:
  // The scene settles first so the grab shows the finished layout. A step "1-devices" at 1280 by
  // 720 is saved as 1-devices-1280x720.png under test-output/screens/end-to-end beside the
  // binary's folder. mkpath creates the nested folders, and a failed save only records a failure.
  void picture(const char* step) {
    rig.settle();
    const QString folder = QCoreApplication::applicationDirPath() + "/../test-output/screens/end-to-end";
    QDir().mkpath(folder);
    const QSize size = GetParam();
    const QString path = QStringLiteral("%1/%2-%3x%4.png").arg(folder, step).arg(size.width()).arg(size.height());
    EXPECT_TRUE(rig.grab().save(path)) << path.toStdString();
  }

  // The rig is built from the parameter, so each instance runs the whole flow at one window size.
  ScreenRig rig{GetParam()};
};

TEST_P(EndToEnd, SendAFileAndATextThenReceiveAFolderBack) {
  scenes::startLingering(rig);
  scenes::Device& other = scenes::receiver(rig, "Other", false);
  scenes::announce(rig, other.peer, "other", "Other laptop");
  ASSERT_TRUE(rig.waitFor([&] { return rig.showing("qa-device-other"); }));
  picture("1-devices");

  // The row, then the dialog's Files choice and the clipboard text.
  const QString photo = scenes::makeFile(rig, "photo.jpg", 300'000);
  // The host's answer to kPickFiles is set before anything asks for it, so the Files choice
  // clicked below gets this one-entry list.
  rig.host().answerValue(channel::kPickFiles,
                         ValueList{ValueMap{{"path", Value(photo.toStdString())},
                                            {"name", Value("photo.jpg")},
                                            {"size", Value(std::int64_t{300'000})}}});
  rig.click("qa-device-other");
  picture("2-send-source-dialog");
  rig.click("send-source-files");
  // The wait covers the end of attaching as well as the count, before the clipboard item is added.
  ASSERT_TRUE(rig.waitFor([&] { return rig.controller().selectedFiles().size() == 1 && !rig.controller().attachingItems(); }));
  QGuiApplication::clipboard()->setText(QStringLiteral("the meeting moved to ten"));
  rig.click("add-clipboard-button");
  ASSERT_TRUE(rig.waitFor([&] { return rig.controller().selectedFiles().size() == 2 && rig.controller().canSend(); }));
  // The total is 300,000 bytes of photo plus the 24-byte clipboard text: 300,024 / 1024 = 292.99,
  // shown as 293.0 KB.
  EXPECT_EQ(textOf(rig, "qa-selected-files-summary"), "2 items · 293.0 KB");
  picture("3-selection");

  // Send; the card shows the code the other side's offer carries.
  rig.click("qa-send-button");
  ASSERT_TRUE(rig.waitFor([&] { return other.peer.offers.size() == 1; }));
  ASSERT_EQ(rig.controller().activeTransfers().size(), 1);
  // This is the id of the one active transfer; it names the success card waited for below.
  const QString sent = rig.controller().activeTransfers().first().id;
  ASSERT_TRUE(rig.waitFor([&] { return rig.showing("active-transfer-verification-code"); }));
  // The expected code is the one the peer's offer carries, run through the same formatter, so both
  // sides must show one code.
  EXPECT_EQ(textOf(rig, "qa-active-transfer-code"),
            "Code " + formatters::formatVerificationCode(other.peer.offers.first()->details().verificationCode));
  picture("4-sending");
  other.peer.offers.first()->accept();
  // The longer 20 s limit covers the whole transfer finishing.
  ASSERT_TRUE(rig.waitFor([&] { return rig.showing("outgoing-transfer-success-" + sent); }, 20s));
  EXPECT_EQ(textOf(rig, "qa-active-transfer-percentage"), "100%");
  EXPECT_EQ(textOf(rig, "qa-active-transfer-title"), "2 files sent successfully to Other laptop");
  picture("5-sent");
  ASSERT_TRUE(rig.waitFor([&] { return other.peer.received.size() == 2; }));
  // The order of arrival is not assumed: each received item is checked by kind.
  for (const ReceivedFile& file : other.peer.received) {
    if (file.isText()) {
      EXPECT_EQ(file.text, "the meeting moved to ten");
    } else {
      EXPECT_EQ(test_support::readAll(file.location), test_support::readAll(photo));
    }
  }

  // A folder back: approved through the overlay, then previewed.
  const QString one = scenes::makeFile(rig, "back/one.bin", 70'000);
  const QString two = scenes::makeFile(rig, "back/two.txt", 1'200);
  // The folder entry comes first, and the two files travel under Album/ relative paths whatever
  // their local location under back/.
  other.offer(rig, {test_support::folderEntry("Album"), test_support::fileEntry(one, "Album/one.bin"),
                    test_support::fileEntry(two, "Album/two.txt")},
              "back");
  ASSERT_TRUE(rig.waitFor([&] { return rig.showing("incoming-transfer-approval"); }));
  // The test waits until the peer has recorded a code for the offer labelled "back" before
  // comparing it with the overlay.
  ASSERT_TRUE(rig.waitFor([&] { return other.peer.codes.contains("back"); }));
  EXPECT_EQ(textOf(rig, "qa-incoming-code"), formatters::formatVerificationCode(other.peer.codes["back"]));
  // The folder entry counts as an item, giving 3. The bytes are 70,000 + 1,200 = 71,200, and
  // 71,200 / 1024 = 69.53, shown as 69.5 KB.
  EXPECT_EQ(textOf(rig, "qa-incoming-summary"), "Other wants to send 3 items · 69.5 KB");
  EXPECT_TRUE(rig.showing("incoming-file-fallback-1-Album/one.bin"));
  picture("6-approval");
  rig.click("incoming-accept-button");
  // The other side's send is awaited to its end before the preview and the files on disk are
  // checked.
  test_support::await(std::move(other.sends.back()));
  ASSERT_TRUE(rig.waitFor([&] { return rig.showing("received-transfer-preview"); }, 20s));
  EXPECT_EQ(textOf(rig, "qa-received-preview-title"), "3 items received");
  picture("7-received-preview");
  const QDir received(rig.fixture().receiveFolder());
  // The received files keep the Album/ structure inside the receive folder.
  EXPECT_EQ(test_support::readAll(received.filePath("Album/one.bin")), test_support::readAll(one));
  EXPECT_EQ(test_support::readAll(received.filePath("Album/two.txt")), test_support::readAll(two));
}

INSTANTIATE_TEST_SUITE_P(Sizes, EndToEnd, ::testing::Values(QSize(1280, 720), QSize(390, 844)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                           // Each size becomes a test name such as "1280x720" or "390x844".
                           return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

}  // namespace
