// Two transfer services in one process, talking over loopback TCP.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "embedding/testing/wait.h"
#include "shared/errors.h"
#include "tests/support/task_wait.h"
#include "tests/support/transfer_peer.h"

using namespace test_support;
using namespace std::chrono_literals;

namespace {

// Keeps the default timings but sets two short retry delays, 50 ms then 100 ms, so a test that
// hits a retry still ends quickly.
transfer_protocol::TransferTimings quickTimings() {
  transfer_protocol::TransferTimings timings;
  timings.retryDelays = {50ms, 100ms};
  return timings;
}

// Joins the receiver's receive folder and a relative entry path with '/', giving the place where a
// received item is expected on disk.
QString receivedPath(const TransferPeer& peer, const QString& relative) {
  return peer.host.receiveFolder() + QLatin1Char('/') + relative;
}

// One protocol version to send with; advanced adds folders, forty small files and a text entry on
// top of the two basic files.
struct RoundTripCase {
  qint64 version;
  bool advanced;  // folders, text and relative paths
};

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, MovesEverythingAndBothSidesShowTheSameCode) {
  const RoundTripCase c = GetParam();
  TransferPeer sender(QStringLiteral("Sender"), quickTimings());
  TransferPeer receiver(QStringLiteral("Receiver"), quickTimings());
  // The receiver must be listening before send() is called, because the sender connects to it over
  // loopback.
  receiver.listen();

  QList<ShareFile> entries;
  QMap<QString, QByteArray> expected;  // received relative path -> bytes
  // 3 * 65,536 + 17 = 196,625 bytes filled with 'b', so the file size is not a whole multiple of
  // 65,536.
  const QString big = makeFile(sender.path(QStringLiteral("src/big.bin")), 3 * 65'536 + 17, 'b');
  entries.append(fileEntry(big));
  expected.insert(QStringLiteral("big.bin"), readAll(big));
  // A zero-length file checks that empty content arrives as an empty file rather than being
  // skipped.
  entries.append(fileEntry(makeFile(sender.path(QStringLiteral("src/empty.txt")), 0)));
  expected.insert(QStringLiteral("empty.txt"), QByteArray());
  const QString text = QStringLiteral("Hello \u00e9t\u00e9 \U0001F600");
  if (c.advanced) {
    entries.append(folderEntry(QStringLiteral("docs")));
    entries.append(folderEntry(QStringLiteral("docs/empty folder")));
    // File i has i * 7 bytes of 'c' + i: i = 0 is another empty file, and i = 5 is 35 bytes of
    // 'h'.
    for (int i = 0; i < 40; ++i) {
      const QString name = QStringLiteral("docs/small %1.txt").arg(i);
      entries.append(fileEntry(makeFile(sender.path(QStringLiteral("src/") + name), i * 7, char('c' + i)), name));
      expected.insert(name, readAll(sender.path(QStringLiteral("src/") + name)));
    }
    entries.append(textEntry(text));
  }

  sender.send(receiver, c.version, entries, QStringLiteral("round-trip"));
  // Stops the test if the receiver never reports a finish for this transfer id.
  ASSERT_TRUE(receiver.waitForFinish(QStringLiteral("round-trip")));

  const auto sent = sender.finishOf(QStringLiteral("round-trip"));
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->state, TransferState::complete) << sent->message.value_or(QString()).toStdString();
  const auto got = receiver.finishOf(QStringLiteral("round-trip"));
  EXPECT_EQ(got->state, TransferState::complete) << got->message.value_or(QString()).toStdString();

  ASSERT_EQ(receiver.offers.size(), 1);
  const IncomingOfferDetails& details = receiver.offers[0]->details();
  // The code shown with the incoming offer must equal the one the sender recorded for the same
  // transfer id.
  EXPECT_EQ(details.verificationCode, sender.codes.value(QStringLiteral("round-trip")));
  EXPECT_EQ(details.verificationCode.size(), 6);
  EXPECT_EQ(details.senderName, QStringLiteral("Sender"));
  EXPECT_EQ(details.entries.size(), entries.size());
  EXPECT_EQ(details.containsText, c.advanced);

  for (auto it = expected.begin(); it != expected.end(); ++it) {
    EXPECT_EQ(readAll(receivedPath(receiver, it.key())), it.value()) << it.key().toStdString();
  }
  // Folders and the text entry count as received items too, so the count matches every entry sent.
  EXPECT_EQ(receiver.received.size(), entries.size());
  if (c.advanced) {
    EXPECT_TRUE(QFileInfo(receivedPath(receiver, QStringLiteral("docs/empty folder"))).isDir());
    EXPECT_EQ(receiver.host.clipboard(), QStringList{text});
    // The text entry was appended last, so it is expected as the last received item.
    const ReceivedFile& textItem = receiver.received.last();
    EXPECT_EQ(textItem.kind, ShareEntryKind::text);
    EXPECT_EQ(textItem.location, QStringLiteral("clipboard://round-trip/Clipboard%20text"));
    EXPECT_EQ(textItem.text, text);
    // Nothing is left for a resume once the transfer is complete.
    EXPECT_FALSE(QDir(receiver.resumeRoot() + QStringLiteral("/round-trip")).exists());
  }
  // Sums every entry's size; the final progress value on each side must reach this total.
  qint64 total = 0;
  for (const ShareFile& entry : entries) {
    total += entry.size;
  }
  ASSERT_FALSE(sender.progress.isEmpty());
  EXPECT_EQ(sender.progress.last().second, total);
  ASSERT_FALSE(receiver.progress.isEmpty());
  EXPECT_EQ(receiver.progress.last().second, total);
}

// Names the three cases Version3, Version5 and Version6 from their version numbers.
INSTANTIATE_TEST_SUITE_P(Versions, RoundTrip,
                         ::testing::Values(RoundTripCase{3, false}, RoundTripCase{5, true}, RoundTripCase{6, true}),
                         [](const auto& info) { return "Version" + std::to_string(info.param.version); });

}  // namespace
