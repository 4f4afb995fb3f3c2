// The settings operations, the desktop status debounce and the keyed lists.
#include <QFile>
#include <nlohmann/json.hpp>

#include "embedding/platform_channel.h"
#include "embedding/testing/wait.h"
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
  Json storedSettings() { return Json::parse(readSupportFile("settings.json").toStdString()); }
};

TEST_F(ControllerSettings, NamesAreValidatedBeforeAnythingChanges) {
  start();
  host.clearCalls();
  try {
    await(controller->updateReceiveFolderName(QStringLiteral("a/b")));
    FAIL() << "no argument error";
  } catch (const ArgumentError& error) {
    EXPECT_EQ(error.message(), "Use a single folder name without /, \\ or :.");
  }
  EXPECT_EQ(count(kSetReceiveFolderName), 0);
  EXPECT_THROW(await(controller->updateDeviceName(QStringLiteral(" \n "))), ArgumentError);

  await(controller->updateDeviceName(QStringLiteral("  My \t  Desk ")));
  EXPECT_EQ(controller->settings().deviceName, "My Desk");
  EXPECT_EQ(storedSettings()["deviceName"], "My Desk");
  QFile::remove(supportPath("settings.json"));
  await(controller->updateDeviceName(QStringLiteral("My Desk")));
  EXPECT_FALSE(QFile::exists(supportPath("settings.json")));  // nothing written without a change

  answerError(kSetReceiveFolderName);
  await(controller->updateReceiveFolderName(QStringLiteral(" Inbox ")));
  EXPECT_EQ(controller->errorMessage(), "The receive folder could not be changed.");
  EXPECT_EQ(controller->settings().receiveFolderName, "Kestrovane");
  host.answerValue(kSetReceiveFolderName, embedding::Value());
  await(controller->updateReceiveFolderName(QStringLiteral(" Inbox ")));
  EXPECT_EQ(controller->settings().receiveFolderName, "Inbox");
}

TEST_F(ControllerSettings, LaunchAtStartupKeepsItsValueWhenTheHostRefuses) {
  start();
  answerError(kSetLaunchAtStartup);
  await(controller->setLaunchAtStartup(true));
  EXPECT_FALSE(controller->settings().launchAtStartup);
  EXPECT_EQ(controller->errorMessage(), "Launch at startup could not be changed.");
  host.answerValue(kSetLaunchAtStartup, embedding::Value());
  await(controller->setLaunchAtStartup(true));
  EXPECT_TRUE(controller->settings().launchAtStartup);
  EXPECT_EQ(storedSettings()["launchAtStartup"], true);
}

TEST_F(ControllerSettings, HidingTurnsDiscoveryOffAndIsSaved) {
  start();
  ASSERT_TRUE(lanHost.hasOpenSocket());
  await(controller->setVisible(false));
  EXPECT_FALSE(lanHost.hasOpenSocket());
  EXPECT_EQ(storedSettings()["visible"], false);
}

// Visibility that could not be turned on stays off: discovery is switched
// off again, so its heartbeat never binds later and announces a hidden device.
TEST_F(ControllerSettings, VisibilityThatCouldNotBeTurnedOnStaysOff) {
  DiscoveryTimings timings;
  timings.heartbeatPeriod = std::chrono::milliseconds(20);
  make([&](ControllerEnvironment& environment) { environment.discoveryTimings = timings; });
  writeSupportFile("settings.json", R"({"visible": false})");
  start();
  lanHost.refuseBind = true;
  await(controller->setVisible(true));
  EXPECT_FALSE(controller->settings().visible);
  EXPECT_EQ(controller->errorMessage(), "Visibility could not be changed.");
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
  await(controller->setAutomaticScreenshotSource(phone));
  ASSERT_EQ(controller->automaticScreenshotSources().size(), 1);
  EXPECT_EQ(controller->automaticScreenshotSources().find("phone")->name, "New");
  EXPECT_EQ(storedSettings()["automaticScreenshotSources"]["phone"]["publicKey"], Json::array({'k', '2'}));
  await(controller->removeAutomaticScreenshotSource("phone"));
  EXPECT_TRUE(controller->automaticScreenshotSources().isEmpty());
}

TEST_F(ControllerSettings, BrowserReceiverCopiesAndPages) {
  start();
  EXPECT_FALSE(await(controller->copyWebReceiverCode()));
  EXPECT_FALSE(controller->errorMessage());
  await(controller->startWebReceiver());
  ASSERT_TRUE(controller->webReceiverSession());
  EXPECT_TRUE(await(controller->copyWebReceiverCode()));
  EXPECT_EQ(controller_testing::textOf(&lastArguments(kWriteClipboardText)->get<embedding::ValueMap>()->at("text")),
            controller->webReceiverSession()->code);
  answerError(kWriteClipboardText);
  EXPECT_FALSE(await(controller->copyWebReceiverAddress()));
  EXPECT_EQ(controller->errorMessage(), "The browser receiver address could not be copied.");
  await(controller->stopWebReceiver());
  EXPECT_FALSE(controller->webReceiverSession());

  await(controller->openPrivacyPage());
  EXPECT_FALSE(controller->errorMessage());
  answerError(kOpenExternalUrl);
  await(controller->openTermsPage());
  EXPECT_EQ(controller->errorMessage(), "The terms and conditions could not be opened.");
}

// A burst of changes gives one desktop status update a short while after the last.
TEST_F(ControllerSettings, DesktopStatusIsDebounced) {
  start();
  embedding::testing::runFor(std::chrono::milliseconds(150));
  host.clearCalls();
  for (int i = 0; i < 10; ++i) {
    controller->clearError();
    embedding::testing::runFor(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(count(kUpdateDesktopShell), 0);
  ASSERT_TRUE(waitFor([&] { return count(kUpdateDesktopShell) == 1; }));
  embedding::testing::runFor(std::chrono::milliseconds(150));
  EXPECT_EQ(count(kUpdateDesktopShell), 1);
}

TEST_F(ControllerSettings, ForegroundEntryRefreshesDiscoveryOnce) {
  start();
  embedding::testing::runFor(std::chrono::milliseconds(300));
  network.sent.clear();
  controller->setAppForeground(true);
  controller->setAppForeground(true);
  ASSERT_TRUE(waitFor([&] { return !network.messagesFrom(lanHost, "probe").isEmpty(); }, std::chrono::seconds(2)));
}

TEST_F(ControllerSettings, ListModelsChangeOnlyTheRowThatChanged) {
  start();
  network.inject(Json{{"service", "kestrovane"},
                      {"version", 1},
                      {"type", "announce"},
                      {"id", "a"},
                      {"name", "Ann"},
                      {"platform", "linux"},
                      {"port", 5},
                      {"publicKey", "AAAA"},
                      {"leaseMs", 60000}},
                 "10.9.0.5");
  network.inject(Json{{"service", "kestrovane"},
                      {"version", 1},
                      {"type", "announce"},
                      {"id", "b"},
                      {"name", "Bob"},
                      {"platform", "linux"},
                      {"port", 6},
                      {"publicKey", "AAAA"},
                      {"leaseMs", 60000}},
                 "10.9.0.6");
  KeyedListModel* model = controller->peersModel();
  ASSERT_TRUE(waitFor([&] { return model->rowCount() == 2; }));
  QList<int> changedRows;
  int resets = 0;
  int insertions = 0;
  QObject::connect(model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& from, const QModelIndex& to) {
    changedRows.append(from.row() == to.row() ? from.row() : -1);
  });
  QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++resets; });
  QObject::connect(model, &QAbstractItemModel::rowsInserted, [&] { ++insertions; });
  network.inject(Json{{"service", "kestrovane"},
                      {"version", 1},
                      {"type", "announce"},
                      {"id", "b"},
                      {"name", "Bob"},
                      {"platform", "linux"},
                      {"port", 6},
                      {"publicKey", "AAAA"},
                      {"leaseMs", 60000}},
                 "10.9.0.7");  // b moved
  ASSERT_TRUE(waitFor([&] { return changedRows.size() == 1; }));
  EXPECT_EQ(changedRows, QList<int>({1}));
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(insertions, 0);
  EXPECT_EQ(model->data(model->index(1), KeyedListModel::keyRole).toString(), "b");
  EXPECT_EQ(model->data(model->index(1), KeyedListModel::recordRole).value<NearbyPeer>().address.toString(),
            "10.9.0.7");
}

}  // namespace
