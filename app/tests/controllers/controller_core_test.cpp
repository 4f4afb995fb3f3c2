// Start-up, the state files and the teardown of the real controller.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <nlohmann/json.hpp>

#include "controllers/state_file_rules.h"
#include "embedding/platform_channel.h"
#include "services/transfer/transfer_service.h"
#include "tests/controllers/support/controller_fixture.h"
#include "tests/support/await.h"
#include "tests/support/host_log.h"

namespace {

using namespace platform_channel;
using controller_testing::ControllerFixture;
using test_support::await;

const QString startError = QStringLiteral("Kestrovane could not start on this network.");

class ControllerStartUp : public ControllerFixture {};

TEST_F(ControllerStartUp, AsksTheHostInOrderAndEndsStarted) {
  int notifications = 0;
  make();
  QObject::connect(controller.get(), &KestrovaneController::changed, [&] { ++notifications; });
  start();
  const QStringList expected = {kAppVersion,           kAppSupportPath,         kDeviceName,
                                kSetReceiveFolderName, kLaunchAtStartupEnabled, kRestorePickedFiles,
                                kCryptoCreateIdentity, kCryptoDeriveSharedKey,  kCryptoEncrypt,
                                kCryptoDecrypt,        kEnableMulticast};
  QStringList asked = methods();
  asked.removeAll(kLocateReceivedFiles);  // nothing to locate
  asked.removeAll(kUpdateDesktopShell);   // its timer may fire during a slow start
  EXPECT_EQ(asked.mid(0, expected.size()), expected);
  EXPECT_TRUE(asked.contains(kRequestNotificationPermission));
  EXPECT_TRUE(asked.contains(kSetBackgroundMode));
  EXPECT_FALSE(controller->isStarting());
  EXPECT_FALSE(controller->errorMessage());
  EXPECT_EQ(notifications, 1);
  EXPECT_EQ(controller->settings().deviceName, "Test PC");
  EXPECT_EQ(controller->appVersionLabel(), "Version 1.1.4 · Build 8");
  ASSERT_TRUE(controller->deviceId());
  EXPECT_EQ(controller->deviceId()->size(), 24);
  EXPECT_EQ(state_files::readDeviceId(readSupportFile("device.json")), *controller->deviceId());
  EXPECT_NE(controller->transferPort(), 0);
  EXPECT_NE(controller->discovery(), nullptr);
  EXPECT_TRUE(lanHost.hasOpenSocket());  // visible by default
}

// Each failure point ends the start-up with the one sentence and leaves
// what was set up before it.
TEST_F(ControllerStartUp, EachFailurePointEndsWithTheSentence) {
  struct Case {
    const char* name;
    std::function<void(ControllerFixture&)> arrange;
    bool settingsLoaded;
    bool listening;
  };
  const Case cases[] = {
      {"support path", [](ControllerFixture& f) { f.answerError(kAppSupportPath); }, false, false},
      {"receive folder", [](ControllerFixture& f) { f.answerError(kSetReceiveFolderName); }, true, false},
      {"restoring picked files", [](ControllerFixture& f) { f.answerError(kRestorePickedFiles); }, true, false},
      {"identity", [](ControllerFixture& f) { f.answerError(kCryptoCreateIdentity); }, true, false},
      {"self-test",
       [](ControllerFixture& f) {
         f.host.handle(kCryptoDecrypt, [](const embedding::MethodCall&, std::unique_ptr<embedding::MethodResult> r) {
           r->success(embedding::Value(embedding::ByteList{1, 2, 3}));
         });
       },
       true, false},
      {"multicast", [](ControllerFixture& f) { f.answerError(kEnableMulticast); }, true, false},
      {"discovery bind", [](ControllerFixture& f) { f.lanHost.refuseBind = true; }, true, true},
  };
  for (const Case& c : cases) {
    struct Local : ControllerFixture {
      void TestBody() override {}
    } local;
    local.writeSupportFile("settings.json", R"({"deviceName": "Stored"})");
    c.arrange(local);
    local.start();
    EXPECT_EQ(local.controller->errorMessage(), startError) << c.name;
    EXPECT_FALSE(local.controller->isStarting()) << c.name;
    EXPECT_EQ(local.controller->settings().deviceName == "Stored", c.settingsLoaded) << c.name;
    EXPECT_EQ(local.controller->transferService() != nullptr, c.listening) << c.name;
    EXPECT_EQ(local.methods().contains(kSetBackgroundMode) && local.methods().contains(kRequestNotificationPermission),
              false)
        << c.name;
  }
}

TEST_F(ControllerStartUp, FailuresThatAreOnlyLogged) {
  answerError(kAppVersion);
  answerError(kLaunchAtStartupEnabled);
  answerError(kRequestNotificationPermission);
  answerError(kLocateReceivedFiles);
  writeSupportFile("history.json", "not json");
  writeSupportFile("queue.json", "{}");
  start();
  EXPECT_FALSE(controller->errorMessage());
  EXPECT_EQ(controller->appVersionLabel(), "");
  EXPECT_TRUE(controller->history().isEmpty());
  EXPECT_NE(controller->transferService(), nullptr);
}

TEST_F(ControllerStartUp, TheHostsStartupEntryWinsOverTheFile) {
  writeSupportFile("settings.json", R"({"launchAtStartup": true, "autoAcceptTransfers": true})");
  start();
  EXPECT_FALSE(controller->settings().launchAtStartup);
  EXPECT_TRUE(controller->settings().autoAcceptTransfers);
}

QByteArray historyOf(int count, const QString& prefix = QStringLiteral("r")) {
  Json items = Json::array();
  for (int i = 0; i < count; ++i) {
    TransferRecord record;
    record.id = prefix + QString::number(i);
    record.peerName = QStringLiteral("Peer");
    record.direction = TransferDirection::sent;
    record.state = TransferState::complete;
    items.push_back(record.toJson());
  }
  return QByteArray::fromStdString(items.dump());
}

TEST_F(ControllerStartUp, LoadsAtMostAHundredRecordsAndNeverAPartialNewFile) {
  writeSupportFile("history.json", historyOf(150));
  writeSupportFile("queue.json.new", "[garbage");
  start();
  EXPECT_EQ(controller->history().size(), 100);

  struct Other : ControllerFixture {
    void TestBody() override {}
  } other;
  other.writeSupportFile("history.json.new", historyOf(3));
  other.start();
  EXPECT_TRUE(other.controller->history().isEmpty());  // a leftover .new is not read
}

// A state file that could not be read whole is kept aside as
// "<name>.unreadable" (replacing an older copy), so what is after the damage
// can still be recovered: a list, read as far as it goes, by the first write
// that replaces it; the settings and the device id, of which nothing is
// used, at the start-up, with a log line, before the defaults or a new id
// take their place. Later writes leave that copy alone. An intact file is
// not copied.
TEST_F(ControllerStartUp, AStateFileThatCouldNotBeReadWholeIsKeptAside) {
  const Json records = Json::parse(historyOf(2).toStdString());
  const QByteArray cutHistory = QByteArray::fromStdString(Json::array({records[0], records[1], Json(5)}).dump());
  struct Case {
    const char* file;
    QByteArray content;  // none: a FIFO, which would block a plain open
    bool damaged;
    int historyLoaded;
  };
  const Case cases[] = {
      {"history.json", cutHistory, true, 2},
      {"history.json", QByteArray(), true, 0},
      {"history.json", historyOf(2), false, 2},
      {"queue.json", "{}", true, 0},
      {"settings.json", "[true]", true, 0},
      {"settings.json", R"({"deviceName": "Cut sh)", true, 0},
      {"settings.json", QByteArray(), true, 0},
      {"settings.json", R"({"deviceName": "Stored"})", false, 0},
      {"device.json", R"({"name": "x"})", true, 0},
      {"device.json", "{", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.content.isNull() ? " FIFO" : " " + c.content.left(20).toStdString()));
    struct Local : ControllerFixture {
      void TestBody() override {}
    } local;
    const QString name = QString::fromLatin1(c.file);
    const QString aside = name + ".unreadable";
    const bool atStart = name == "settings.json" || name == "device.json";
    if (c.content.isNull()) {
      QDir().mkpath(local.supportPath());
      ASSERT_EQ(::mkfifo(QFile::encodeName(local.supportPath(name)).constData(), 0600), 0);
    } else {
      local.writeSupportFile(name, c.content);
    }
    local.writeSupportFile(aside, "an older copy");
    const test_support::HostLog log(QStringLiteral("kestrovane.controller.debug=true"));
    local.start();
    EXPECT_FALSE(local.controller->errorMessage());
    EXPECT_EQ(local.controller->history().size(), c.historyLoaded);
    const QStringList told = test_support::HostLog::lines().filter(name + " is unavailable: ");
    if (atStart && c.damaged) {
      ASSERT_EQ(told.size(), 1);
      EXPECT_TRUE(told[0].contains("It is kept as " + aside)) << told[0].toStdString();
      struct stat kept {};
      ASSERT_EQ(::lstat(QFile::encodeName(local.supportPath(aside)).constData(), &kept), 0);
      EXPECT_EQ(S_ISFIFO(kept.st_mode), c.content.isNull());
      if (!c.content.isNull()) {
        EXPECT_EQ(local.readSupportFile(aside), c.content);
      }
      if (name == "settings.json") {
        EXPECT_FALSE(QFileInfo::exists(local.supportPath(name)));
        EXPECT_EQ(local.controller->settings().deviceName, "Test PC");  // the defaults
      }
    } else {
      EXPECT_TRUE(told.isEmpty());
    }

    // The first write of each file; the device id was written at the start.
    await(local.controller->clearTransferHistory());
    await(local.controller->setAutoAcceptTransfers(true));
    struct stat st {};
    if (!c.damaged) {
      EXPECT_EQ(local.readSupportFile(aside), "an older copy");
      continue;
    }
    if (c.content.isNull()) {
      ASSERT_EQ(::lstat(QFile::encodeName(local.supportPath(aside)).constData(), &st), 0);
      EXPECT_TRUE(S_ISFIFO(st.st_mode));
    } else {
      EXPECT_EQ(local.readSupportFile(aside), c.content);
    }
    ASSERT_EQ(::lstat(QFile::encodeName(local.supportPath(name)).constData(), &st), 0);
    ASSERT_TRUE(S_ISREG(st.st_mode));
    if (name == "device.json") {
      EXPECT_EQ(state_files::readDeviceId(local.readSupportFile(name)), *local.controller->deviceId());
    }
    const QByteArray written = local.readSupportFile(name);
    EXPECT_TRUE(Json::accept(written.toStdString()));

    // Later writes replace the file only.
    await(local.controller->clearTransferHistory());
    await(local.controller->setAutoAcceptTransfers(false));
    if (!c.content.isNull()) {
      EXPECT_EQ(local.readSupportFile(aside), c.content);
    }
  }
}

TEST_F(ControllerStartUp, ReceivedLocationsAreRestoredForRecordsWithoutItems) {
  TransferRecord received;
  received.id = "in";
  received.peerName = "Peer";
  received.direction = TransferDirection::received;
  received.state = TransferState::complete;
  received.files = {"a.txt", "b.txt"};
  TransferRecord cleared = received;
  cleared.id = "cleared";
  cleared.receivedItemsCleared = true;
  writeSupportFile("history.json",
                   QByteArray::fromStdString(Json::array({received.toJson(), cleared.toJson()}).dump()));
  host.answerValue(kLocateReceivedFiles,
                   embedding::ValueList{embedding::ValueMap{{"name", embedding::Value("b.txt")},
                                                            {"location", embedding::Value("/downloads/b.txt")},
                                                            {"size", embedding::Value(std::int64_t(4))}}});
  start();
  ASSERT_EQ(controller->history()[0].receivedFiles.size(), 1);
  EXPECT_EQ(controller->history()[0].receivedFiles[0].location, "/downloads/b.txt");
  EXPECT_TRUE(controller->history()[1].receivedFiles.isEmpty());
  EXPECT_TRUE(
      waitFor([&] { return state_files::readHistory(readSupportFile("history.json"))[0].receivedFiles.size() == 1; }));
}

// While it lives, no file of this process grows beyond `bytes`: a write
// stops there, as on a full disk or at a power cut.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(qsizetype bytes) {
    getrlimit(RLIMIT_FSIZE, &_old);
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = _old;
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &_old); }

 private:
  struct rlimit _old {};
};

// A settings write cut at any length leaves a file that reads whole, the
// old settings or the new: the new text goes to a file of its own first.
// Written in place, a full disk or a power cut would leave a torn
// settings.json, and the next start would fall back to the defaults.
TEST_F(ControllerStartUp, ASettingsWriteCutAtAnyLengthLeavesTheOldOrTheNewFile) {
  start();
  await(controller->setAutoAcceptTransfers(true));
  const QByteArray before = readSupportFile("settings.json");
  const QString name(50, QLatin1Char('n'));
  const qsizetype length = state_files::encodeSettings(controller->settings().copyWith({.deviceName = name})).size();
  ASSERT_GT(length, before.size());
  for (qsizetype cut = 0; cut <= length; ++cut) {
    SCOPED_TRACE(cut);
    {
      const FileSizeLimit limit(cut);
      await(controller->updateDeviceName(name));
    }
    bool whole = true;
    const KestrovaneSettings stored =
        state_files::readSettings(readSupportFile("settings.json"), QStringLiteral("Host"), &whole);
    ASSERT_TRUE(whole) << readSupportFile("settings.json").toStdString();
    EXPECT_EQ(stored.deviceName, cut < length ? QStringLiteral("Test PC") : name);
    EXPECT_EQ(controller->settings().deviceName, name);  // in memory all the same
    if (cut < length) {
      EXPECT_EQ(controller->errorMessage(), "Your settings could not be saved.");
      EXPECT_EQ(readSupportFile("settings.json"), before);
    }
    controller->clearError();
    await(controller->updateDeviceName(QStringLiteral("Test PC")));
  }
}

// The device id is written whole or not at all, so a start whose write of
// it was cut at any length does not stop every later start.
TEST_F(ControllerStartUp, ADeviceIdWhoseWriteWasCutIsMadeAgainNextTime) {
  const qsizetype length = state_files::encodeDeviceId(QString(24, QLatin1Char('i'))).size();
  for (qsizetype cut = 0; cut < length; ++cut) {
    SCOPED_TRACE(cut);
    struct Local : ControllerFixture {
      void TestBody() override {}
    } local;
    local.make();
    {
      const FileSizeLimit limit(cut);
      local.start();
    }
    EXPECT_EQ(local.controller->errorMessage(), startError);
    EXPECT_FALSE(QFileInfo::exists(local.supportPath("device.json")));

    local.controller->dispose();
    local.controller.reset();
    local.start();
    EXPECT_FALSE(local.controller->errorMessage());
    ASSERT_TRUE(local.controller->deviceId());
    EXPECT_EQ(state_files::readDeviceId(local.readSupportFile("device.json")), *local.controller->deviceId());
  }
}

TEST_F(ControllerStartUp, TwoQuickSavesEndWithTheSecond) {
  start();
  await(controller->setAutoAcceptTransfers(true));
  await(controller->setAutoAcceptTransfers(false));
  EXPECT_EQ(Json::parse(readSupportFile("settings.json").toStdString())["autoAcceptTransfers"], false);

  // Two quick changes: the file ends with the second.
  auto first = controller->setAutoAcceptTransfers(true);
  auto second = controller->updateDeviceName(QStringLiteral("Second"));
  await(std::move(first));
  await(std::move(second));
  const Json settings = Json::parse(readSupportFile("settings.json").toStdString());
  EXPECT_EQ(settings["autoAcceptTransfers"], true);
  EXPECT_EQ(settings["deviceName"], "Second");
}

// One write at a time; of those that wait, only the latest runs, for all of
// them; a failure reaches only the callers of that write; writes that wait
// still run when the chain has gone.
TEST(WriteChainTest, TheLatestWaitingWriteRunsOnceForAllWhoWaited) {
  QStringList order;
  auto chain = std::make_unique<WriteChain>();
  auto a = chain->enqueue([&] {
    QThread::msleep(30);
    order.append("a");
  });
  auto b = chain->enqueue([&] { order.append("b"); });
  auto c = chain->enqueue([&] {
    order.append("c");
    throw std::runtime_error("disk full");
  });
  await(std::move(a));
  EXPECT_THROW(await(std::move(b)), std::runtime_error) << "b waits for the write that carried its content";
  EXPECT_THROW(await(std::move(c)), std::runtime_error);
  EXPECT_EQ(order, QStringList({"a", "c"}));

  auto d = chain->enqueue([&] {
    QThread::msleep(30);
    order.append("d");
  });
  auto e = chain->enqueue([&] { order.append("e"); });
  chain.reset();
  await(std::move(d));
  await(std::move(e));
  EXPECT_EQ(order, QStringList({"a", "c", "d", "e"})) << "the failure blocks nothing after it";
}

TEST_F(ControllerStartUp, DisposeTurnsBackgroundModeOffAndEndsTheServices) {
  start();
  host.clearCalls();
  int notifications = 0;
  QObject::connect(controller.get(), &KestrovaneController::changed, [&] { ++notifications; });
  controller->dispose();
  EXPECT_TRUE(waitFor([&] { return count(kSetBackgroundMode) == 1; }));
  const auto* arguments = lastArguments(kSetBackgroundMode)->get<embedding::ValueMap>();
  ASSERT_NE(arguments, nullptr);
  EXPECT_EQ(arguments->at("enabled"), embedding::Value(false));
  EXPECT_EQ(arguments->at("title"), embedding::Value("Kestrovane"));
  EXPECT_TRUE(waitFor([&] { return !lanHost.hasOpenSocket(); }));
  controller->clearError();
  EXPECT_EQ(notifications, 0);
}

}  // namespace
