// A receiving peer whose Downloads or resume store lies on a small disk of
// its own: a tmpfs mounted in a mount namespace of this test process's own,
// which only root can make (the test skips without). The room the receiver
// measures is the system's answer for that disk.
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "tests/support/peer_process.h"
#include "tests/support/test_files.h"

namespace {

using namespace std::chrono_literals;
using peer_testing::PeerProcess;
using peer_testing::textField;

// An offer larger than the small disk's room is declined before its data
// is sent and leaves nothing in the resume store; one that fits arrives.
TEST(SmallDisk, AnOfferLargerThanTheRoomIsDeclinedBeforeItsData) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "mounting a small disk needs root";
  }
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    GTEST_SKIP() << "no mount namespace here: " << std::strerror(errno);
  }
  struct Case {
    const char* name;
    const char* onTheSmallDisk;  // below the peer's folder
    qint64 size;
    bool fits;
  };
  constexpr qint64 kMiB = 1024 * 1024;
  const Case cases[] = {{"Downloads, a file larger than its room", "Downloads", 3 * kMiB, false},
                        {"the resume store, a file larger than its room", "data", 3 * kMiB, false},
                        {"Downloads, a file that fits", "Downloads", kMiB, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir root;
    const QString receiverFolder = root.filePath(QStringLiteral("receiver"));
    const QString small = receiverFolder + QLatin1Char('/') + QLatin1String(c.onTheSmallDisk);
    ASSERT_TRUE(QDir().mkpath(small));
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(small).constData(), "tmpfs", 0, "size=2m"), 0) << std::strerror(errno);
    {
      PeerProcess receiver(receiverFolder, {QStringLiteral("listen")});
      const auto listening = receiver.waitForEvent("listening");
      ASSERT_TRUE(listening) << receiver.transcript().toStdString();
      const QString file = root.filePath(QStringLiteral("out/photos.bin"));
      ASSERT_TRUE(peer_testing::writeFile(file, peer_testing::pseudoRandomBytes(c.size, 5)));
      PeerProcess sender(root.filePath(QStringLiteral("sender")),
                         {QStringLiteral("send"), QStringLiteral("--to"),
                          QStringLiteral("127.0.0.1:%1").arg(listening->value("port", 0)), QStringLiteral("--version"),
                          QStringLiteral("6"), file});
      EXPECT_EQ(sender.waitForExit(60s), c.fits ? 0 : 1) << sender.transcript().toStdString();
      const auto finished = receiver.waitForEvent("finished");
      ASSERT_TRUE(finished) << receiver.transcript().toStdString();
      const QString id = textField(*finished, "transferId");
      const QString received = textField(*listening, "receiveFolder") + QStringLiteral("/photos.bin");
      if (c.fits) {
        EXPECT_EQ(textField(*finished, "state"), QStringLiteral("complete"));
        EXPECT_TRUE(peer_testing::readFile(received) == peer_testing::readFile(file));
      } else {
        EXPECT_EQ(textField(*finished, "state"), QStringLiteral("failed"));
        EXPECT_EQ(textField(*finished, "message"), QStringLiteral("There is no space left in Downloads / Kestrovane."));
        const auto declined = sender.waitForEvent("finished");
        ASSERT_TRUE(declined);
        EXPECT_EQ(textField(*declined, "message"), QStringLiteral("The recipient declined."));
        EXPECT_TRUE(sender.events("progress").empty());
        EXPECT_FALSE(QFileInfo::exists(receiverFolder + QStringLiteral("/data/Kestrovane/resume/") + id));
        EXPECT_FALSE(QFileInfo::exists(received));
      }
    }
    EXPECT_EQ(::umount2(QFile::encodeName(small).constData(), MNT_DETACH), 0) << std::strerror(errno);
  }
}

}  // namespace
