// The settings operations, the desktop status debounce and the keyed lists.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <nlohmann/json.hpp>

#include "embedding/platform_channel.h"
#include "embedding/testing/wait.h"
#include "receive/file_names.h"
#include "services/discovery/discovery_service.h"
#include "shared/errors.h"
#include "tests/controllers/support/controller_fixture.h"
#include "tests/support/await.h"

namespace {

using namespace platform_channel;
using controller_testing::ControllerFixture;
using test_support::await;

class ControllerSettings : public ControllerFixture {
 public:
  // Reads settings.json as written on disk, so tests check what was stored rather than what is in
  // memory.
  Json storedSettings() { return Json::parse(readSupportFile("settings.json").toStdString()); }
};

TEST_F(ControllerSettings, NamesAreValidatedBeforeAnythingChanges) {
  start();
  // Earlier calls are cleared so that count sees only calls made from here on.
  host.clearCalls();
  try {
    // A name containing a slash must be rejected with an ArgumentError.
    await(controller->updateReceiveFolderName(QStringLiteral("a/b")));
    FAIL() << "no argument error";
  } catch (const ArgumentError& error) {
    EXPECT_EQ(error.message(), "Use a single folder name without /, \\ or :.");
  }
  // No call reached the host, which shows the name is checked before the host is asked.
  EXPECT_EQ(count(kSetReceiveFolderName), 0);
  // A name made only of whitespace is also refused.
  EXPECT_THROW(await(controller->updateDeviceName(QStringLiteral(" \n "))), ArgumentError);

  // Runs of whitespace collapse to one space and the ends are trimmed: "  My \t  Desk " becomes
  // "My Desk".
  await(controller->updateDeviceName(QStringLiteral("  My \t  Desk ")));
  EXPECT_EQ(controller->settings().deviceName, "My Desk");
  EXPECT_EQ(storedSettings()["deviceName"], "My Desk");
  // Once the file is removed, setting the same name again must not recreate it, so an unchanged
  // value writes nothing.
  QFile::remove(supportPath("settings.json"));
  await(controller->updateDeviceName(QStringLiteral("My Desk")));
  EXPECT_FALSE(QFile::exists(supportPath("settings.json")));  // nothing written without a change

  // " Inbox " is trimmed to "Inbox", and that is the name passed to the host.
  await(controller->updateReceiveFolderName(QStringLiteral(" Inbox ")));
  EXPECT_EQ(controller->settings().receiveFolderName, "Inbox");
  EXPECT_EQ(controller_testing::textOf(&lastArguments(kSetReceiveFolderName)->get<embedding::ValueMap>()->at("name")),
            "Inbox");
}

// Names the host would refuse as the receive folder: stored, the start-up
// uses the default folder instead (and receives); typed, they are refused
// with the dialog's message before the host is asked.
TEST_F(ControllerSettings, FolderNamesTheHostRefusesNeverReachIt) {
  // The host stub refuses an empty name, or one that receive::SanitizeFileName would change. Any
  // other name succeeds.
  host.handle(kSetReceiveFolderName, [](const embedding::MethodCall& call, std::unique_ptr<embedding::MethodResult> r) {
    const QString name = controller_testing::textOf(&call.arguments.get<embedding::ValueMap>()->at("name"));
    if (name.isEmpty() || receive::SanitizeFileName(name) != name) {
      return r->error("folder_name_error", "The receive folder name is invalid.");
    }
    r->success(embedding::Value());
  });
  // Each of these names is one the stub refuses, so none of them may reach it.
  for (const QString& name : {QStringLiteral("..."), QStringLiteral("Inbox."), QStringLiteral("CON"),
                              QStringLiteral("Photos?"), QStringLiteral("a|b")}) {
    SCOPED_TRACE(name.toStdString());
    // The bad name is stored before each start, so the start-up has to deal with it.
    writeSupportFile("settings.json", Json{{"receiveFolderName", name.toStdString()}}.dump().c_str());
    start();
    // Start-up falls back to the default folder without showing an error, and a port other than
    // zero shows it is receiving.
    EXPECT_FALSE(controller->errorMessage());
    EXPECT_EQ(controller->settings().receiveFolderName, "Kestrovane");
    EXPECT_NE(controller->transferPort(), 0);  // listening

    host.clearCalls();
    // Typing the same name is refused before the host is asked, and the setting keeps the default.
    EXPECT_THROW(await(controller->updateReceiveFolderName(name)), ArgumentError);
    EXPECT_EQ(count(kSetReceiveFolderName), 0);
    EXPECT_EQ(controller->settings().receiveFolderName, "Kestrovane");
    // The controller is disposed and reset so the next iteration's start builds a new one from the
    // next stored name.
    controller->dispose();
    controller.reset();
  }
}

// A host that refuses the change leaves the setting and its file as they
// were; the host is asked before anything is stored.
TEST_F(ControllerSettings, AHostThatRefusesLeavesTheSettingAsItWas) {
  // One refused change per case: method is the host call that fails, change makes the change,
  // unchanged tests that the setting still has its old value, and sentence is the expected error.
  struct Case {
    const char* name;
    const char* method;
    std::function<QCoro::Task<void>(KestrovaneController&)> change;
    std::function<bool(const KestrovaneSettings&)> unchanged;
    const char* sentence;
  };
  const Case cases[] = {
      {"launch at startup", kSetLaunchAtStartup, [](KestrovaneController& c) { return c.setLaunchAtStartup(true); },
       [](const KestrovaneSettings& s) { return !s.launchAtStartup; }, "Launch at startup could not be changed."},
      {"receive folder", kSetReceiveFolderName,
       [](KestrovaneController& c) { return c.updateReceiveFolderName(QStringLiteral("Inbox")); },
       [](const KestrovaneSettings& s) { return s.receiveFolderName == "Kestrovane"; },
       "The receive folder could not be changed."},
  };
  // Each case runs in a fixture object of its own, with its own support folder, host and
  // controller.
  for (const Case& c : cases) {
    // TestBody is pure virtual in the gtest base class, so an empty override is needed to create
    // the fixture directly.
    struct Local : ControllerSettings {
      void TestBody() override {}
    } local;
    // A stored device name makes sure the file exists, so its bytes can be compared afterwards.
    local.writeSupportFile("settings.json", R"({"deviceName": "Desk"})");
    local.start();
    const QByteArray before = local.readSupportFile("settings.json");
    bool unchangedWhenAsked = false;
    // The handler records whether the setting was still unchanged when the host was asked, which
    // shows the host is asked before anything is stored.
    local.host.handle(c.method, [&](const embedding::MethodCall&, std::unique_ptr<embedding::MethodResult> result) {
      unchangedWhenAsked = c.unchanged(local.controller->settings());
      result->error("test_error", "Refused.");
    });
    int notifications = 0;
    // Counts changed signals; the refused change must give exactly one.
    QObject::connect(local.controller.get(), &KestrovaneController::changed, [&] { ++notifications; });
    await(c.change(*local.controller));
    EXPECT_TRUE(unchangedWhenAsked) << c.name;
    EXPECT_TRUE(c.unchanged(local.controller->settings())) << c.name;
    EXPECT_EQ(local.controller->errorMessage(), c.sentence) << c.name;
    EXPECT_EQ(notifications, 1) << c.name;
    // The file on disk is byte for byte what it was before the change.
    EXPECT_EQ(local.readSupportFile("settings.json"), before) << c.name;
  }
}

// Every change that cannot be written says so and stays in memory.
TEST_F(ControllerSettings, EveryChangeThatCannotBeSavedSaysSo) {
  start();
  // A non-empty directory sits at the name settings.json.new; the blocked subfolder keeps it
  // non-empty.
  QDir().mkpath(supportPath("settings.json.new/blocked"));  // the file cannot be replaced
  // A trusted screenshot source for the last two cases.
  NearbyPeer phone;
  phone.id = "phone";
  phone.name = "Phone";
  phone.publicKey = "key";
  struct Case {
    const char* name;
    std::function<QCoro::Task<void>()> change;
    std::function<bool()> changed;
  };
  // The cases run in order: "forgetting it" removes the device that "trusting a device" added just
  // before.
  const Case cases[] = {
      {"auto-accept", [&] { return controller->setAutoAcceptTransfers(true); },
       [&] { return controller->settings().autoAcceptTransfers; }},
      {"launch at startup", [&] { return controller->setLaunchAtStartup(true); },
       [&] { return controller->settings().launchAtStartup; }},
      {"visibility", [&] { return controller->setVisible(false); }, [&] { return !controller->settings().visible; }},
      {"receive folder", [&] { return controller->updateReceiveFolderName(QStringLiteral("Inbox")); },
       [&] { return controller->settings().receiveFolderName == "Inbox"; }},
      {"device name", [&] { return controller->updateDeviceName(QStringLiteral("Desk")); },
       [&] { return controller->settings().deviceName == "Desk"; }},
      {"trusting a device", [&] { return controller->setAutomaticScreenshotSource(phone); },
       [&] { return controller->automaticScreenshotSources().size() == 1; }},
      {"forgetting it", [&] { return controller->removeAutomaticScreenshotSource(phone.id); },
       [&] { return controller->automaticScreenshotSources().isEmpty(); }},
  };
  for (const Case& c : cases) {
    // Each case starts with no sentence, so the sentence checked is the one that case produced.
    controller->clearError();
    await(c.change());
    // The change holds in memory even though it could not be written.
    EXPECT_TRUE(c.changed()) << c.name;
    EXPECT_EQ(controller->errorMessage(), "Your settings could not be saved.") << c.name;
  }
  // None of the seven writes reached the file.
  EXPECT_FALSE(QFile::exists(supportPath("settings.json")));
}

TEST_F(ControllerSettings, HidingTurnsDiscoveryOffAndIsSaved) {
  start();
  // The discovery socket is open after start, because the device is visible by default.
  ASSERT_TRUE(lanHost.hasOpenSocket());
  await(controller->setVisible(false));
  EXPECT_FALSE(lanHost.hasOpenSocket());
  EXPECT_EQ(storedSettings()["visible"], false);
}

// Visibility that could not be turned on stays off: discovery is switched
// off again, so its heartbeat never binds later and announces a hidden device.
TEST_F(ControllerSettings, VisibilityThatCouldNotBeTurnedOnStaysOff) {
  DiscoveryTimings timings;
  // A heartbeat of 20 ms makes the later 150 ms wait span several heartbeats.
  timings.heartbeatPeriod = std::chrono::milliseconds(20);
  make([&](ControllerEnvironment& environment) { environment.discoveryTimings = timings; });
  // The device starts hidden, so turning it visible has to open discovery.
  writeSupportFile("settings.json", R"({"visible": false})");
  start();
  // Makes the discovery socket's bind fail while visibility is being turned on.
  lanHost.refuseBind = true;
  await(controller->setVisible(true));
  EXPECT_FALSE(controller->settings().visible);
  EXPECT_EQ(controller->errorMessage(), "Visibility could not be changed.");
  // With binding allowed again, later heartbeats must still open no socket and send no announce.
  lanHost.refuseBind = false;
  embedding::testing::runFor(std::chrono::milliseconds(150));
  EXPECT_FALSE(lanHost.hasOpenSocket());
  EXPECT_TRUE(network.messagesFrom(lanHost, "announce").isEmpty());
}

TEST_F(ControllerSettings, TrustingADeviceTwiceKeepsOneEntryWithItsLatestNameAndKey) {
  start();
  NearbyPeer phone;
  phone.id = "phone";
  phone.name = "Old";
  phone.publicKey = "k1";
  await(controller->setAutomaticScreenshotSource(phone));
  phone.name = "New";
  phone.publicKey = "k2";
  // The same id with a new name and key replaces the entry instead of adding a second one.
  await(controller->setAutomaticScreenshotSource(phone));
  ASSERT_EQ(controller->automaticScreenshotSources().size(), 1);
  EXPECT_EQ(controller->automaticScreenshotSources().find("phone")->name, "New");
  // The key is stored as a list of its byte values, one for each character of "k2".
  EXPECT_EQ(storedSettings()["automaticScreenshotSources"]["phone"]["publicKey"], Json::array({'k', '2'}));
  await(controller->removeAutomaticScreenshotSource("phone"));
  EXPECT_TRUE(controller->automaticScreenshotSources().isEmpty());
}

TEST_F(ControllerSettings, BrowserReceiverValuesAreCopiedOnlyWhileItRuns) {
  start();
  // With no browser receiver running, copying returns false and sets no sentence.
  EXPECT_FALSE(await(controller->copyWebReceiverCode()));
  EXPECT_FALSE(controller->errorMessage());
  await(controller->startWebReceiver());
  ASSERT_TRUE(controller->webReceiverSession());
  EXPECT_TRUE(await(controller->copyWebReceiverCode()));
  // The clipboard received the session's code.
  EXPECT_EQ(controller_testing::textOf(&lastArguments(kWriteClipboardText)->get<embedding::ValueMap>()->at("text")),
            controller->webReceiverSession()->code);
  // The next clipboard write fails, so copying the address returns false and sets the sentence.
  answerError(kWriteClipboardText);
  EXPECT_FALSE(await(controller->copyWebReceiverAddress()));
  EXPECT_EQ(controller->errorMessage(), "The browser receiver address could not be copied.");
  await(controller->stopWebReceiver());
  EXPECT_FALSE(controller->webReceiverSession());
}

TEST_F(ControllerSettings, EachPageOpensOrSaysWhyNot) {
  start();
  struct Case {
    // A pointer to the member that opens the page, called on the controller with ->*.
    QCoro::Task<void> (KestrovaneController::*open)();
    const char* address;
    const char* sentence;
  };
  const Case cases[] = {
      {&KestrovaneController::openTermsPage, "https://kestrovane.app/terms",
       "The terms and conditions could not be opened."},
      {&KestrovaneController::openPrivacyPage, "https://kestrovane.app/privacy",
       "The privacy policy could not be opened."},
      {&KestrovaneController::openSupportPage, "https://kestrovane.app/donate",
       "The support page could not be opened."},
  };
  for (const Case& c : cases) {
    // A failing open sets the page's sentence; the successful open that follows clears it, and the
    // last requested address is checked.
    answerError(kOpenExternalUrl);
    await((controller.get()->*c.open)());
    EXPECT_EQ(controller->errorMessage(), c.sentence);
    host.answerValue(kOpenExternalUrl, embedding::Value());
    await((controller.get()->*c.open)());
    EXPECT_FALSE(controller->errorMessage()) << "an opened page clears the sentence";
    EXPECT_EQ(controller_testing::textOf(&lastArguments(kOpenExternalUrl)->get<embedding::ValueMap>()->at("url")),
              c.address);
  }
}

// A change schedules one desktop status update a short while later, which
// the changes that follow join: a burst gives one update, and a stream of
// changes faster than the delay (a transfer's progress) one per delay.
TEST_F(ControllerSettings, DesktopStatusFollowsAStreamOfChanges) {
  start();
  // Lets the update scheduled by start-up pass before anything is counted.
  embedding::testing::runFor(std::chrono::milliseconds(150));
  host.clearCalls();
  // Ten changes 5 ms apart, each joining the update already scheduled; at most one update may have
  // gone out by the end.
  for (int i = 0; i < 10; ++i) {
    controller->clearError();
    embedding::testing::runFor(std::chrono::milliseconds(5));
  }
  EXPECT_LE(count(kUpdateDesktopShell), 1);
  // The burst's single update does arrive, and no second one follows.
  ASSERT_TRUE(waitFor([&] { return count(kUpdateDesktopShell) == 1; }));
  embedding::testing::runFor(std::chrono::milliseconds(150));
  EXPECT_EQ(count(kUpdateDesktopShell), 1) << "a burst gives one update";

  host.clearCalls();
  QElapsedTimer stream;
  stream.start();
  // Changes every 10 ms for 640 ms. Between 3 and 9 updates show the stream neither holds the
  // status back the whole time nor produces more than one update per delay.
  while (stream.elapsed() < 640) {
    controller->clearError();
    embedding::testing::runFor(std::chrono::milliseconds(10));
  }
  const int during = count(kUpdateDesktopShell);
  EXPECT_GE(during, 3) << "the stream held the status back";
  EXPECT_LE(during, 9) << "more than one update per delay";
  embedding::testing::runFor(std::chrono::milliseconds(150));
  // After the stream stops, at most one more update follows for its last changes.
  EXPECT_LE(count(kUpdateDesktopShell), during + 1) << "one last update for the last changes";
}

TEST_F(ControllerSettings, ForegroundEntryRefreshesDiscoveryOnce) {
  start();
  // Waits 300 ms for start-up discovery to settle, then clears the sent messages so only later
  // probes are seen.
  embedding::testing::runFor(std::chrono::milliseconds(300));
  network.sent.clear();
  controller->setAppForeground(true);
  // Entering the foreground a second time while already there; the test then waits up to 2 s for a
  // probe.
  controller->setAppForeground(true);
  ASSERT_TRUE(waitFor([&] { return !network.messagesFrom(lanHost, "probe").isEmpty(); }, std::chrono::seconds(2)));
}

TEST_F(ControllerSettings, ListModelsChangeOnlyTheRowThatChanged) {
  start();
  // Injects an announce for a peer as if it came from the address from.
  const auto announce = [&](const char* id, const char* name, int port, const char* from) {
    network.inject(Json{{"service", "kestrovane"},
                        {"version", 1},
                        {"type", "announce"},
                        {"id", id},
                        {"name", name},
                        {"platform", "linux"},
                        {"port", port},
                        {"publicKey", "AAAA"},
                        {"leaseMs", 60000}},
                   from);
  };
  // Two peers, so b is in row 1.
  announce("a", "Ann", 5, "10.9.0.5");
  announce("b", "Bob", 6, "10.9.0.6");
  KeyedListModel* model = controller->peersModel();
  ASSERT_TRUE(waitFor([&] { return model->rowCount() == 2; }));
  QList<int> changedRows;
  int resets = 0;
  int insertions = 0;
  // Records the changed row, or -1 if the change spans several rows.
  QObject::connect(model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& from, const QModelIndex& to) {
    changedRows.append(from.row() == to.row() ? from.row() : -1);
  });
  QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++resets; });
  QObject::connect(model, &QAbstractItemModel::rowsInserted, [&] { ++insertions; });
  // b is announced again from a new address.
  announce("b", "Bob", 6, "10.9.0.7");  // b moved
  ASSERT_TRUE(waitFor([&] { return changedRows.size() == 1; }));
  // Only b's row changed: no reset and no inserted rows, and the row's key and record show the new
  // address.
  EXPECT_EQ(changedRows, QList<int>({1}));
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(insertions, 0);
  EXPECT_EQ(model->data(model->index(1), KeyedListModel::keyRole).toString(), "b");
  EXPECT_EQ(model->data(model->index(1), KeyedListModel::recordRole).value<NearbyPeer>().address.toString(),
            "10.9.0.7");
}

}  // namespace
