// The receive-folder requests as the application sends them over the channel.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include "channel/platform_handler.h"
#include "embedding/method_channel.h"
#include "embedding/platform_channel.h"
#include "embedding/testing/wait.h"
#include "tests/support/fake_engine.h"
#include "tests/support/fake_services.h"
#include "tests/support/temporary_home.h"
#include "tests/support/test_pictures.h"

namespace {

using embedding::ByteList;
using embedding::MethodResponse;
using embedding::Value;
using embedding::ValueList;
using embedding::ValueMap;
using embedding::testing::runUntil;
using namespace test_support;

// Takes a literal's bytes including any embedded zero bytes and dropping only the final one;
// "a\0b.txt" has N = 8, which gives a 7-byte string, where std::string(text) would stop after "a".
template <std::size_t N>
std::string Bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

// QString::toStdString produces UTF-8, the form the channel carries.
std::string Utf8(const QString& text) { return text.toStdString(); }

class ReceiveRequestsTest : public ::testing::Test {
 protected:
  // The body runs after every member is built, so the handler is constructed once `home`,
  // `engine`, `fakes` and `window` exist.
  ReceiveRequestsTest() { handler.emplace(engine, &window, fakes.bundle()); }

  // Same request-and-wait helper as HandlerFixture::Call; on a timeout it returns the "test"/"no
  // answer" error.
  MethodResponse Call(const std::string& method, Value arguments = Value()) {
    std::optional<MethodResponse> response;
    app.invokeMethod(method, std::move(arguments), [&](const MethodResponse& r) { response = r; });
    EXPECT_TRUE(runUntil([&] { return response.has_value(); })) << method;
    return response.value_or(MethodResponse::error("test", "no answer"));
  }

  // Returns an empty string when the answer is not a string, after recording the failure.
  static std::string Text(const MethodResponse& response) {
    EXPECT_TRUE(response.isSuccess()) << response.errorCode;
    const std::string* text = response.value.get<std::string>();
    return text ? *text : std::string();
  }
  // ASSERT_TRUE here returns only from this helper, so the calling test keeps running after the
  // failure.
  static void ExpectError(const MethodResponse& response, const char* code, const char* message) {
    ASSERT_TRUE(response.isError());
    EXPECT_EQ(response.errorCode, code);
    EXPECT_EQ(response.errorMessage, message);
    EXPECT_TRUE(response.errorDetails.isNull());
  }
  static void ExpectPublishError(const MethodResponse& response) {
    ExpectError(response, "publish_error", "The received file could not be saved.");
  }

  // Writes the payload under the home's temp folder; the publish tests use these files as received
  // files.
  QString source(const QString& name, const QByteArray& bytes = "payload") {
    const QString path = home.path() + "/temp/" + name;
    EXPECT_TRUE(WriteTestFile(path, bytes));
    return path;
  }
  // The folder publishes use when no other name has been set: several tests publish here without
  // calling setReceiveFolderName.
  QString receiveFolder() const { return home.downloads() + "/Kestrovane"; }

  // Members are destroyed in reverse order, so the channel and the handler are gone before the
  // temporary home is removed.
  TemporaryHome home;
  FakeEngine engine;
  FakeServices fakes;
  QWidget window;
  std::optional<PlatformHandler> handler;
  embedding::MethodChannel app{engine.pair.app(), platform_channel::kName};
};

TEST_F(ReceiveRequestsTest, AcceptsOnlyFolderNamesThatAreAlreadySafe) {
  EXPECT_TRUE(Call("setReceiveFolderName", ValueMap{{"name", "Inbox"}}).isSuccess());
  EXPECT_EQ(handler->receiveFolderName, "Inbox");
  // Empty, separator, dot-dot, reserved and trailing-dot names, an invalid byte, a non-string
  // value, a missing key and a missing map are all refused.
  for (const Value& arguments :
       {Value(ValueMap{{"name", ""}}), Value(ValueMap{{"name", "a:b"}}), Value(ValueMap{{"name", "a/b"}}),
        Value(ValueMap{{"name", ".."}}), Value(ValueMap{{"name", "CON"}}), Value(ValueMap{{"name", "trailing."}}),
        Value(ValueMap{{"name", "\xFF"}}), Value(ValueMap{{"name", std::int32_t{5}}}), Value(ValueMap{}), Value()}) {
    ExpectError(Call("setReceiveFolderName", arguments), "folder_name_error", "The receive folder name is invalid.");
    // A refused name leaves the earlier accepted one in place.
    EXPECT_EQ(handler->receiveFolderName, "Inbox");
  }
  EXPECT_TRUE(Call("setReceiveFolderName", ValueMap{{"name", "Kestrovane"}}).isSuccess());
  EXPECT_EQ(handler->receiveFolderName, "Kestrovane");
}

TEST_F(ReceiveRequestsTest, PreparesAndOpensTheReceiveFolder) {
  ASSERT_TRUE(Call("setReceiveFolderName", ValueMap{{"name", "Inbox"}}).isSuccess());
  EXPECT_EQ(Call("prepareReceiveLocation").value, Value(true));
  EXPECT_TRUE(QFileInfo(home.downloads() + "/Inbox").isDir());
  // A second prepare succeeds on the folder that already exists.
  EXPECT_EQ(Call("prepareReceiveLocation").value, Value(true));
  EXPECT_EQ(Text(Call("receiveFolderPath")), Utf8(home.downloads() + "/Inbox"));

  EXPECT_TRUE(Call("openReceiveFolder").isSuccess());
  ASSERT_EQ(fakes.launcher->opened.size(), 1u);
  EXPECT_EQ(fakes.launcher->opened[0], QUrl::fromLocalFile(home.downloads() + "/Inbox"));
  // The fake launcher reports failure from here on, and the handler must turn that into an error.
  fakes.launcher->result = false;
  ExpectError(Call("openReceiveFolder"), "open_folder_error", "The receive folder could not be opened.");

  // A file where the folder belongs: it cannot be created.
  ASSERT_TRUE(WriteTestFile(home.downloads() + "/Blocked", "file"));
  ASSERT_TRUE(Call("setReceiveFolderName", ValueMap{{"name", "Blocked"}}).isSuccess());
  // A regular file where the folder should be makes prepare answer false rather than an error.
  EXPECT_EQ(Call("prepareReceiveLocation").value, Value(false));
  fakes.launcher->result = true;
  fakes.launcher->opened.clear();
  ExpectError(Call("openReceiveFolder"), "open_folder_error", "The receive folder could not be opened.");
  // When the folder cannot be made, open fails without reaching the launcher.
  EXPECT_TRUE(fakes.launcher->opened.empty());
}

TEST_F(ReceiveRequestsTest, GivesTemporaryPathsForSafeNames) {
  const QString base = home.cache() + "/Kestrovane/";
  const QString first = QString::fromStdString(Text(Call("temporaryReceivePath", ValueMap{{"name", "photo.jpg"}})));
  EXPECT_TRUE(first.startsWith(base)) << first.toStdString();
  // The 9 is the length of "photo.jpg" and the 1 is the hyphen before it; 36 characters come
  // before that.
  EXPECT_EQ(first.size(), base.size() + 36 + 1 + 9);
  EXPECT_TRUE(first.endsWith("-photo.jpg"));
  // Two requests for the same name get different paths.
  EXPECT_NE(Text(Call("temporaryReceivePath", ValueMap{{"name", "photo.jpg"}})), Utf8(first));
  // The directory part is dropped and "?" becomes "_", which leaves "x_".
  EXPECT_TRUE(QString::fromStdString(Text(Call("temporaryReceivePath", ValueMap{{"name", "../x?"}}))).endsWith("-x_"));
  // This byte name gets the same fallback as no name at all, checked on the next line.
  EXPECT_TRUE(QString::fromStdString(Text(Call("temporaryReceivePath", ValueMap{{"name", "\xC0\xAF"}})))
                  .endsWith("-Received file"));
  EXPECT_TRUE(QString::fromStdString(Text(Call("temporaryReceivePath"))).endsWith("-Received file"));
}

TEST_F(ReceiveRequestsTest, PublishesFilesUnderTheirSafeNames) {
  const std::string first = Text(Call("publishReceivedFile", ValueMap{{"path", Utf8(source("1", "one"))},
                                                                       {"name", "what?.txt"}}));
  // "?" in the name is replaced with "_".
  EXPECT_EQ(first, Utf8(receiveFolder() + "/what_.txt"));
  EXPECT_EQ(ReadTestFile(QString::fromStdString(first)), "one");
  // An empty relativePath counts as none; the clash with the earlier what_.txt adds " (1)" before
  // the extension.
  EXPECT_EQ(Text(Call("publishReceivedFile", ValueMap{{"path", Utf8(source("2"))}, {"name", "what?.txt"},
                                                      {"relativePath", ""}})),
            Utf8(receiveFolder() + "/what_ (1).txt"));
  // Folders come from the relative path, but the stored file keeps the separate `name`.
  EXPECT_EQ(Text(Call("publishReceivedFile", ValueMap{{"path", Utf8(source("3"))}, {"name", "b.txt"},
                                                      {"relativePath", "docs/sub/a.txt"}})),
            Utf8(receiveFolder() + "/docs/sub/b.txt"));

  // Without a relative path the name stands in for it, and must fit its limit.
  const QString long_ = source("4");
  // 1025 characters is over the limit that the name, standing in for the relative path, has to
  // fit.
  ExpectPublishError(Call("publishReceivedFile", ValueMap{{"path", Utf8(long_)}, {"name", std::string(1025, 'n')}}));
  ExpectPublishError(Call("publishReceivedFile", ValueMap{{"path", Utf8(long_)}, {"name", "a.txt"},
                                                          {"relativePath", "../a.txt"}}));
  // A source that does not exist cannot be published.
  ExpectPublishError(Call("publishReceivedFile", ValueMap{{"path", Utf8(home.path() + "/temp/none")}, {"name", "a.txt"}}));
  ExpectPublishError(Call("publishReceivedFile"));
  // Refused publishes leave their source file where it was.
  EXPECT_TRUE(QFileInfo::exists(long_));
}

TEST_F(ReceiveRequestsTest, PublishesAndMergesFolders) {
  const std::string path = Text(Call("publishReceivedDirectory", ValueMap{{"relativePath", "docs/sub"}}));
  EXPECT_EQ(path, Utf8(receiveFolder() + "/docs/sub"));
  // Publishing an existing folder again merges into it and returns the same path.
  EXPECT_EQ(Text(Call("publishReceivedDirectory", ValueMap{{"relativePath", "docs/sub"}})), path);
  // Empty paths, ".." parts, bytes that are not accepted and missing arguments are each refused.
  for (const Value& arguments : {Value(ValueMap{{"relativePath", ""}}), Value(ValueMap{{"relativePath", "a/../b"}}),
                                 Value(ValueMap{{"relativePath", "\xFF"}}), Value()}) {
    ExpectError(Call("publishReceivedDirectory", arguments), "publish_error", "The received folder could not be created.");
  }
}

TEST_F(ReceiveRequestsTest, LocatesTopLevelFilesByName) {
  ASSERT_TRUE(WriteTestFile(receiveFolder() + "/a.txt", "hello"));
  ASSERT_TRUE(QDir().mkpath(receiveFolder() + "/sub"));
  const MethodResponse found =
      Call("locateReceivedFiles", ValueMap{{"names", ValueList{"a.txt", std::int32_t{5}, "missing.txt", "sub"}}});
  EXPECT_EQ(found.value, Value(ValueList{ValueMap{
                             {"location", Utf8(receiveFolder() + "/a.txt")}, {"name", "a.txt"}, {"size", std::int64_t{5}}}}));
  // A missing or non-list "names" gives an empty list, not an error.
  EXPECT_EQ(Call("locateReceivedFiles").value, Value(ValueList{}));
  EXPECT_EQ(Call("locateReceivedFiles", ValueMap{{"names", "a.txt"}}).value, Value(ValueList{}));
}

TEST_F(ReceiveRequestsTest, PreviewsPicturesAndAnswersNullWithout) {
  // The 2:1 picture shows in each preview size below that the aspect ratio is kept.
  QImage picture(2400, 1200, QImage::Format_RGB32);
  picture.fill(Qt::red);
  const QString path = home.path() + "/wide.png";
  ASSERT_TRUE(picture.save(path, "PNG"));
  const auto previewSize = [&](Value arguments) {
    const MethodResponse response = Call("receivedFilePreview", std::move(arguments));
    const ByteList* png = response.value.get<ByteList>();
    QImage image;
    return png && image.loadFromData(png->data(), int(png->size()), "PNG") ? image.size() : QSize();
  };
  // Without a maximum, 2400 by 1200 comes out as 1200 by 600.
  EXPECT_EQ(previewSize(ValueMap{{"location", Utf8(path)}}), QSize(1200, 600));
  // A maximum of 10 still gives 48 by 24, so 48 is the smallest side used.
  EXPECT_EQ(previewSize(ValueMap{{"location", Utf8(path)}, {"maximumDimension", std::int32_t{10}}}), QSize(48, 24));
  // 2^32 + 160 gives 160 by 80, which matches the value's low 32 bits.
  EXPECT_EQ(previewSize(ValueMap{{"location", Utf8(path)}, {"maximumDimension", std::int64_t{(1LL << 32) + 160}}}),
            QSize(160, 80));

  ASSERT_TRUE(WriteTestFile(home.path() + "/notes.txt", "words"));
  // A file that is not a picture is a success with a null value, and so is a request without
  // arguments.
  const MethodResponse none = Call("receivedFilePreview", ValueMap{{"location", Utf8(home.path() + "/notes.txt")}});
  EXPECT_TRUE(none.isSuccess());
  EXPECT_TRUE(none.value.isNull());
  EXPECT_TRUE(Call("receivedFilePreview").value.isNull());
}

// Work done off the event loop does not let later requests overtake: the
// answers come in the order the requests were sent. A preview is the one
// exception: it changes nothing, and a large picture takes seconds, which
// would hold every running transfer's encryption.
TEST_F(ReceiveRequestsTest, AnswersInTheOrderOfTheRequestsWhilePreviewsLetThemPass) {
  const QString path = home.path() + "/large.png";
  // A 6000-pixel picture makes the preview slow enough for the later requests to overtake it.
  ASSERT_TRUE(WriteBlankPng(path, 6'000));
  const std::pair<std::string, Value> requests[] = {
      {"receivedFilePreview", ValueMap{{"location", Utf8(path)}, {"maximumDimension", std::int32_t{48}}}},
      {"publishReceivedFile", ValueMap{{"path", Utf8(source("first"))}, {"name", "first.txt"}}},
      {"deviceName", Value()},
      {"publishReceivedFile", ValueMap{{"path", Utf8(source("ordered"))}, {"name", "ordered.txt"}}},
      {"receivedFileExists", ValueMap{{"location", Utf8(receiveFolder() + "/ordered.txt")}}},
      {"appVersion", Value()},
  };
  std::vector<std::string> answered;
  std::optional<MethodResponse> preview;
  for (const auto& [method, arguments] : requests) {
    // The method name is copied into the lambda because a structured binding cannot be captured in
    // C++17.
    app.invokeMethod(method, arguments, [&, method = method](const MethodResponse& response) {
      EXPECT_TRUE(response.isSuccess()) << method;
      answered.push_back(method);
      if (method == "receivedFilePreview") preview = response;
    });
  }
  ASSERT_TRUE(runUntil([&] { return answered.size() == std::size(requests); }));
  std::vector<std::string> asked;
  for (const auto& request : requests) asked.push_back(request.first);
  // Expected order: the requests as sent, with the preview moved from the front to the end.
  asked.erase(asked.begin());
  asked.push_back("receivedFilePreview");
  EXPECT_EQ(answered, asked);
  // The preview still arrives as PNG bytes after being overtaken.
  EXPECT_NE(preview->value.get<ByteList>(), nullptr);
}

// A copy between volumes outlives the handler that started it: the answer
// still comes and the file is whole. A request waiting behind it is answered
// "not implemented", like any request the handler no longer serves.
TEST_F(ReceiveRequestsTest, APublishInFlightSurvivesTheHandler) {
  struct stat shm, disk;
  // Equal st_dev values put /dev/shm on the same device as the home, so a move there would not
  // need a copy.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(home.path()).constData(), &disk) != 0 ||
      shm.st_dev == disk.st_dev) {
    GTEST_SKIP() << "/dev/shm is not a volume of its own here";
  }
  QTemporaryDir other("/dev/shm/kestrovane-test-XXXXXX");
  const QString from = other.path() + "/part";
  // 32 MiB keeps the copy running long enough for the handler to be reset during it.
  const QByteArray bytes(32 * 1024 * 1024, 'z');
  ASSERT_TRUE(WriteTestFile(from, bytes));

  std::optional<MethodResponse> response;
  app.invokeMethod("publishReceivedFile", ValueMap{{"path", Utf8(from)}, {"name", "big.bin"}},
                   [&](const MethodResponse& r) { response = r; });
  std::optional<MethodResponse> waiting;
  app.invokeMethod("deviceName", Value(), [&](const MethodResponse& r) { waiting = r; });
  const QString target = receiveFolder() + "/big.bin";
  // The target existing means the copy has started; an early answer means it already finished.
  ASSERT_TRUE(runUntil([&] { return response.has_value() || QFileInfo::exists(target); }));
  handler.reset();
  ASSERT_TRUE(runUntil([&] { return response.has_value() && waiting.has_value(); }));
  EXPECT_EQ(Text(*response), Utf8(target));
  // The deviceName request queued behind the publish is answered as not implemented once the
  // handler is gone.
  EXPECT_TRUE(waiting->isNotImplemented());
  EXPECT_EQ(ReadTestFile(target), bytes);
  // The source is removed after the copy, as a move would leave it.
  EXPECT_FALSE(QFileInfo::exists(from));
}

// Hostile names and relative paths as the channel carries them (UTF-8 bytes):
// each is published inside its receive folder or refused, and nothing outside
// it changes.
TEST_F(ReceiveRequestsTest, HostileNamesAndPathsStayInsideTheReceiveFolder) {
  struct Case {
    std::string name;
    std::string relativePath;
    bool published;
  };
  // `published` says whether the handler must accept the case; an accepted file must still land
  // inside that case's folder.
  const Case cases[] = {
      {"../../outside/x.txt", "", true},
      {"..\\..\\outside\\x.txt", "", true},
      {"a.txt", "../outside/a.txt", false},
      {"a.txt", "..\\outside\\a.txt", false},
      {"a.txt", "docs/../../outside/a.txt", false},
      {"a.txt", "docs\\..\\..\\outside\\a.txt", false},
      {"/etc/passwd", "", true},
      {"a.txt", "/etc/a.txt", false},
      {"a.txt", "\\outside\\a.txt", false},
      {"a.txt", "C:\\outside\\a.txt", false},
      {"a.txt", "c:/outside/a.txt", false},
      {"C:\\Windows\\a.txt", "", true},
      {"a.txt", "C:a.txt", true},
      {"a.txt", "\\\\server\\share\\a.txt", false},
      {"a.txt", "//server/share/a.txt", false},
      {"\\\\?\\C:\\a.txt", "", true},
      {Bytes("a\0b.txt"), "", true},
      {"a.txt", Bytes("dir\0/a.txt"), true},
      {Bytes("a.txt"), Bytes("../\0/a.txt"), false},
      {"\x01\x02.txt", "", true},
      {"a.txt", "sub\x1f/a.txt", true},
      {"a.txt", "line\nbreak/a.txt", true},
      {"CON", "", true},
      {"aux.txt", "", true},
      {"a.txt", "CON/a.txt", true},
      {"a.txt", "LPT1.log/a.txt", true},
      {"a.txt", "\xC0\xAE\xC0\xAE/outside/a.txt", false},
      {"a.txt", "..\xC0\xAF" "outside/a.txt", false},
      {"\xC0\xAE\xC0\xAE\xC0\xAF" "x", "", true},
      {"a.txt", "\xFF/a.txt", false},
      {"\xFE\xFF", "", true},
      {"a.txt", "\xED\xA0\x80/a.txt", false},
      {"a.txt", "abc\xE2\x82", false},
      {"a.txt", "\xF4\x90\x80\x80/a.txt", false},
      {"a.txt", ".", false},
      {"a.txt", "./a.txt", false},
      {"a.txt", "a/", false},
      {"a.txt", "a//b", false},
      {"a.txt", ".. /a.txt", true},
      {"a.txt", " ../a.txt", true},
      {"a.txt", "...\\a.txt", true},
      {"a.txt", "evil/a.txt", false},
      {"a.txt", "evil/sub/a.txt", false},
      {"evil.txt", "", true},
      {"dangle", "", true},
      {std::string(300, 'n'), "", true},  // stored under a name cut to 255 bytes
      {"a.txt", std::string(1025, 'p'), false},
      {"~", "~/a.txt", true},
      {"a.txt", "%2e%2e/a.txt", true},
      {"a.txt", "\xE2\x80\xA4\xE2\x80\xA4/a.txt", true},
      {"a\xEF\xBC\x8F..\xEF\xBC\x8F" "b", "", true},
  };

  // Each case gets a receive folder of its own, with links to the outside in it.
  const QString outside = home.path() + "/outside";
  ASSERT_TRUE(WriteTestFile(outside + "/target.txt", "outside"));
  ASSERT_TRUE(QDir().mkpath(home.path() + "/temp"));
  // Returns whether ::symlink succeeded, since it reports failure through its return value.
  const auto link = [](const QString& target, const QString& at) {
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()) == 0;
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const QString folder = home.downloads() + "/R" + QString::number(i);
    ASSERT_TRUE(QDir().mkpath(folder));
    // "evil" points to the outside folder, "evil.txt" to the outside file, and "dangle" to a path
    // that does not exist.
    ASSERT_TRUE(link(outside, folder + "/evil"));
    ASSERT_TRUE(link(outside + "/target.txt", folder + "/evil.txt"));
    ASSERT_TRUE(link(outside + "/dangled", folder + "/dangle"));
  }
  // Lists every path under the home except the contents of each R<i> folder (two or more slashes,
  // while "Downloads/R3" itself stays in the list) and the temp sources, so any write outside the
  // receive folders changes the list.
  const auto outsideView = [&] {
    QStringList view;
    for (const QString& path : ListTree(home.path())) {
      const bool receiving = path.startsWith("Downloads/R") && path.count('/') >= 2;
      if (!receiving && !path.startsWith("temp/")) view.append(path);
    }
    return view;
  };
  const QStringList before = outsideView();

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string label = c.name + " | " + c.relativePath;
    // Each case switches to its own folder R<i>, so earlier cases cannot collide with later ones.
    ASSERT_TRUE(Call("setReceiveFolderName", ValueMap{{"name", "R" + std::to_string(i)}}).isSuccess());
    // The trailing "/" keeps the prefix check exact: "…/R1/" does not match files in "…/R10".
    const QString canonicalReceive = QFileInfo(handler->ReceiveFolderPath()).canonicalFilePath() + '/';
    const QString from = source(QString::number(i), "hostile");
    ValueMap arguments{{"path", Utf8(from)}, {"name", c.name}};
    // An empty relativePath is left out, so the key is absent rather than empty.
    if (!c.relativePath.empty()) arguments["relativePath"] = c.relativePath;
    const MethodResponse response = Call("publishReceivedFile", arguments);
    EXPECT_EQ(response.isSuccess(), c.published) << label;
    if (response.isSuccess()) {
      const QString path = QString::fromStdString(Text(response));
      // canonicalFilePath resolves links, so a file written through "evil" or "evil.txt" would
      // resolve outside and fail here.
      EXPECT_TRUE(QFileInfo(path).canonicalFilePath().startsWith(canonicalReceive)) << label << " -> " << Utf8(path);
      EXPECT_EQ(ReadTestFile(path), "hostile") << label;
    } else {
      ExpectPublishError(response);
      // A refused case leaves its source untouched.
      EXPECT_EQ(ReadTestFile(from), "hostile") << label;
    }
  }
  EXPECT_EQ(outsideView(), before);
  // A write through the evil.txt link would change this content without changing the tree listing.
  EXPECT_EQ(ReadTestFile(outside + "/target.txt"), "outside");
}

}  // namespace
