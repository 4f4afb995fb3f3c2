/*
 * Tests how shared paths are read from the command line. Each test installs CollectWarnings as the
 * Qt message handler, so it can check which warnings were logged, and restores the previous
 * handler afterwards.
 */
#include "startup/share_activation.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

// Holds the warnings caught during the current test. SetUp clears it, so each test sees only its
// own warnings.
QStringList gWarnings;

void CollectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
  // Only warnings are kept, so debug or info lines from the code under test never change what the
  // tests compare.
  if (type == QtWarningMsg) {
    gWarnings.append(message);
  }
}

class ShareActivationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gWarnings.clear();
    // TearDown puts this handler back, so later tests log as usual.
    previous_ = qInstallMessageHandler(CollectWarnings);
  }
  void TearDown() override { qInstallMessageHandler(previous_); }

 private:
  QtMessageHandler previous_ = nullptr;
};

SharedContent Read(const std::vector<QByteArray>& commandLine) {
  // Goes through the worker variant. ReportsAnActivationWithNothingUsable calls
  // ReadShareActivation directly instead.
  return ReadShareActivationOnWorker(ReadCommandLineOptions(commandLine));
}

TEST_F(ShareActivationTest, TakesTheNonEmptyPathsAfterTheOptionAsFullPaths) {
  // The expected result traced: "/plain/path" comes before the option and is ignored. After the
  // option, the empty argument, "--startup" and "--" are dropped. "-d" follows "--", so it is kept
  // as a path. Relative entries are made absolute against the current folder.
  const SharedContent content = Read({"Kestrovane", "--startup", "/plain/path", "--share-target", "/a/b.txt", "",
                                      "relative/c", "--startup", "--", "-d"});
  const QStringList expected = {QStringLiteral("/a/b.txt"), QDir::current().absoluteFilePath("relative/c"),
                                QDir::current().absoluteFilePath("-d")};
  EXPECT_EQ(content.files, expected);
  EXPECT_FALSE(content.text.has_value());
  EXPECT_TRUE(gWarnings.isEmpty());
}

TEST_F(ShareActivationTest, IsEmptyWithoutTheOptionOrWithNothingAfterIt) {
  // The option must match exactly, so "--share-targets" does not count. Paths given without the
  // option are ignored.
  EXPECT_TRUE(Read({"Kestrovane", "/a/b.txt", "--share-targets", "/c"}).empty());
  EXPECT_TRUE(Read({}).empty());
  // The desktop entry started from the menu: its %F gave no paths.
  EXPECT_TRUE(Read({"Kestrovane", "--share-target"}).empty());
  EXPECT_TRUE(Read({"Kestrovane", "--share-target", "--startup"}).empty());
  EXPECT_TRUE(gWarnings.isEmpty()) << "a plain start is no failed share";
}

TEST_F(ShareActivationTest, ReportsAnActivationWithNothingUsable) {
  // The option is followed only by arguments that yield no path. The result is empty and exactly
  // one warning, kShareReadError, is logged.
  EXPECT_TRUE(ReadShareActivation(ReadCommandLineOptions({"Kestrovane", "--share-target", "", "\xff"})).empty());
  EXPECT_EQ(gWarnings, QStringList(1, QString::fromLatin1(kShareReadError)));
}

}  // namespace
