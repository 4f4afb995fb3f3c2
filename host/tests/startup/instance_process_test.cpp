// One instance per session, with the real program in separate processes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "base/product.h"
#include "startup/desktop_session.h"
#include "tests/support/kestrovane_process.h"

namespace {

using namespace std::chrono_literals;
using test_support::KestrovaneProcess;
using test_support::ProgramSandbox;

// Markers searched for in the instance's output: the first shows it accepts hand-offs, and the
// second shows a later start reached it.
constexpr char kReady[] = "ready for hand-offs";
constexpr char kConnection[] = "hand-off connection";

class InstanceProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QFile::exists(sandbox.program())) << sandbox.program().toStdString();
    // The space in the file name makes sure a path with blanks gets through the command line in
    // one piece.
    sharedFile = sandbox.root() + "/shared file.txt";
    QFile(sharedFile).open(QIODevice::WriteOnly);
  }

  // The first instance, once it takes hand-offs.
  std::unique_ptr<KestrovaneProcess> StartFirst(const QStringList& arguments = {}) {
    // EXPECT is used here because ASSERT only works in functions that return void.
    auto first = std::make_unique<KestrovaneProcess>(sandbox, arguments);
    EXPECT_TRUE(first->WaitForOutput(kReady)) << first->output().toStdString();
    return first;
  }

  ProgramSandbox sandbox;
  QString sharedFile;
};

TEST_F(InstanceProcessTest, ASecondStartHandsItsShareOverAndExits) {
  auto first = StartFirst();
  EXPECT_TRUE(first->WaitForOutput("main window shown at the first frame")) << first->output().toStdString();

  // The second start is expected to hand off its file and leave with code 0, without ever printing
  // the ready marker itself.
  KestrovaneProcess second(sandbox, {"--share-target", sharedFile});
  EXPECT_EQ(second.WaitForExit(), 0) << second.output().toStdString();
  EXPECT_TRUE(first->WaitForOutput("share hand-off accepted")) << first->output().toStdString();
  EXPECT_FALSE(second.output().contains(kReady)) << "the second start never runs as an instance";
}

TEST_F(InstanceProcessTest, PlainPathsOfASecondStartAreNotForwarded) {
  auto first = StartFirst();
  // A plain path still makes a connection, which restores the window, but it brings no share. The
  // extra 300 ms of reading catches any late hand-off.
  KestrovaneProcess second(sandbox, {sharedFile});
  EXPECT_EQ(second.WaitForExit(), 0) << second.output().toStdString();
  EXPECT_TRUE(first->WaitForOutput(kConnection));
  first->ReadFor(300ms);
  EXPECT_FALSE(first->output().contains("share hand-off")) << first->output().toStdString();
}

TEST_F(InstanceProcessTest, OnlyAnExactStartupOptionLeavesTheRunningInstanceAlone) {
  auto first = StartFirst();

  // Exactly "--startup" makes a second start leave without connecting at all. Any other spelling,
  // such as capitals, does connect, while a first start accepts any case (see the hidden-window
  // test).
  KestrovaneProcess quiet(sandbox, {"--startup", sharedFile});
  EXPECT_EQ(quiet.WaitForExit(), 0) << quiet.output().toStdString();
  first->ReadFor(500ms);
  EXPECT_FALSE(first->output().contains(kConnection)) << first->output().toStdString();

  KestrovaneProcess capitals(sandbox, {"--STARTUP"});
  EXPECT_EQ(capitals.WaitForExit(), 0) << capitals.output().toStdString();
  EXPECT_TRUE(first->WaitForOutput(kConnection)) << "a differently written option restores the window";
}

TEST_F(InstanceProcessTest, AKilledInstanceFreesTheLock) {
  auto first = StartFirst();
  // After the kill, a new first start must get the lock and answer hand-offs, even though the old
  // socket remains.
  first->Kill();
  auto next = StartFirst();
  EXPECT_TRUE(next->output().contains(kReady));

  KestrovaneProcess second(sandbox, {"--share-target", sharedFile});
  EXPECT_EQ(second.WaitForExit(), 0);
  EXPECT_TRUE(next->WaitForOutput("share hand-off accepted")) << "the stale socket was replaced";
}

TEST_F(InstanceProcessTest, AFirstStartWithTheStartupOptionInAnyCaseStaysHidden) {
  auto first = StartFirst({"--StartUp"});
  EXPECT_TRUE(first->WaitForOutput("main window stays hidden at the first frame")) << first->output().toStdString();
}

TEST_F(InstanceProcessTest, AFirstStartSharesTheExistingFilesOfItsCommandLineAtTheFirstFrame) {
  // The option and the missing file are dropped, so a single event carries one entry.
  auto first = StartFirst({"--startup", sharedFile, sandbox.root() + "/missing.txt"});
  EXPECT_TRUE(first->WaitForOutput("sharedEntries with 1 entries")) << first->output().toStdString();
  first->ReadFor(300ms);
  EXPECT_EQ(first->output().count("sharedEntries"), 1) << "one event, the option and the missing file left out";
}

TEST_F(InstanceProcessTest, AShareActivationIsSharedOnceNotAlsoAsCommandLinePaths) {
  auto first = StartFirst({"--share-target", sharedFile});
  EXPECT_TRUE(first->WaitForOutput("sharedEntries with 1 entries")) << first->output().toStdString();
  first->ReadFor(300ms);
  EXPECT_EQ(first->output().count("sharedEntries"), 1) << first->output().toStdString();
}

// Help, the version and an unknown option are answered at once, to the
// stream each belongs on, without a display and whether a copy runs or not:
// they neither start the program nor reach a running copy.
TEST_F(InstanceProcessTest, AnswersHelpVersionAndUnknownOptionsWithoutStartingOrHandingOff) {
  QProcessEnvironment noDisplay = sandbox.environment;
  // Without QT_QPA_PLATFORM the program has no display to run on.
  noDisplay.remove("QT_QPA_PLATFORM");
  const QByteArray version = QByteArray("Kestrovane ") + product::Version() + " (build 8)\n";
  const struct {
    QStringList arguments;
    int exitCode;
    QByteArray out;  // the whole output, or its first line for the help
    QByteArray err;
  } cases[] = {
      {{"--help"}, 0, "Usage: Kestrovane [--startup] [PATH...]\n", ""},
      {{"-h", "--share-target", sharedFile}, 0, "Usage: Kestrovane [--startup] [PATH...]\n", ""},
      {{"--version"}, 0, version, ""},
      {{"--bogus"}, 2, "", "Kestrovane: unknown option --bogus (Kestrovane --help lists the options)\n"},
      {{"--share-target", sharedFile, "-x"},
       2,
       "",
       "Kestrovane: unknown option -x (Kestrovane --help lists the options)\n"},
  };
  // Help and version leave with 0 and write to standard output, and unknown options leave with 2
  // and write to standard error. "-h" wins even next to "--share-target", while "-x" after it is
  // rejected.
  const auto answerEach = [&] {
    for (const auto& c : cases) {
      const std::string where = c.arguments.join(' ').toStdString();
      QProcess process;
      process.setProcessEnvironment(noDisplay);
      process.start(sandbox.program(), c.arguments);
      ASSERT_TRUE(process.waitForFinished(30'000)) << where;
      EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << where;
      EXPECT_EQ(process.exitCode(), c.exitCode) << where;
      const QByteArray out = process.readAllStandardOutput();
      // The version text and empty outputs must match exactly. For help only the first line is
      // exact, and every option must appear somewhere.
      if (c.arguments.first() == "--version" || c.out.isEmpty()) {
        EXPECT_EQ(out, c.out) << where;
      } else {
        EXPECT_TRUE(out.startsWith(c.out)) << where << ": " << out.toStdString();
        for (const char* option :
             {" PATH...", " --share-target ", " --startup ", " -- ", " -h, --help ", " --version "}) {
          EXPECT_TRUE(out.contains(option)) << option;
        }
      }
      EXPECT_EQ(process.readAllStandardError(), c.err) << where;
    }
  };
  // The answers are checked twice: first with no instance, where the runtime folder stays empty,
  // and then beside a running instance, which must see no connection.
  answerEach();
  EXPECT_TRUE(QDir(sandbox.root() + "/runtime").isEmpty()) << "no instance lock was even taken";

  auto first = StartFirst();
  answerEach();
  first->ReadFor(300ms);
  EXPECT_FALSE(first->output().contains(kConnection)) << first->output().toStdString();
}

TEST_F(InstanceProcessTest, APathThatBeginsWithADashIsSharedAfterTheEndOfOptions) {
  // The file is made under the sandbox's work folder, against which the relative name "-notes.txt"
  // is expected to resolve.
  ASSERT_TRUE(QFile(sandbox.root() + "/work/-notes.txt").open(QIODevice::WriteOnly));
  // After "--" the dash-led name is taken as a path, not an option.
  auto first = StartFirst({"--startup", "--", "-notes.txt"});
  EXPECT_TRUE(first->WaitForOutput("sharedEntries with 1 entries")) << first->output().toStdString();
}

TEST_F(InstanceProcessTest, WithoutADisplayItSaysSoAndFails) {
  QProcessEnvironment environment = sandbox.environment;
  environment.remove("QT_QPA_PLATFORM");
  KestrovaneProcess start(sandbox, {}, environment);
  // A normal start with no display leaves with code 1 and prints the no-session message.
  EXPECT_EQ(start.WaitForExit(), 1);
  EXPECT_TRUE(start.output().contains(kNoDesktopSessionMessage)) << start.output().toStdString();
}

}  // namespace
