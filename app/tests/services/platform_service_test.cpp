/*
 * Exercises PlatformService, which sends app requests as method calls over an embedding messenger
 * and turns host events into Qt signals. Each test puts a FakePlatformHost on the host end of the
 * same MessengerPair. The fake records every request, serves canned answers or error responses,
 * and can push events back. The tests check the method name and argument map of each request and
 * how null, well-formed and malformed answers are read. They also check how host errors and
 * unserved methods become typed exceptions, how desktop shell items are worded, and the local-only
 * clipboard and file-size calls. Coroutine results are collected with test_support::await.
 */
#include "services/platform_service.h"

#include <functional>

#include <sys/stat.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "embedding/messenger.h"
#include "embedding/testing/wait.h"
#include "shared/errors.h"
#include "tests/support/fake_platform_host.h"
#include "tests/support/await.h"

namespace {

using embedding::ByteList;
using embedding::MethodResponse;
using embedding::Value;
using embedding::ValueList;
using embedding::ValueMap;
using test_support::await;

// Builds the Value through std::string, so the expected value holds a string. It then compares
// equal to the strings the service sends.
Value text(const char* s) { return Value(std::string(s)); }

// Minimal entry map of the kind the host sends for picked, dropped or shared entries. Tests add
// kind, text or relativePath keys on top. The size is stored as a 64-bit integer.
ValueMap entryMap(const char* path, const char* name, std::int64_t size) {
  return ValueMap{{"path", text(path)}, {"name", text(name)}, {"size", Value(size)}};
}

// A ShareFile with only a path and a fixed name. The release and restore requests are expected to
// carry paths alone, so the name never shows up in their arguments.
ShareFile entry(const char* path) {
  ShareFile file;
  file.path = QString::fromUtf8(path);
  file.name = QStringLiteral("n");
  return file;
}

// Fixes id "t1" and peer "Desk". The desktop item tests expect these back as the item id and
// inside titles such as "Sending to Desk".
TransferRecord record(TransferDirection direction, TransferState state, qint64 done, qint64 total,
                      QStringList files) {
  TransferRecord r;
  r.id = QStringLiteral("t1");
  r.peerName = QStringLiteral("Desk");
  r.direction = direction;
  r.state = state;
  r.transferredBytes = done;
  r.totalBytes = total;
  r.files = std::move(files);
  return r;
}

// Members are constructed in declaration order, so pair exists before host and service each take
// one of its ends. Destruction runs in reverse, so service goes first.
class PlatformServiceTest : public testing::Test {
 protected:
  embedding::MessengerPair pair;
  test_support::FakePlatformHost host{pair.host()};
  PlatformService service{pair.app()};

  // The one request the host saw.
  embedding::MethodCall onlyCall() {
    // EXPECT rather than ASSERT lets the caller keep checking after a wrong count. The empty check
    // avoids calling back() on an empty list, and with several calls the last one is returned.
    EXPECT_EQ(host.calls().size(), 1u);
    return host.calls().empty() ? embedding::MethodCall{} : host.calls().back();
  }
};

TEST_F(PlatformServiceTest, EveryRequestSendsItsMethodAndArguments) {
  // Holds an empty path and a duplicate "A". releasePickedFiles is expected to send all four paths
  // as given. restorePickedFiles is expected to send only "A" then "B", with the empty path and
  // the repeat left out.
  const QList<ShareFile> picked = {entry("A"), entry(""), entry("B"), entry("A")};
  // Expected desktop item for `active` below. 50 of 100 bytes gives progress 0.5 and the label "50
  // B of 100 B · 50%". Direction sent with peer "Desk" gives the title.
  const ValueMap activeItem{{"id", text("t1")},
                            {"item", text("a.txt")},
                            {"progress", Value(0.5)},
                            {"progressLabel", text("50 B of 100 B \u00b7 50%")},
                            {"stateKey", text("transferring")},
                            {"title", text("Sending to Desk")}};
  const TransferRecord active =
      record(TransferDirection::sent, TransferState::transferring, 50, 100, {"a.txt"});
  // Each case has a trace name, a lambda that starts the request, the method the host should
  // receive, and the exact argument Value. An empty Value marks a request sent without arguments.
  const struct {
    const char* name;
    std::function<QCoro::Task<void>()> run;
    const char* method;
    Value arguments;
  } cases[] = {
      {"createIdentity", [&]() -> QCoro::Task<void> { co_await service.createIdentity(); },
       "cryptoCreateIdentity", Value()},
      {"deriveSharedKey",
       [&]() -> QCoro::Task<void> { co_await service.deriveSharedKey(QByteArray("\x04\x05", 2)); },
       "cryptoDeriveSharedKey", ValueMap{{"publicKey", ByteList{4, 5}}}},
      {"encrypt", [&]() -> QCoro::Task<void> { co_await service.encrypt("k", "d"); }, "cryptoEncrypt",
       ValueMap{{"key", ByteList{'k'}}, {"data", ByteList{'d'}}}},
      {"decrypt", [&]() -> QCoro::Task<void> { co_await service.decrypt("k", "d"); }, "cryptoDecrypt",
       ValueMap{{"key", ByteList{'k'}}, {"data", ByteList{'d'}}}},
      {"appSupportPath", [&]() -> QCoro::Task<void> { co_await service.appSupportPath(); },
       "appSupportPath", Value()},
      {"deviceName", [&]() -> QCoro::Task<void> { co_await service.deviceName(); }, "deviceName", Value()},
      {"appVersion", [&]() -> QCoro::Task<void> { co_await service.appVersion(); }, "appVersion", Value()},
      {"launchAtStartupEnabled", [&]() -> QCoro::Task<void> { co_await service.launchAtStartupEnabled(); },
       "launchAtStartupEnabled", Value()},
      {"setLaunchAtStartup", [&]() -> QCoro::Task<void> { co_await service.setLaunchAtStartup(true); },
       "setLaunchAtStartup", ValueMap{{"enabled", Value(true)}}},
      {"setReceiveFolderName",
       [&]() -> QCoro::Task<void> { co_await service.setReceiveFolderName(QStringLiteral("Inbox")); },
       "setReceiveFolderName", ValueMap{{"name", text("Inbox")}}},
      {"prepareReceiveLocation", [&]() -> QCoro::Task<void> { co_await service.prepareReceiveLocation(); },
       "prepareReceiveLocation", Value()},
      {"temporaryReceivePath",
       [&]() -> QCoro::Task<void> { co_await service.temporaryReceivePath(QStringLiteral("a.txt")); },
       "temporaryReceivePath", ValueMap{{"name", text("a.txt")}}},
      {"publishReceivedFile",
       [&]() -> QCoro::Task<void> {
         co_await service.publishReceivedFile(QStringLiteral("/tmp/x"), QStringLiteral("a.txt"));
       },
       "publishReceivedFile", ValueMap{{"path", text("/tmp/x")}, {"name", text("a.txt")}}},
      {"publishReceivedEntry",
       [&]() -> QCoro::Task<void> {
         // Goes out under the same "publishReceivedFile" method as a plain publish. It differs
         // only by the extra relativePath key.
         co_await service.publishReceivedEntry(QStringLiteral("/tmp/x"), QStringLiteral("a.txt"),
                                               QStringLiteral("d/a.txt"));
       },
       "publishReceivedFile",
       ValueMap{{"path", text("/tmp/x")}, {"name", text("a.txt")}, {"relativePath", text("d/a.txt")}}},
      {"publishReceivedDirectory",
       [&]() -> QCoro::Task<void> { co_await service.publishReceivedDirectory(QStringLiteral("d/e")); },
       "publishReceivedDirectory", ValueMap{{"relativePath", text("d/e")}}},
      {"writeClipboardText",
       [&]() -> QCoro::Task<void> { co_await service.writeClipboardText(QStringLiteral("hi")); },
       "writeClipboardText", ValueMap{{"text", text("hi")}}},
      {"locateReceivedFiles",
       [&]() -> QCoro::Task<void> { co_await service.locateReceivedFiles({"a", "b"}); },
       "locateReceivedFiles", ValueMap{{"names", ValueList{text("a"), text("b")}}}},
      {"receivedFileExists",
       [&]() -> QCoro::Task<void> { co_await service.receivedFileExists(QStringLiteral("/d/a")); },
       "receivedFileExists", ValueMap{{"location", text("/d/a")}}},
      {"filePreview",
       [&]() -> QCoro::Task<void> { co_await service.filePreview(QStringLiteral("/d/a")); },
       "receivedFilePreview", ValueMap{{"location", text("/d/a")}, {"maximumDimension", Value(1200)}}},
      {"filePreview 160",
       [&]() -> QCoro::Task<void> { co_await service.filePreview(QStringLiteral("/d/a"), 160); },
       "receivedFilePreview", ValueMap{{"location", text("/d/a")}, {"maximumDimension", Value(160)}}},
      {"revealReceivedFile",
       [&]() -> QCoro::Task<void> { co_await service.revealReceivedFile(QStringLiteral("/d/a")); },
       "revealReceivedFile", ValueMap{{"location", text("/d/a")}}},
      {"openReceivedFile",
       [&]() -> QCoro::Task<void> { co_await service.openReceivedFile(QStringLiteral("/d/a")); },
       "openReceivedFile", ValueMap{{"location", text("/d/a")}}},
      {"openReceiveFolder", [&]() -> QCoro::Task<void> { co_await service.openReceiveFolder(); },
       "openReceiveFolder", Value()},
      {"pickFiles", [&]() -> QCoro::Task<void> { co_await service.pickFiles(); }, "pickFiles", Value()},
      {"pickFolder", [&]() -> QCoro::Task<void> { co_await service.pickFolder(); }, "pickFolder", Value()},
      {"releasePickedFiles", [&]() -> QCoro::Task<void> { co_await service.releasePickedFiles(picked); },
       "releasePickedFiles", ValueMap{{"paths", ValueList{text("A"), text(""), text("B"), text("A")}}}},
      {"restorePickedFiles", [&]() -> QCoro::Task<void> { co_await service.restorePickedFiles(picked); },
       "restorePickedFiles", ValueMap{{"paths", ValueList{text("A"), text("B")}}}},
      {"stageCapturedPhoto",
       [&]() -> QCoro::Task<void> {
         co_await service.stageCapturedPhoto(QStringLiteral("/c/p.jpg"), QStringLiteral("Photo.jpg"));
       },
       "stageCapturedPhoto", ValueMap{{"path", text("/c/p.jpg")}, {"name", text("Photo.jpg")}}},
      {"enableMulticast", [&]() -> QCoro::Task<void> { co_await service.enableMulticast(); },
       "enableMulticast", Value()},
      {"showNotification",
       [&]() -> QCoro::Task<void> {
         co_await service.showNotification(QStringLiteral("n1"), QStringLiteral("T"), QStringLiteral("B"));
       },
       "showNotification", ValueMap{{"id", text("n1")}, {"title", text("T")}, {"body", text("B")}}},
      {"clearNotification",
       [&]() -> QCoro::Task<void> { co_await service.clearNotification(QStringLiteral("n1")); },
       "clearNotification", ValueMap{{"id", text("n1")}}},
      {"requestNotificationPermission",
       [&]() -> QCoro::Task<void> { co_await service.requestNotificationPermission(); },
       "requestNotificationPermission", Value()},
      {"setBackgroundMode",
       [&]() -> QCoro::Task<void> {
         // The total of 5000000000 does not fit in 32 bits, so it is expected as an explicit
         // 64-bit Value. The small transferred count is expected as a plain Value(5).
         co_await service.setBackgroundMode(true, QStringLiteral("T"), QStringLiteral("B"), false, 5,
                                            5000000000LL);
       },
       "setBackgroundMode",
       ValueMap{{"enabled", Value(true)},
                {"title", text("T")},
                {"body", text("B")},
                {"transferInProgress", Value(false)},
                {"transferredBytes", Value(5)},
                {"totalBytes", Value(std::int64_t{5000000000LL})}}},
      {"updateDesktopShell without active",
       [&]() -> QCoro::Task<void> { co_await service.updateDesktopShell(false, std::nullopt, {}); },
       "updateDesktopShell",
       ValueMap{{"visible", Value(false)}, {"activeTransfer", Value()}, {"recentTransfers", ValueList{}}}},
      {"updateDesktopShell with active",
       [&]() -> QCoro::Task<void> { co_await service.updateDesktopShell(true, active, {}); },
       "updateDesktopShell",
       ValueMap{{"visible", Value(true)}, {"activeTransfer", activeItem}, {"recentTransfers", ValueList{}}}},
      {"openExternalUrl",
       [&]() -> QCoro::Task<void> {
         // QUrl percent-encodes the space, so the host gets "c%20d" rather than a raw space.
         co_await service.openExternalUrl(QUrl(QStringLiteral("https://example.com/a?b=c d")));
       },
       "openExternalUrl", ValueMap{{"url", text("https://example.com/a?b=c%20d")}}},
  };
  // The fake is cleared before each case, so onlyCall sees only the request this case made.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.clearCalls();
    try {
      // Runs the request to completion; with no answer set, most requests end in an AppError
      // caught below.
      await(c.run());
    } catch (const AppError&) {
      // Only what was sent matters here; the host fake serves nothing.
    }
    // Comparing whole Values checks both the keys and the stored type of each argument, not just
    // their text.
    const embedding::MethodCall call = onlyCall();
    EXPECT_EQ(call.method, c.method);
    EXPECT_EQ(call.arguments, c.arguments);
  }
}

// With every answer null, some methods fall back to a default and others must fail. Which group
// each method is in is pinned here.
TEST_F(PlatformServiceTest, NullAnswersFollowTheDefaults) {
  for (const char* method : {"deviceName", "appVersion", "launchAtStartupEnabled", "prepareReceiveLocation",
                             "receivedFileExists", "requestNotificationPermission", "locateReceivedFiles",
                             "pickFiles", "pickFolder", "receivedFilePreview", "stageCapturedPhoto",
                             "cryptoCreateIdentity", "cryptoDeriveSharedKey", "cryptoEncrypt",
                             "cryptoDecrypt", "appSupportPath", "temporaryReceivePath",
                             "publishReceivedFile", "publishReceivedDirectory"}) {
    // An empty Value is the null answer. Each listed method gets one, so no request below stays
    // unanswered.
    host.answerValue(method, Value());
  }
  // A null device name falls back to the local host name reported by QSysInfo.
  EXPECT_EQ(await(service.deviceName()), QSysInfo::machineHostName());
  EXPECT_EQ(await(service.appVersion()), AppVersion{});
  EXPECT_FALSE(await(service.launchAtStartupEnabled()));
  // Null booleans read as false for receive location, file existence, notification permission and
  // launch at startup.
  EXPECT_FALSE(await(service.prepareReceiveLocation()));
  EXPECT_FALSE(await(service.receivedFileExists(QStringLiteral("/x"))));
  EXPECT_FALSE(await(service.requestNotificationPermission()));
  EXPECT_TRUE(await(service.locateReceivedFiles({"a"})).isEmpty());
  EXPECT_TRUE(await(service.pickFiles()).isEmpty());
  EXPECT_TRUE(await(service.pickFolder()).isEmpty());
  // A null preview reads as std::nullopt, not as an empty byte array.
  EXPECT_EQ(await(service.filePreview(QStringLiteral("/x"))), std::nullopt);
  // A null staging answer is reported as a FileSystemError with a fixed message and an empty path,
  // not as a FormatError.
  try {
    await(service.stageCapturedPhoto(QStringLiteral("/c"), QStringLiteral("p")));
    ADD_FAILURE() << "no error";
  } catch (const FileSystemError& error) {
    EXPECT_EQ(error.message(), QStringLiteral("The captured photo could not be staged."));
    EXPECT_EQ(error.path(), QString());
  }

  // Where a value is required, none is a failure.
  const std::function<QCoro::Task<void>()> required[] = {
      [&]() -> QCoro::Task<void> { co_await service.createIdentity(); },
      [&]() -> QCoro::Task<void> { co_await service.deriveSharedKey("k"); },
      [&]() -> QCoro::Task<void> { co_await service.encrypt("k", "d"); },
      [&]() -> QCoro::Task<void> { co_await service.decrypt("k", "d"); },
      [&]() -> QCoro::Task<void> { co_await service.appSupportPath(); },
      [&]() -> QCoro::Task<void> { co_await service.temporaryReceivePath(QStringLiteral("a")); },
      [&]() -> QCoro::Task<void> { co_await service.publishReceivedFile(QStringLiteral("p"), QStringLiteral("a")); },
      [&]() -> QCoro::Task<void> {
        co_await service.publishReceivedEntry(QStringLiteral("p"), QStringLiteral("a"), QStringLiteral("a"));
      },
      [&]() -> QCoro::Task<void> { co_await service.publishReceivedDirectory(QStringLiteral("d")); },
  };
  // The index is streamed into the failure so a broken case can be found in the list above.
  for (std::size_t i = 0; i < std::size(required); ++i) {
    EXPECT_THROW(await(required[i]()), FormatError) << "operation " << i;
  }
}

// Byte lists become QByteArray, strings become QString, booleans stay booleans, and map answers
// are read by key.
TEST_F(PlatformServiceTest, AnswersAreReadByKindAndKey) {
  host.answerValue("cryptoCreateIdentity", ByteList{4, 1, 2});
  EXPECT_EQ(await(service.createIdentity()), QByteArray("\x04\x01\x02", 3));
  host.answerValue("deviceName", text("Work PC"));
  EXPECT_EQ(await(service.deviceName()), QStringLiteral("Work PC"));
  // With no buildNumber key the first AppVersion field is an empty QString. The second field
  // carries "1.1.4", as the next comparison confirms.
  host.answerValue("appVersion", ValueMap{{"version", text("1.1.4")}});
  EXPECT_EQ(await(service.appVersion()), (AppVersion{QString(), QStringLiteral("1.1.4")}));
  host.answerValue("appVersion", ValueMap{{"buildNumber", text("8")}, {"version", text("1.1.4")}});
  EXPECT_EQ(await(service.appVersion()), (AppVersion{QStringLiteral("8"), QStringLiteral("1.1.4")}));
  host.answerValue("receivedFilePreview", ByteList{0x89, 'P'});
  EXPECT_EQ(await(service.filePreview(QStringLiteral("/x"))), QByteArray("\x89P", 2));
  host.answerValue("launchAtStartupEnabled", Value(true));
  EXPECT_TRUE(await(service.launchAtStartupEnabled()));

  // The answer comes back in the host's order, b then a. The size of 1 << 40 checks that 64-bit
  // sizes arrive untruncated. An entry without kind or relativePath becomes a file with no
  // relative path.
  host.answerValue("locateReceivedFiles",
                   ValueList{ValueMap{{"location", text("/d/b")}, {"name", text("b")}, {"size", Value(2)}},
                             ValueMap{{"location", text("/d/a")}, {"name", text("a")},
                                      {"size", Value(std::int64_t{1} << 40)}}});
  const QList<ReceivedFile> located = await(service.locateReceivedFiles({"b", "a"}));
  ASSERT_EQ(located.size(), 2);
  EXPECT_EQ(located[0].name, QStringLiteral("b"));
  EXPECT_EQ(located[1].location, QStringLiteral("/d/a"));
  EXPECT_EQ(located[1].size, qint64(1) << 40);
  EXPECT_EQ(located[1].kind, ShareEntryKind::file);
  EXPECT_EQ(located[1].relativePath, std::nullopt);
}

// Each answer has the wrong shape for its method and must raise FormatError. The wrong shapes are:
// a string for bytes, an integer for a boolean, a string or a numeric version where a map of
// strings is read, a map instead of a list, a null list element, a string size, a missing location
// key, and a string preview.
TEST_F(PlatformServiceTest, AnswersOfTheWrongFormFail) {
  const struct {
    const char* method;
    Value answer;
    std::function<QCoro::Task<void>()> run;
  } cases[] = {
      {"cryptoCreateIdentity", text("key"), [&]() -> QCoro::Task<void> { co_await service.createIdentity(); }},
      {"launchAtStartupEnabled", Value(1), [&]() -> QCoro::Task<void> { co_await service.launchAtStartupEnabled(); }},
      {"appVersion", text("1.1.4"), [&]() -> QCoro::Task<void> { co_await service.appVersion(); }},
      {"appVersion", ValueMap{{"version", Value(5)}}, [&]() -> QCoro::Task<void> { co_await service.appVersion(); }},
      {"deviceName", Value(true), [&]() -> QCoro::Task<void> { co_await service.deviceName(); }},
      {"pickFiles", ValueMap{}, [&]() -> QCoro::Task<void> { co_await service.pickFiles(); }},
      {"pickFiles", ValueList{Value()}, [&]() -> QCoro::Task<void> { co_await service.pickFiles(); }},
      {"pickFiles", ValueList{ValueMap{{"path", text("/a")}, {"name", text("a")}, {"size", text("5")}}},
       [&]() -> QCoro::Task<void> { co_await service.pickFiles(); }},
      {"locateReceivedFiles", ValueList{Value()},
       [&]() -> QCoro::Task<void> { co_await service.locateReceivedFiles({}); }},
      {"locateReceivedFiles", ValueList{ValueMap{{"name", text("a")}, {"size", Value(1)}}},
       [&]() -> QCoro::Task<void> { co_await service.locateReceivedFiles({}); }},
      {"receivedFilePreview", text("png"),
       [&]() -> QCoro::Task<void> { co_await service.filePreview(QStringLiteral("/x")); }},
  };
  for (const auto& c : cases) {
    // answerValue replaces any earlier answer for the method. Repeated methods such as pickFiles
    // each see only their own case.
    host.answerValue(c.method, c.answer);
    EXPECT_THROW(await(c.run()), FormatError) << c.method;
  }
}

TEST_F(PlatformServiceTest, HostErrorsAndMissingMethodsFail) {
  // A host error response becomes a PlatformError that keeps the host's code and message
  // unchanged.
  host.answer("openReceiveFolder",
              MethodResponse::error("open_folder_error", "The receive folder could not be opened."));
  try {
    await(service.openReceiveFolder());
    ADD_FAILURE() << "no error";
  } catch (const PlatformError& error) {
    EXPECT_EQ(error.code(), QStringLiteral("open_folder_error"));
    EXPECT_EQ(error.message(), QStringLiteral("The receive folder could not be opened."));
  }
  // The fake, like the host, does not serve "stageCapturedPhoto".
  try {
    // A method the host does not serve becomes a NotImplementedError that names the method.
    await(service.stageCapturedPhoto(QStringLiteral("/c"), QStringLiteral("p")));
    ADD_FAILURE() << "no error";
  } catch (const NotImplementedError& error) {
    EXPECT_EQ(error.method(), QStringLiteral("stageCapturedPhoto"));
  }
}

// An absent or null kind means file, "text" marks a text entry carrying a text field, and
// "directory" a directory. A null relativePath reads as std::nullopt, and a 32-bit size is
// accepted as well as a 64-bit one.
TEST_F(PlatformServiceTest, EntryMapsBecomeShareFiles) {
  // Text entries have an empty path. Their content travels in the text key.
  ValueMap text_entry = entryMap("", "Clipboard text", 5);
  text_entry["kind"] = text("text");
  text_entry["text"] = text("hello");
  ValueMap nested = entryMap("/s/d/b.txt", "b.txt", 3);
  nested["relativePath"] = text("d/b.txt");
  nested["kind"] = Value();
  ValueMap directory = entryMap("/s/d", "d", 0);
  directory["kind"] = text("directory");
  directory["relativePath"] = Value();
  ValueMap small = entryMap("/s/a", "a", 0);
  small["size"] = Value(std::int32_t{7});
  host.answerValue("pickFiles", ValueList{nested, text_entry, directory, small});

  const QList<ShareFile> files = await(service.pickFiles());
  ASSERT_EQ(files.size(), 4);
  EXPECT_EQ(files[0].kind, ShareEntryKind::file);
  EXPECT_EQ(files[0].relativePath, QStringLiteral("d/b.txt"));
  EXPECT_EQ(files[0].size, 3);
  EXPECT_TRUE(files[1].isText());
  EXPECT_EQ(files[1].text, QStringLiteral("hello"));
  EXPECT_EQ(files[2].kind, ShareEntryKind::directory);
  EXPECT_EQ(files[2].relativePath, std::nullopt);
  EXPECT_EQ(files[3].size, 7);

  // Kind strings are matched exactly, so "folder", a capitalised "File" and an empty string are
  // all rejected. One bad entry fails the whole answer.
  for (const char* kind : {"folder", "File", ""}) {
    ValueMap bad = entryMap("/a", "a", 1);
    bad["kind"] = text(kind);
    host.answerValue("pickFolder", ValueList{bad});
    EXPECT_THROW(await(service.pickFolder()), FormatError) << kind;
  }
}

TEST_F(PlatformServiceTest, HostEventsArriveAsSignals) {
  QList<QList<ShareFile>> dropped;
  QList<bool> drags;
  int recoveries = 0;
  QList<ShareFile> screenshots;
  // Each handler only records what it receives, so the counts below show exactly how many signals
  // fired.
  QObject::connect(&service, &PlatformService::droppedFiles, [&](const QList<ShareFile>& f) { dropped.append(f); });
  QObject::connect(&service, &PlatformService::dragActive, [&](bool a) { drags.append(a); });
  QObject::connect(&service, &PlatformService::discoveryRecoveryRequests, [&] { ++recoveries; });
  QObject::connect(&service, &PlatformService::automaticScreenshotFiles,
                   [&](const ShareFile& f) { screenshots.append(f); });
  EXPECT_FALSE(service.isListening());
  // The second call must not register handlers again. With two listens, two recovery events still
  // give recoveries == 2, not 4.
  service.listenForEvents();
  service.listenForEvents();
  EXPECT_TRUE(service.isListening());

  ValueMap badKind = entryMap("/a", "a", 1);
  badKind["kind"] = text("folder");
  // Both filesDropped and sharedEntries feed droppedFiles. Payloads that cannot be read are
  // skipped without emitting a signal and without any error reaching the test.
  host.sendEvent("filesDropped", Value());                                  // nothing
  host.sendEvent("filesDropped", ValueList{});                              // one empty list
  host.sendEvent("sharedEntries", ValueList{entryMap("/s/x", "x", 9)});     // one entry
  host.sendEvent("filesDropped", ValueList{entryMap("/a", "a", 1), badKind});  // dropped whole
  host.sendEvent("filesDropped", text("oops"));                             // dropped
  host.sendEvent("dragActiveChanged", Value());                             // false
  host.sendEvent("dragActiveChanged", Value(true));
  host.sendEvent("dragActiveChanged", text("yes"));                         // dropped
  // Recovery requests ignore their payload, so a string still counts as one request.
  host.sendEvent("discoveryRecoveryRequested", text("ignored"));
  host.sendEvent("automaticScreenshotDetected", Value(entryMap("/p/s.png", "s.png", 10)));
  host.sendEvent("automaticScreenshotDetected", ValueList{});               // nothing
  host.sendEvent("FilesDropped", ValueList{});                              // unknown: nothing
  host.sendEvent("discoveryRecoveryRequested");                             // the last one

  // The last event sent is the second recovery request. Because the test relies on events arriving
  // in the order sent, reaching two means every earlier event has been handled.
  ASSERT_TRUE(embedding::testing::runUntil([&] { return recoveries == 2; }));
  ASSERT_EQ(dropped.size(), 2);
  EXPECT_TRUE(dropped[0].isEmpty());
  ASSERT_EQ(dropped[1].size(), 1);
  EXPECT_EQ(dropped[1][0].path, QStringLiteral("/s/x"));
  // The null state reads as false and "yes" is skipped, leaving exactly two drag signals.
  EXPECT_EQ(drags, (QList<bool>{false, true}));
  ASSERT_EQ(screenshots.size(), 1);
  EXPECT_EQ(screenshots[0].name, QStringLiteral("s.png"));

  // After dispose nothing more is republished, but requests still go out.
  service.dispose();
  // dispose ends listening, so isListening flips back to false.
  EXPECT_FALSE(service.isListening());
  host.sendEvent("discoveryRecoveryRequested");
  // Gives a late event time to arrive. An unchanged count of 2 then shows the handler no longer
  // fires.
  embedding::testing::runFor(std::chrono::milliseconds(50));
  EXPECT_EQ(recoveries, 2);
  host.answerValue("enableMulticast", Value());
  // Requests do not depend on listening, so this one still completes after dispose.
  await(service.enableMulticast());
}

// The same record is sent as the active item and twice in the recent list. Fields are then checked
// on both the active item and a recent item.
TEST_F(PlatformServiceTest, DesktopItemsDescribeEachRecord) {
  host.answerValue("updateDesktopShell", Value());
  // Clears earlier calls, sends one update and returns its argument map. The dereference assumes
  // the arguments are a ValueMap.
  const auto send = [&](const TransferRecord& active, QList<TransferRecord> recent) {
    host.clearCalls();
    await(service.updateDesktopShell(true, active, std::move(recent)));
    return *onlyCall().arguments.get<ValueMap>();
  };
  const auto field = [](const Value& item, const char* key) { return item.get<ValueMap>()->at(key); };

  // Title comes from direction and peer. Item is the first file name, "+ N more" for the rest, or
  // a placeholder when there are no files. Progress is transferred over total. The active label
  // reads "done of total · percent" and the recent label "total · state".
  const struct {
    TransferRecord record;
    const char* title;
    const char* item;
    const char* stateKey;
    double progress;
    const char* activeLabel;
    const char* recentLabel;
  } cases[] = {
      {record(TransferDirection::sent, TransferState::waiting, 0, 0, {}), "Sending to Desk",
       "Transfer details unavailable", "waiting", 0.0, "0 B of 0 B \u00b7 0%", "0 B \u00b7 Waiting"},
      {record(TransferDirection::received, TransferState::transferring, 997, 1000, {"a.txt"}),
       "Receiving from Desk", "a.txt", "transferring", 0.997, "997 B of 1000 B \u00b7 99%",
       "1000 B \u00b7 Transferring"},
      // 0.29 * 100 is 28.999... in floating point; the label counts bytes.
      {record(TransferDirection::sent, TransferState::transferring, 29, 100, {"a"}), "Sending to Desk", "a",
       "transferring", 0.29, "29 B of 100 B \u00b7 29%", "100 B \u00b7 Transferring"},
      {record(TransferDirection::sent, TransferState::complete, 2048, 2048, {"a", "b", "c"}),
       "Sending to Desk", "a + 2 more", "complete", 1.0, "2.0 KB of 2.0 KB \u00b7 100%",
       "2.0 KB \u00b7 Complete"},
      // Complete shows 100 even when the counts disagree.
      {record(TransferDirection::sent, TransferState::complete, 10, 2048, {"a", "b"}), "Sending to Desk",
       "a + 1 more", "complete", 10.0 / 2048, "10 B of 2.0 KB \u00b7 100%", "2.0 KB \u00b7 Complete"},
      {record(TransferDirection::received, TransferState::failed, 5000, 1000, {"x"}), "Receiving from Desk",
       "x", "failed", 1.0, "4.9 KB of 1000 B \u00b7 99%", "1000 B \u00b7 Failed"},
      {record(TransferDirection::received, TransferState::cancelled, 0, 1048576, {"x"}),
       "Receiving from Desk", "x", "cancelled", 0.0, "0 B of 1.0 MB \u00b7 0%", "1.0 MB \u00b7 Cancelled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.activeLabel);
    // Index 1 of the two recent copies is checked. The recent side keeps the same fields as the
    // active side except for the shorter label.
    const ValueMap arguments = send(c.record, {c.record, c.record});
    for (const bool active : {true, false}) {
      const Value& item = active ? arguments.at("activeTransfer") : arguments.at("recentTransfers").get<ValueList>()->at(1);
      EXPECT_EQ(field(item, "id"), text("t1"));
      EXPECT_EQ(field(item, "title"), text(c.title));
      EXPECT_EQ(field(item, "item"), text(c.item));
      EXPECT_EQ(field(item, "stateKey"), text(c.stateKey));
      // Progress is a computed ratio, so it is compared with EXPECT_DOUBLE_EQ rather than exact
      // equality.
      EXPECT_DOUBLE_EQ(*field(item, "progress").get<double>(), c.progress);
      EXPECT_EQ(field(item, "progressLabel"), text(active ? c.activeLabel : c.recentLabel));
    }
  }
}

TEST_F(PlatformServiceTest, RequestsInFlightOutliveTheService) {
  host.answerValue("appSupportPath", text("/home/u/.local/share/Kestrovane"));
  // A second service on the same app end, so it can be destroyed while the fixture's service stays
  // alive.
  auto listening = std::make_unique<PlatformService>(pair.app());
  listening->listenForEvents();
  QCoro::Task<QString> pending = listening->appSupportPath();
  listening.reset();  // the host has not even seen the request yet
  // The answer still reaches the awaiting task even though the service that started the request
  // has been destroyed.
  EXPECT_EQ(await(std::move(pending)), QStringLiteral("/home/u/.local/share/Kestrovane"));
  host.sendEvent("discoveryRecoveryRequested");  // no handler left to call
  // No assertion follows. The test passes when delivering an event after the listening service is
  // gone completes.
  embedding::testing::runFor(std::chrono::milliseconds(20));
}

TEST_F(PlatformServiceTest, OnlyWebLinksAreSentToTheHost) {
  // Only http and https links are accepted. mailto, file, ftp, javascript, a scheme-less address
  // and an empty URL all fail with an ArgumentError naming "url".
  for (const char* address : {"mailto:someone@example.com", "file:///etc/passwd", "ftp://example.com/",
                              "javascript:alert(1)", "example.com", ""}) {
    try {
      await(service.openExternalUrl(QUrl(QString::fromLatin1(address))));
      ADD_FAILURE() << "no error for " << address;
    } catch (const ArgumentError& error) {
      EXPECT_EQ(error.name(), QStringLiteral("url"));
      EXPECT_EQ(error.message(), QStringLiteral("Only web links can be opened."));
    }
  }
  // Gives any posted request time to reach the fake. An empty call list then shows that no
  // rejected link was sent.
  embedding::testing::runFor(std::chrono::milliseconds(20));
  EXPECT_TRUE(host.calls().empty());

  host.answerValue("openExternalUrl", Value());
  // Plain http passes the check, and its URL is sent unchanged.
  await(service.openExternalUrl(QUrl(QStringLiteral("http://example.com/"))));
  EXPECT_EQ(onlyCall().arguments, Value(ValueMap{{"url", text("http://example.com/")}}));
}

TEST_F(PlatformServiceTest, ClipboardAndLocalFileSizes) {
  QGuiApplication::clipboard()->setText(QStringLiteral("copied"));
  EXPECT_EQ(service.readClipboardText(), QStringLiteral("copied"));
  // A cleared clipboard reads as std::nullopt rather than as an empty string.
  QGuiApplication::clipboard()->clear();
  EXPECT_EQ(service.readClipboardText(), std::nullopt);

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("five"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("12345");
  file.close();
  // The size is read locally from the file system, so no host answer is set up for it.
  EXPECT_EQ(service.selectedFileSize(path), 5);
  // A pipe fails at once instead of waiting for a writer.
  const QString pipe = dir.filePath(QStringLiteral("pipe"));
  // Creates a FIFO readable and writable by the owner only. Opening it for reading could block
  // until a writer appears.
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  // A missing path, a directory and the pipe must each raise FileSystemError. Only the regular
  // file above yields a size.
  for (const QString& unmeasurable : {dir.filePath(QStringLiteral("missing")), dir.path(), pipe}) {
    EXPECT_THROW(service.selectedFileSize(unmeasurable), FileSystemError) << unmeasurable.toStdString();
  }
}

}  // namespace
