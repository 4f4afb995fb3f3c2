// The approval overlay with offers from a real sender: its texts and entry
// rows, its layouts, Accept (disabling both buttons, closing however the
// controller ends it) and Decline, closing with an offer that is no longer
// pending, keys that do not close it, and names with markup.
#include <QQuickItem>
#include <gtest/gtest.h>

#include "controllers/kestrovane_controller.h"
#include "embedding/platform_channel.h"
#include "shared/formatters.h"
#include "tests/controllers/support/controller_fixture.h"
#include "tests/screens/support/scenes.h"
#include "tests/screens/support/screen_rig.h"
#include "tests/support/await.h"
#include "tests/support/fake_platform_host.h"

namespace {

using embedding::Value;
using screen_testing::ScreenRig;
using namespace std::chrono_literals;
namespace channel = platform_channel;
namespace scenes = screen_testing;
using screen_testing::textOf;

// The texts shown below `item`, in tree order.
QStringList textsIn(QQuickItem* item) {
  QStringList texts;
  // An item counts as a text if it has a textFormat property. It adds its text only while shown,
  // but the walk still descends into every child, shown or not.
  if (item->metaObject()->indexOfProperty("textFormat") >= 0 && ScreenRig::showing(item)) {
    texts.append(item->property("text").toString());
  }
  for (QQuickItem* child : item->childItems()) texts += textsIn(child);
  return texts;
}

// Each test starts with a rig at 1280 by 720, which is in the wide layout, and at most one sender.
class Approval : public ::testing::Test {
 protected:
  // The controller shows an offer of `entries` from a real sender.
  void offer(const QList<ShareFile>& entries, const QString& senderName = "Maya",
             const ScreenRig::Adjust& adjust = {}) {
    // Applies adjust to the controller's environment before starting.
    scenes::startLingering(rig, false, adjust);
    sender = &scenes::device(rig, senderName);
    // "offer" is the key under which the peer keeps this offer's code and finish, read later
    // through codes and finishOf.
    sender->offer(rig, entries, "offer");
    ASSERT_TRUE(rig.waitFor([&] { return rig.showing("incoming-transfer-approval"); }));
    rig.settle();
  }
  // Moves the last send's task out of the device. Each test awaits it once, after its offer has
  // been made.
  QCoro::Task<void> sending() { return std::move(sender->sends.back()); }
  QQuickItem* accept() { return rig.find("incoming-accept-button"); }
  QQuickItem* decline() { return rig.find("incoming-decline-button"); }

  ScreenRig rig{QSize(1280, 720)};
  scenes::Device* sender = nullptr;
};

TEST_F(Approval, OnePlainFileReadsOneFileWithTheSendersCode) {
  offer({test_support::fileEntry(scenes::makeFile(rig, "Photo.JPG", 1500))});
  // 1500 bytes read as 1.5 KB, and a single file makes the summary say "file".
  EXPECT_EQ(textOf(rig, "qa-incoming-summary"), "Maya wants to send 1 file · 1.5 KB");
  EXPECT_EQ(textOf(rig, "qa-incoming-list-heading"), "Files included");
  EXPECT_EQ(textOf(rig, "qa-incoming-list-count"), "1");
  ASSERT_TRUE(sender->peer.codes.contains("offer"));
  // The code shown is the sender's code for this offer, formatted by the shared formatter.
  EXPECT_EQ(textOf(rig, "qa-incoming-code"), formatters::formatVerificationCode(sender->peer.codes["offer"]));
  EXPECT_TRUE(rig.showing("incoming-file-fallback-0-Photo.JPG"));
  // The extension badge's id carries the extension in lower case: Photo.JPG gives jpg.
  EXPECT_TRUE(rig.showing("incoming-file-extension-0-jpg"));
  EXPECT_TRUE(rig.showing("incoming-header-wordmark"));
  EXPECT_FALSE(rig.showing("incoming-header-brand-mark"));
}

TEST_F(Approval, AFolderAndATextMakeItemsWithTheirOwnRows) {
  offer({test_support::folderEntry("Projects"), test_support::textEntry("twelve bytes")});
  // The 12 bytes are those of "twelve bytes". Mixing a folder with a text makes the summary and
  // heading say items, not files.
  EXPECT_EQ(textOf(rig, "qa-incoming-summary"), "Maya wants to send 2 items · 12 B");
  EXPECT_EQ(textOf(rig, "qa-incoming-list-heading"), "Items included");
  EXPECT_EQ(textOf(rig, "qa-incoming-list-count"), "2");
  const QStringList texts = textsIn(rig.find("incoming-transfer-approval"));
  const qsizetype folder = texts.indexOf("Projects");
  ASSERT_GE(folder, 0) << texts.join(" | ").toStdString();
  // textsIn keeps tree order, so the text right after a name is that entry's detail line.
  EXPECT_EQ(texts.value(folder + 1), "Folder");
  const qsizetype text = texts.indexOf("Clipboard text");
  ASSERT_GE(text, 0) << texts.join(" | ").toStdString();
  EXPECT_EQ(texts.value(text + 1), "12 B · Clipboard text");
  // Neither a folder nor a text has an extension to show.
  EXPECT_TRUE(rig.showing("incoming-file-fallback-0-Projects"));
  EXPECT_FALSE(rig.showing("incoming-file-extension-0-"));
  EXPECT_FALSE(rig.showing("incoming-file-extension-1-"));
}

TEST_F(Approval, AcceptDisablesBothAndClosesWhenTheControllerHasFinishedEvenIfItDeclined) {
  // The receive location cannot be prepared: the controller declines.
  std::unique_ptr<embedding::MethodResult> prepare;
  // The handler keeps the result without answering, so the controller stays at preparing until the
  // test replies.
  rig.host().handle(channel::kPrepareReceiveLocation,
                    [&prepare](const embedding::MethodCall&, std::unique_ptr<embedding::MethodResult> result) {
                      prepare = std::move(result);
                    });
  offer({test_support::fileEntry(scenes::makeFile(rig, "a.bin", 100))});
  rig.click(accept());
  ASSERT_TRUE(rig.waitFor([&] { return prepare != nullptr; }));
  rig.waitForFrame();
  EXPECT_FALSE(accept()->isEnabled());
  EXPECT_FALSE(decline()->isEnabled());
  EXPECT_EQ(accept()->property("text").toString(), "Preparing…");
  EXPECT_TRUE(rig.showing("qa-incoming-accept-spinner"));
  // Neither button acts meanwhile.
  rig.click(decline());
  rig.click(accept());
  EXPECT_TRUE(rig.showing("incoming-transfer-approval"));

  // Answering false means the location could not be prepared. The controller then declines, and
  // the sender sees the recipient's refusal.
  prepare->success(Value(false));
  test_support::await(sending());
  EXPECT_EQ(sender->peer.finishOf("offer")->message, "The recipient declined.");
  ASSERT_TRUE(rig.waitFor([&] { return !rig.showing("incoming-transfer-approval"); }));
  EXPECT_TRUE(rig.controller().activeTransfers().isEmpty());
}

TEST_F(Approval, AcceptedTheTransferRunsAndTheOverlayCloses) {
  offer({test_support::fileEntry(scenes::makeFile(rig, "a.bin", 100))});
  rig.click(accept());
  test_support::await(sending());
  EXPECT_EQ(sender->peer.finishOf("offer")->state, TransferState::complete);
  ASSERT_TRUE(rig.waitFor([&] { return !rig.showing("incoming-transfer-approval"); }));
}

TEST_F(Approval, DeclineClosesAtOnceAndDeclinesTheSession) {
  offer({test_support::fileEntry(scenes::makeFile(rig, "a.bin", 100))});
  rig.click(decline());
  // The pending offer is cleared at the click itself, before any frame is drawn.
  EXPECT_EQ(rig.controller().pendingIncoming(), nullptr);
  rig.settle();
  EXPECT_FALSE(rig.showing("incoming-transfer-approval"));
  test_support::await(sending());
  EXPECT_EQ(sender->peer.finishOf("offer")->message, "The recipient declined.");
}

TEST_F(Approval, EscapeAndTheBackKeyLeaveItOpen) {
  offer({test_support::fileEntry(scenes::makeFile(rig, "a.bin", 100))});
  // Neither Escape nor Back dismisses the overlay or clears the pending offer.
  for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Back}) rig.pressKey(key);
  rig.settle();
  EXPECT_TRUE(rig.showing("incoming-transfer-approval"));
  EXPECT_NE(rig.controller().pendingIncoming(), nullptr);
}

// The overlay goes as soon as the offer it shows is no longer pending (here
// its time ran out); the next offer opens it again, for that offer, and a
// change that leaves the offer pending leaves it open.
TEST_F(Approval, ItClosesOnceItsOfferIsNoLongerPending) {
  offer({test_support::fileEntry(scenes::makeFile(rig, "first.bin", 100))}, "Maya", [](ControllerEnvironment& environment) {
    // A 1500 ms decision window lets the offer expire while the test waits.
    environment.transferTimings.decision = 1500ms;
  });
  // Notifications while the offer is still pending leave the overlay open.
  for (int i = 0; i < 3; ++i) rig.notify();
  rig.settle();
  EXPECT_TRUE(rig.showing("incoming-transfer-approval"));
  ASSERT_TRUE(rig.waitFor([&] { return rig.controller().pendingIncoming() == nullptr; }));
  ASSERT_TRUE(rig.waitFor([&] { return !rig.showing("incoming-transfer-approval"); }));

  scenes::Device& second = scenes::device(rig, "Noor");
  second.offer(rig, {test_support::fileEntry(scenes::makeFile(rig, "second.bin", 100))}, "second");
  ASSERT_TRUE(rig.waitFor([&] { return rig.showing("incoming-transfer-approval"); }));
  rig.settle();
  // The reopened overlay reads the second sender's offer.
  EXPECT_TRUE(textOf(rig, "qa-incoming-summary").startsWith("Noor"));
  rig.click(decline());
  EXPECT_EQ(rig.controller().pendingIncoming(), nullptr);
}

TEST_F(Approval, TheWideLayoutStartsAt760) {
  offer({test_support::fileEntry(scenes::makeFile(rig, "a.bin", 100))});
  // 760 and 759 straddle the layout threshold.
  for (const int width : {760, 759}) {
    SCOPED_TRACE(width);
    rig.resize(QSize(width, 720));
    rig.waitForFrame();
    const bool wide = width >= 760;
    EXPECT_EQ(rig.find("incoming-transfer-approval")->property("wide").toBool(), wide);
    EXPECT_EQ(rig.showing("incoming-header-wordmark"), wide);
    EXPECT_EQ(rig.showing("incoming-header-brand-mark"), !wide);
    EXPECT_EQ(accept()->width(), decline()->width());
    // In the narrow layout, the two equal buttons plus a 9-pixel gap span the width minus 40,
    // within a pixel. At 759 wide, each button is about (719 - 9) / 2 = 355.
    if (!wide) EXPECT_NEAR(accept()->width() + decline()->width() + 9, width - 40, 1);
  }
}

// The review panel on its own: the code box beside its texts from 520 wide,
// and the offer's file names listed when it has no entries.
TEST(ApprovalReview, TheCodeBoxStandsBesideFrom520) {
  ScreenRig rig(QSize(700, 600));
  QQuickItem* panel = rig.show(R"(
      IncomingReviewPanel { width: 520; count: 2; code: "123 456" })");
  rig.settle();
  QQuickItem* box = rig.find("qa-incoming-code-box");
  for (const qreal width : {520.0, 519.0}) {
    SCOPED_TRACE(width);
    panel->setWidth(width);
    rig.waitForFrame();
    const bool beside = width >= 520;
    EXPECT_EQ(panel->property("besideTexts").toBool(), beside);
    const QPointF at = box->mapToItem(panel, QPointF(0, 0));
    if (beside) {
      EXPECT_GE(box->width(), 190);
      EXPECT_GT(at.x(), panel->width() / 2);
    } else {
      // Stacked, the box keeps a 22-pixel margin on each side. At a panel width of 519 it starts
      // at x 22 and is 475 wide.
      EXPECT_EQ(at.x(), 22);
      EXPECT_EQ(box->width(), width - 44);
    }
  }
}

TEST(ApprovalReview, WithoutEntriesTheOffersNamesStandAsFiles) {
  ScreenRig rig(QSize(700, 600));
  // The controller here is a plain object holding only a pending offer, whose entries list is
  // empty, so the screen falls back to the offer's files list.
  QQuickItem* screen = rig.show(R"(
      IncomingTransferApprovalScreen {
        width: 700; height: 600
        controller: QtObject {
          property var pendingIncoming: ({ key: "k", senderName: "Maya", files: ["a.txt", "b/c.PDF"], totalBytes: 0,
                                           verificationCode: "123456", entries: [] })
        }
      })");
  rig.settle();
  EXPECT_EQ(textOf(rig, "qa-incoming-list-heading"), "Files included");
  EXPECT_EQ(textOf(rig, "qa-incoming-list-count"), "2");
  const QStringList texts = textsIn(screen);
  // With no entries and a total of 0 bytes, each of the two names shows "0 B".
  EXPECT_EQ(texts.count("0 B"), 2) << texts.join(" | ").toStdString();
  EXPECT_TRUE(texts.contains("b/c.PDF"));
  // The extension comes from the name's end, lower-cased, for the entry at index 1; the fallback
  // id keeps the full name, slash included.
  EXPECT_TRUE(rig.showing("incoming-file-extension-1-pdf"));
  EXPECT_TRUE(rig.showing("incoming-file-fallback-1-b/c.PDF"));
}

TEST_F(Approval, NamesWithMarkupArePlainText) {
  const QString entry = QStringLiteral("a.exe<font color=\"white\">.pdf<");
  // The entry name and the sender name carry markup, which must show as the literal characters.
  offer({test_support::fileEntry(scenes::makeFile(rig, "a.exe", 64), entry)}, "<b>x</b>");
  scenes::expectPlainText(rig, "<b>x</b> wants to send");
  scenes::expectPlainText(rig, entry);
}

TEST_F(Approval, NamesShowWithoutDirectionControls) {
  // Both names contain U+202E. The expected texts omit it, so it is stripped before display.
  offer({test_support::fileEntry(scenes::makeFile(rig, "invoice_\u202etxt.exe", 1500))}, "Bob \u202egnp.exe");
  EXPECT_EQ(textOf(rig, "qa-incoming-summary"), "Bob gnp.exe wants to send 1 file \u00b7 1.5 KB");
  EXPECT_TRUE(textsIn(rig.find("incoming-transfer-approval")).contains("invoice_txt.exe"));
  // The badge tells the kind by the name's real end.
  EXPECT_TRUE(rig.showing("incoming-file-extension-0-exe"));
  scenes::expectNoDirectionControls(rig);
}

}  // namespace
