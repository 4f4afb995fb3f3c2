/*
 * Tests the platform handler's method dispatch as the application sees it. Each test sends a
 * request over a method channel paired with a fake engine and runs the event loop until the answer
 * arrives. Fake services stand in for the clipboard, launcher, file revealer and keep-awake, so
 * replies can be steered and calls recorded. The handler is built in a std::optional so a test can
 * destroy it and check that requests go unanswered and keep-awake is withdrawn. Some tests point
 * XDG_DATA_HOME or XDG_CONFIG_HOME at a temporary folder so that files land there.
 */
#include "channel/platform_handler.h"

#include <optional>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QWidget>

#include "base/main_window.h"
#include "base/share_handoff.h"
#include "embedding/method_channel.h"
#include "embedding/photo_processing_channel.h"
#include "embedding/platform_channel.h"
#include "embedding/testing/wait.h"
#include "os/autostart.h"
#include "tests/support/fake_engine.h"
#include "tests/support/fake_services.h"
#include "tests/support/scoped_env.h"

namespace {

using embedding::ByteList;
using embedding::MethodCall;
using embedding::MethodResponse;
using embedding::MethodResult;
using embedding::Value;
using embedding::ValueList;
using embedding::ValueMap;
using embedding::testing::runUntil;
using test_support::ScopedEnv;

// Declaration order matters here. engine, fakes and window are constructed before handler and
// destroyed after it, so the handler never outlives the fakes it was given.
class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() { handler.emplace(engine, &window, fakes.bundle()); }

  // A request as the application sends it, answered through the messenger.
  MethodResponse Call(const std::string& method, Value arguments = Value()) {
    // Stays empty until the reply callback runs.
    std::optional<MethodResponse> response;
    app.invokeMethod(method, std::move(arguments),
                     [&](const MethodResponse& r) { response = r; });
    EXPECT_TRUE(runUntil([&] { return response.has_value(); })) << method;
    // A request that is never answered gets a made-up "test" error, so the caller's checks fail
    // instead of reading an empty optional.
    return response.value_or(MethodResponse::error("test", "no answer"));
  }

  // Prints the error code on failure, because a failed reply has no value worth comparing.
  static void ExpectSuccess(const MethodResponse& response, const Value& value) {
    EXPECT_TRUE(response.isSuccess()) << response.errorCode;
    EXPECT_EQ(response.value, value);
  }
  // The code and message must match exactly, and no details may be attached.
  static void ExpectError(const MethodResponse& response, const char* code, const char* message) {
    ASSERT_TRUE(response.isError());
    EXPECT_EQ(response.errorCode, code);
    EXPECT_EQ(response.errorMessage, message);
    EXPECT_TRUE(response.errorDetails.isNull());
  }

  test_support::FakeEngine engine;
  test_support::FakeServices fakes;
  QWidget window;
  // The constructor emplaces the handler once the fakes exist, and a test can reset it to tear the
  // handler down partway through.
  std::optional<PlatformHandler> handler;
  // The application's end of the platform channel on the fake engine's pair; requests sent here
  // reach the handler.
  embedding::MethodChannel app{engine.pair.app(), platform_channel::kName};
};

// Names match case- and space-sensitively. The empty name and names the handler does not serve are
// answered not-implemented rather than with an error.
TEST_F(DispatcherTest, NamesMatchExactlyOrAnswerNotImplemented) {
  for (const char* name : {"DeviceName", "devicename", "deviceName ", " deviceName", "appVersion2",
                           "stageCapturedPhoto", ""}) {
    EXPECT_TRUE(Call(name).isNotImplemented()) << name;
  }
  EXPECT_TRUE(Call("deviceName").isSuccess());
}

// Nor does it serve the camera's photo processing: a black-and-white capture
// ends in the camera page's failure.
TEST_F(DispatcherTest, ServesNoPhotoProcessingChannel) {
  // A second channel on the same messenger, under the photo-processing name. Nothing answers it,
  // so the call comes back not-implemented.
  embedding::MethodChannel photoProcessing(engine.pair.app(), photo_processing_channel::kName);
  std::optional<MethodResponse> response;
  photoProcessing.invokeMethod(photo_processing_channel::kApplyPhotoMode,
                               ValueMap{{"path", "/c/photo.jpg"}, {"mode", "black_and_white"}},
                               [&](const MethodResponse& r) { response = r; });
  ASSERT_TRUE(runUntil([&] { return response.has_value(); }));
  EXPECT_TRUE(response->isNotImplemented());
}

TEST_F(DispatcherTest, AnswersTheFixedValues) {
  // The version map and the notification answer are constants. The three no-op methods answer null
  // whatever arguments they get.
  ExpectSuccess(Call("appVersion"), ValueMap{{"buildNumber", "8"}, {"version", "1.1.4"}});
  ExpectSuccess(Call("requestNotificationPermission"), true);
  for (const char* noOp : {"restorePickedFiles", "releasePickedFiles", "enableMulticast"}) {
    ExpectSuccess(Call(noOp, ValueMap{{"paths", ValueList{"/a"}}}), Value());
  }
  const QString host = QSysInfo::machineHostName();
  // The device name is the machine's host name, or the fallback constant when that is empty, so
  // the expected value follows the machine the test runs on.
  ExpectSuccess(Call("deviceName"), host.isEmpty() ? std::string(kFallbackDeviceName) : host.toStdString());
}

TEST_F(DispatcherTest, CreatesTheSupportFolderForTheOwnerOnly) {
  QTemporaryDir data;
  ScopedEnv home("XDG_DATA_HOME", QFile::encodeName(data.path()));
  // The support folder is the data home plus one fixed folder name. It is created on the first
  // request, and a later request for the existing folder gives the same path.
  const std::string expected = (data.path() + "/Kestrovane").toStdString();
  ExpectSuccess(Call("appSupportPath"), expected);
  struct stat status {};
  ASSERT_EQ(::stat(expected.c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  // Masking with 0777 drops the file-type bits, so only the permission bits are compared.
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  ExpectSuccess(Call("appSupportPath"), expected);  // existing folder: same answer
}

// Launch at startup is an autostart entry under XDG_CONFIG_HOME. Enabling writes an entry whose
// Exec line holds this executable's path, disabling removes it, and the query reports false once
// it is gone.
TEST_F(DispatcherTest, SwitchesLaunchAtStartup) {
  QTemporaryDir config;
  ScopedEnv home("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
  const QString entry = os::AutostartEntryPath(config.path());

  ExpectSuccess(Call("launchAtStartupEnabled"), false);
  // Disabling when no entry exists still succeeds.
  ExpectSuccess(Call("setLaunchAtStartup", ValueMap{{"enabled", false}}), Value());
  ExpectSuccess(Call("setLaunchAtStartup", ValueMap{{"enabled", true}}), Value());
  ExpectSuccess(Call("launchAtStartupEnabled"), true);
  QFile file(entry);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The Exec line must be followed by a newline, so a longer line that only starts the same way
  // would not match.
  EXPECT_TRUE(file.readAll().contains("Exec=" + os::AutostartExecValue(ExecutablePath()).toUtf8() + "\n"));

  // Without "enabled" (here: arguments that are no map) the entry is removed.
  ExpectSuccess(Call("setLaunchAtStartup", Value("enabled")), Value());
  EXPECT_FALSE(QFile::exists(entry));
  ExpectSuccess(Call("launchAtStartupEnabled"), false);

  // A file where the autostart folder belongs: the entry cannot be written,
  // whoever runs the test (permissions would not stop root).
  ASSERT_TRUE(QDir(config.path() + "/autostart").removeRecursively());
  QFile blocker(config.path() + "/autostart");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // The entry cannot be written, so the request answers startup_error and the query still reports
  // disabled.
  ExpectError(Call("setLaunchAtStartup", ValueMap{{"enabled", true}}), "startup_error",
              "Launch at startup could not be changed.");
  ExpectSuccess(Call("launchAtStartupEnabled"), false);
}

// The UTF-8 text reaches the clipboard as a QString. Each failure result of the clipboard maps to
// its own clipboard_error message.
TEST_F(DispatcherTest, WritesClipboardTextOrNamesTheFailure) {
  ExpectSuccess(Call("writeClipboardText", ValueMap{{"text", "caf\xC3\xA9"}}), Value());
  ASSERT_EQ(fakes.clipboard->written.size(), 1u);
  EXPECT_EQ(fakes.clipboard->written[0], QStringLiteral("caf\u00E9"));

  using R = os::Clipboard::Result;
  const std::pair<R, const char*> failures[] = {
      {R::openFailed, "The clipboard could not be opened."},
      {R::allocationFailed, "Clipboard memory could not be allocated."},
      {R::copyFailed, "Clipboard text could not be copied."},
  };
  for (const auto& [result, message] : failures) {
    // The fake keeps its result for later calls, so each iteration sets the result it needs.
    fakes.clipboard->result = result;
    ExpectError(Call("writeClipboardText", ValueMap{{"text", "x"}}), "clipboard_error", message);
  }
}

TEST_F(DispatcherTest, OpensOnlyWebLinks) {
  struct Case {
    Value arguments;
    bool opened;
  };
  const Case cases[] = {
      {ValueMap{{"url", "https://example.org/a?b=1"}}, true},
      {ValueMap{{"url", "http://"}}, true},
      {ValueMap{{"url", "HTTPS://example.org"}}, false},
      {ValueMap{{"url", "Http://example.org"}}, false},
      {ValueMap{{"url", "file:///etc/passwd"}}, false},
      {ValueMap{{"url", " https://example.org"}}, false},
      {ValueMap{{"url", std::int32_t{1}}}, false},
      {ValueMap{}, false},
  };
  for (const Case& c : cases) {
    // Cleared for each case so that the launcher's record belongs to this case alone.
    fakes.launcher->opened.clear();
    const MethodResponse response = Call("openExternalUrl", c.arguments);
    if (c.opened) {
      ExpectSuccess(response, Value());
      EXPECT_EQ(fakes.launcher->opened.size(), 1u);
    } else {
      ExpectError(response, "open_url_error", "The web link could not be opened.");
      EXPECT_TRUE(fakes.launcher->opened.empty());
    }
  }
  fakes.launcher->opened.clear();
  // A launcher that reports failure is still called once, and its failure answers the same error.
  fakes.launcher->result = false;
  ExpectError(Call("openExternalUrl", ValueMap{{"url", "https://example.org"}}), "open_url_error",
              "The web link could not be opened.");
  ASSERT_EQ(fakes.launcher->opened.size(), 1u);
  EXPECT_EQ(fakes.launcher->opened[0], QUrl("https://example.org"));
}

// receivedFileExists is true for a folder as well as a file, and false for an empty or missing
// location. openReceivedFile checks that the file exists before it hands a file URL to the
// launcher.
TEST_F(DispatcherTest, AnswersForReceivedFiles) {
  QTemporaryDir folder;
  const std::string file = (folder.path() + "/a b.txt").toStdString();
  // The file must exist on disk; the temporary QFile closes it at the end of the statement.
  QFile(QString::fromStdString(file)).open(QIODevice::WriteOnly);

  ExpectSuccess(Call("receivedFileExists", ValueMap{{"location", folder.path().toStdString()}}), true);
  ExpectSuccess(Call("receivedFileExists", ValueMap{{"location", file}}), true);
  ExpectSuccess(Call("receivedFileExists", ValueMap{{"location", file + ".gone"}}), false);
  ExpectSuccess(Call("receivedFileExists", ValueMap{{"location", ""}}), false);
  ExpectSuccess(Call("receivedFileExists"), false);

  ExpectSuccess(Call("openReceivedFile", ValueMap{{"location", file}}), Value());
  ASSERT_EQ(fakes.launcher->opened.size(), 1u);
  EXPECT_EQ(fakes.launcher->opened[0], QUrl::fromLocalFile(QString::fromStdString(file)));
  ExpectError(Call("openReceivedFile"), "open_file_error", "The received file could not be opened.");
  ExpectError(Call("openReceivedFile", ValueMap{{"location", file + ".gone"}}), "open_file_error",
              "The received file could not be opened.");
  EXPECT_EQ(fakes.launcher->opened.size(), 1u) << "a missing file is not handed to the desktop";
  // From here the launcher fails, so even an existing file answers open_file_error.
  fakes.launcher->result = false;
  ExpectError(Call("openReceivedFile", ValueMap{{"location", file}}), "open_file_error",
              "The received file could not be opened.");

  ExpectSuccess(Call("revealReceivedFile", ValueMap{{"location", file}}), Value());
  ASSERT_EQ(fakes.revealer->revealed.size(), 1u);
  EXPECT_EQ(fakes.revealer->revealed[0].toStdString(), file);
  // A revealer that reports failure answers reveal_file_error.
  fakes.revealer->result = false;
  ExpectError(Call("revealReceivedFile", ValueMap{{"location", file}}), "reveal_file_error",
              "The file could not be shown in Explorer.");
}

// An open is answered once the desktop says whether a program took the file,
// which can take seconds; every running transfer encrypts through the same
// channel meanwhile.
TEST_F(DispatcherTest, AnOpenStillUnderWayHoldsNoLaterCall) {
  QTemporaryDir folder;
  const QString file = folder.path() + "/a.txt";
  QFile(file).open(QIODevice::WriteOnly);
  // The held launcher keeps the open unanswered, yet the later deviceName request is answered
  // first, so a pending open does not block dispatch.
  fakes.launcher->held = true;
  std::optional<MethodResponse> opened;
  app.invokeMethod("openReceivedFile", ValueMap{{"location", file.toStdString()}},
                   [&](const MethodResponse& r) { opened = r; });
  EXPECT_TRUE(Call("deviceName").isSuccess());
  EXPECT_FALSE(opened.has_value());

  // Releasing the launcher lets the pending open finish with success.
  fakes.launcher->held = false;
  ASSERT_TRUE(embedding::testing::runUntil([&] { return opened.has_value(); }));
  ExpectSuccess(*opened, Value());
}

// Keep-awake is required only when both enabled and transferInProgress are the boolean true; the
// title is optional. An integer 1 or null arguments do not require it.
TEST_F(DispatcherTest, KeepsAwakeOnlyForARunningBackgroundTransfer) {
  struct Case {
    Value arguments;
    bool required;
  };
  const Case cases[] = {
      {ValueMap{{"enabled", true}, {"transferInProgress", true}, {"title", "t"}}, true},
      {ValueMap{{"enabled", true}, {"transferInProgress", false}}, false},
      {ValueMap{{"enabled", true}, {"transferInProgress", true}}, true},
      {ValueMap{{"enabled", false}, {"transferInProgress", true}}, false},
      {ValueMap{{"enabled", true}, {"transferInProgress", std::int32_t{1}}}, false},
      {Value(), false},
  };
  for (const Case& c : cases) {
    // The rows run in sequence, so each row that expects false also shows that an earlier
    // requirement was withdrawn.
    ExpectSuccess(Call("setBackgroundMode", c.arguments), Value());
    EXPECT_EQ(fakes.keepAwake->required, c.required);
  }
}

TEST_F(DispatcherTest, SendsDiscoveryRecoveryAsAnEvent) {
  std::vector<MethodCall> received;
  app.setMethodCallHandler([&](const MethodCall& call, std::unique_ptr<MethodResult>) {
    received.push_back(call);
  });
  // The recovery request reaches the application as a method call with null arguments, not as a
  // reply.
  handler->RequestDiscoveryRecovery();
  ASSERT_TRUE(runUntil([&] { return !received.empty(); }));
  EXPECT_EQ(received[0].method, "discoveryRecoveryRequested");
  EXPECT_TRUE(received[0].arguments.isNull());
}

// A hand-off is taken only if its payload is accepted. A refused one returns false, sets result 0
// and leaves the window hidden. A payload built from content is taken: the window is shown, result
// is 1, and a discovery recovery event follows.
TEST_F(DispatcherTest, TakesAValidHandOffAndShowsTheWindow) {
  std::vector<std::string> events;
  app.setMethodCallHandler([&](const MethodCall& call, std::unique_ptr<MethodResult>) {
    events.push_back(call.method);
  });
  SharedContent content;
  content.files = {QStringLiteral("/a")};

  ShareHandOffEvent refused(ShareHandOffRecord{kShareHandOffTag, QByteArray("\x01\0\0\0\0\0\0\0", 8)});
  EXPECT_FALSE(handler->HandlePlatformMessage(&refused));
  EXPECT_EQ(refused.result, 0);
  EXPECT_FALSE(window.isVisible());

  ShareHandOffEvent accepted(ShareHandOffRecord{kShareHandOffTag, BuildShareHandOffPayload(content)});
  EXPECT_TRUE(handler->HandlePlatformMessage(&accepted));
  EXPECT_EQ(accepted.result, 1);
  EXPECT_TRUE(window.isVisible());
  ASSERT_TRUE(runUntil([&] { return !events.empty(); }));
  EXPECT_EQ(events[0], "discoveryRecoveryRequested");
}

// Destroying the handler withdraws keep-awake and stops it answering, so the same request now
// comes back not-implemented.
TEST_F(DispatcherTest, StopsAnsweringAndWithdrawsKeepAwakeWhenTornDown) {
  ExpectSuccess(Call("setBackgroundMode", ValueMap{{"enabled", true}, {"transferInProgress", true}}), Value());
  ASSERT_TRUE(fakes.keepAwake->required);
  handler.reset();
  EXPECT_FALSE(fakes.keepAwake->required);
  EXPECT_TRUE(Call("deviceName").isNotImplemented()) << "no longer answered by the host state";
}

}  // namespace
