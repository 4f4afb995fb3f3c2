// The browser receiver over real HTTP on loopback, with the bridge talking to
// a fake host that moves published files into a folder of the test's.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include "embedding/messenger.h"
#include "embedding/testing/wait.h"
#include "services/web_receiver/http_server.h"
#include "services/platform_service.h"
#include "services/web_receiver/web_receive_service.h"
#include "tests/support/await.h"
#include "tests/support/fake_receive_host.h"
#include "tests/support/raw_http_client.h"
#include "tests/support/sanitizer.h"

namespace {

using embedding::testing::runUntil;
using namespace std::chrono_literals;
using test_support::HttpReply;
using test_support::RawHttpConnection;
using test_support::getRequest;
using test_support::httpExchange;
using test_support::postRequest;

// Exercises the browser upload receiver end to end: a WebReceiveService is started on a loopback
// port and driven with raw HTTP requests, while the fake host on the other side of the messenger
// pair moves each published staging file into a received folder inside the test's temporary
// directory. The fixture builds the host, then the platform service, then the receiver, and
// start() fills in the session and port. Helpers derive the token, code and upload target from
// that session. Each finished batch reaches the test through the callback into uploads, while
// stagingFolders() and stagedBytes() read the staging root directly to show streaming progress and
// cleanup. The free tests at the end check address choice and query parsing without a server.
QByteArray smallPng() {
  QImage image(2, 2, QImage::Format_ARGB32);
  image.fill(QColor(37, 99, 235));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Percent-encodes the whole name, so separators, spaces and control characters in the name reach
// the server as escapes rather than breaking the request line.
QByteArray encoded(const QString& text) { return QUrl::toPercentEncoding(text); }

class WebReceiver : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    host = std::make_unique<test_support::FakeReceiveHost>(_messengers.host(),
                                                         _dir.filePath("received"));
    platform = std::make_unique<PlatformService>(_messengers.app());
  }

  void TearDown() override {
    // Stopping is awaited while the messengers and folders still exist. Only then is the receiver
    // destroyed, so a test that already stopped or reset it simply skips this.
    if (service) test_support::await(service->stop());
    service.reset();
  }

  // The lambda captures this, so the receiver must not outlive the fixture. Each call appends one
  // batch, which makes uploads[i][0] the first file of the i-th completed upload.
  void createService(qint64 limit = web_receive::maximumUploadBytes,
                     const QString& deviceName = QStringLiteral("Office PC")) {
    service = std::make_unique<WebReceiveService>(
        deviceName, logo, [this](const QList<ReceivedFile>& files) { uploads.append(files); },
        *platform, stagingRoot(), limit, timings, wrongCodeLimit);
  }

  void start(qint64 limit = web_receive::maximumUploadBytes) {
    // A test that needs another device name or limit calls createService() first, and the limit
    // given here is then ignored.
    if (!service) createService(limit);
    session = test_support::await(service->start());
    port = quint16(QUrl(session.url).port());
    ASSERT_NE(port, 0);
  }

  // The session URL ends in "?token=<hex>", so everything after the first '=' of the query is the
  // token. With no '=' the section is empty.
  QByteArray token() const { return QUrl(session.url).query().section('=', 1).toLatin1(); }

  QByteArray uploadTarget(const QString& name) const {
    // The token and code go in raw because they are hex and digits; only the name needs encoding.
    return "/upload?token=" + token() + "&code=" + session.code.toLatin1() + "&name=" +
           encoded(name);
  }

  HttpReply upload(const QString& name, const QByteArray& body) {
    return httpExchange(port, postRequest(uploadTarget(name), body));
  }

  QString stagingRoot() const { return _dir.filePath("support/web-receiver"); }

  // Staging folders of uploads still running (or left behind).
  QStringList stagingFolders() const {
    return QDir(stagingRoot()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  }

  // Sums file sizes one level inside each staging folder. Tests poll this to see how much of a
  // body the server has already written to disk while the client is still sending.
  qint64 stagedBytes() const {
    qint64 total = 0;
    for (const QString& folder : stagingFolders()) {
      const QDir dir(stagingRoot() + QLatin1Char('/') + folder);
      for (const QFileInfo& file : dir.entryInfoList(QDir::Files)) total += file.size();
    }
    return total;
  }

  static QByteArray readFile(const QString& path) {
    QFile file(path);
    // A sentinel instead of an empty array, so a missing file can never compare equal to an
    // expected empty body.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }

  // Declared first, so it is destroyed last: the staging and received folders outlive everything
  // that writes to them. For the same reason service comes after host and platform and is
  // destroyed before them.
  QTemporaryDir _dir;
  embedding::MessengerPair _messengers;
  std::unique_ptr<test_support::FakeReceiveHost> host;
  std::unique_ptr<PlatformService> platform;
  std::unique_ptr<WebReceiveService> service;
  QByteArray logo = smallPng();
  // Both of these are read only when createService() runs, so later changes do not affect a
  // receiver that already exists.
  HttpServerTimings timings;  // set before start()
  web_receive::WrongCodeLimit wrongCodeLimit;  // set before start()
  QList<QList<ReceivedFile>> uploads;
  WebReceiverSession session;
  quint16 port = 0;
};

TEST_F(WebReceiver, AnswersEveryRequestByItsRules) {
  start();
  struct Case {
    const char* what;
    QByteArray request;  // {T} is the token, {C} the code
    int status;
    QByteArray body;  // empty: any
  };
  // Without a valid token every path gets the same 404, including bad paths and uploads. Only once
  // the token matches do method and path errors (405) and code errors (403) show. A missing, empty
  // or blank name is reported exactly like a wrong code. The one successful upload comes last, so
  // the earlier refusals are checked against a receiver that is not busy.
  const Case cases[] = {
      {"page without token", getRequest("/"), 404, "Not found."},
      {"page with a wrong token", getRequest("/?token=00ff"), 404, "Not found."},
      {"page with the token lengthened", getRequest("/?token={T}0"), 404, "Not found."},
      {"token in another parameter", getRequest("/?tokens={T}"), 404, "Not found."},
      {"upload without token", postRequest("/upload?code={C}&name=a.txt", "x"), 404, "Not found."},
      {"other path without token", getRequest("/favicon.ico"), 404, "Not found."},
      {"page", getRequest("/?token={T}"), 200, ""},
      {"page with more parameters", getRequest("/?lang=en&token={T}&x"), 200, ""},
      {"other path", getRequest("/favicon.ico?token={T}"), 405, "Unsupported request."},
      {"page path with a slash more", getRequest("//?token={T}"), 405, "Unsupported request."},
      {"upload path fetched", getRequest("/upload?token={T}&code={C}&name=a"), 405,
       "Unsupported request."},
      {"page posted", postRequest("/?token={T}", "x"), 405, "Unsupported request."},
      {"upload put", "PUT /upload?token={T}&code={C}&name=a HTTP/1.1\r\nContent-Length: 1\r\n\r\nx",
       405, "Unsupported request."},
      {"method in lower case", "get /?token={T} HTTP/1.1\r\n\r\n", 405, "Unsupported request."},
      {"wrong code", postRequest("/upload?token={T}&code=000000&name=a.txt", "x"), 403,
       "The upload code is incorrect."},
      {"code with a space more", postRequest("/upload?token={T}&code={C}%20&name=a.txt", "x"),
       403, "The upload code is incorrect."},
      {"no code", postRequest("/upload?token={T}&name=a.txt", "x"), 403,
       "The upload code is incorrect."},
      {"no name", postRequest("/upload?token={T}&code={C}", "x"), 403,
       "The upload code is incorrect."},
      {"empty name", postRequest("/upload?token={T}&code={C}&name=", "x"), 403,
       "The upload code is incorrect."},
      {"blank name", postRequest("/upload?token={T}&code={C}&name=%20+%09", "x"), 403,
       "The upload code is incorrect."},
      {"upload", postRequest("/upload?token={T}&code={C}&name=a.txt", "hello"), 200,
       "Upload complete."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QByteArray request = c.request;
    // The placeholders are filled per case because the token and code exist only after start().
    request.replace("{T}", token()).replace("{C}", session.code.toLatin1());
    const HttpReply reply = httpExchange(port, request);
    EXPECT_EQ(reply.status, c.status);
    // Content-Type is checked only for the plain-text answers. Success pages leave body empty,
    // which means "any".
    if (!c.body.isEmpty()) {
      EXPECT_EQ(reply.body, c.body);
      EXPECT_EQ(reply.field("Content-Type"), QByteArray("text/plain; charset=utf-8"));
    }
    EXPECT_EQ(reply.field("Connection"), QByteArray("close"));
  }
  // Only the final case may produce a batch, and nothing may stay in staging after it.
  ASSERT_EQ(uploads.size(), 1);
  EXPECT_EQ(uploads[0][0].name, QStringLiteral("a.txt"));
  EXPECT_TRUE(stagingFolders().isEmpty());
}

TEST_F(WebReceiver, AnAddressThatSentTenWrongCodesIsRefusedForAMinute) {
  auto now = std::chrono::steady_clock::now();
  // The lambda holds now by reference, so advancing now below moves the receiver's clock without
  // sleeping.
  wrongCodeLimit.now = [&now] { return now; };
  start();
  const QByteArray wrongCode = postRequest("/upload?token=" + token() + "&code=000000&name=a.txt", "x");
  const QByteArray noName = postRequest("/upload?token=" + token() + "&code=" + session.code.toLatin1(), "x");
  // A second loopback address, whose wrong codes are counted separately from those of the default
  // one.
  const QHostAddress other(QStringLiteral("127.0.0.2"));

  // Nine wrong codes; a right code and a missing name count for nothing.
  for (int i = 0; i < 9; ++i) ASSERT_EQ(httpExchange(port, wrongCode).status, 403) << i;
  // Between the ninth and tenth wrong code, a successful upload and a request with no name must
  // not add to the count. If either did, the limit would be reached one request early.
  EXPECT_EQ(upload(QStringLiteral("a.txt"), "x").status, 200);
  EXPECT_EQ(httpExchange(port, noName).status, 403);
  EXPECT_EQ(httpExchange(port, wrongCode).status, 403) << "the tenth";

  struct Case {
    const char* what;
    QByteArray request;
    QHostAddress from;
    int status;
  };
  // After ten wrong codes, only uploads from that address are refused with 429, even those with
  // the right code. The page is still served there, and the other address still gets normal
  // answers: 200 for a right code, and 403 for a wrong one.
  const Case cases[] = {
      {"the right code", postRequest(uploadTarget(QStringLiteral("b.txt")), "x"), {}, 429},
      {"a wrong code", wrongCode, {}, 429},
      {"the page", getRequest("/?token=" + token()), {}, 200},
      {"the right code from another address", postRequest(uploadTarget(QStringLiteral("c.txt")), "x"), other,
       200},
      {"a wrong code from another address", wrongCode, other, 403},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HttpReply reply = httpExchange(port, c.request, c.from);
    EXPECT_EQ(reply.status, c.status);
    if (c.status == 429) {
      EXPECT_EQ(reply.body.toStdString(), "Too many incorrect codes. Wait a minute and try again.");
    }
  }

  // The minute counts from the first wrong code: at 59,999 ms the address is still refused, and at
  // exactly 60,000 ms it is accepted again.
  now += 59'999ms;
  EXPECT_EQ(upload(QStringLiteral("d.txt"), "x").status, 429) << "still within the minute";
  now += 1ms;
  EXPECT_EQ(upload(QStringLiteral("d.txt"), "x").status, 200) << "a minute after the first wrong code";
  // The three batches are a.txt, c.txt from the other address, and d.txt.
  ASSERT_EQ(uploads.size(), 3);
  EXPECT_EQ(uploads[2][0].name, QStringLiteral("d.txt"));
}

TEST_F(WebReceiver, StreamsAnUploadIntoStagingAndPublishesIt) {
  // With a limit of 1000, a body of exactly 1000 bytes passes, while 1001 fails in
  // FailedUploadsLeaveNothingBehind.
  start(1000);
  const QByteArray body(1000, 'k');  // exactly the limit is accepted
  const HttpReply reply = upload(QStringLiteral("notes.txt"), body);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "Upload complete.");

  // The receiver hands the host the staged file's path, and the host moves that file to its own
  // folder. So the staging path matched below is where the bytes were written, and file.location
  // is where they ended up.
  ASSERT_EQ(host->publishes.size(), 1);
  const auto& publish = host->publishes[0];
  EXPECT_EQ(publish.name, QStringLiteral("notes.txt"));
  EXPECT_EQ(publish.relativePath, QStringLiteral("notes.txt"));
  // <root>/<24 hex>/<16 hex>-<name>
  EXPECT_TRUE(QRegularExpression(QRegularExpression::escape(stagingRoot()) +
                                 QStringLiteral("/[0-9a-f]{24}/[0-9a-f]{16}-notes\\.txt"))
                  .match(publish.path)
                  .hasMatch())
      << publish.path.toStdString();

  ASSERT_EQ(uploads.size(), 1);
  ASSERT_EQ(uploads[0].size(), 1);
  const ReceivedFile& file = uploads[0][0];
  EXPECT_EQ(file.name, QStringLiteral("notes.txt"));
  EXPECT_EQ(file.location, host->receiveFolder() + QStringLiteral("/notes.txt"));
  EXPECT_EQ(file.size, 1000);
  EXPECT_EQ(file.kind, ShareEntryKind::file);
  // A browser upload always arrives as a plain file, so no relative path or inline text is
  // reported even though the publish request carried a relative path.
  EXPECT_EQ(file.relativePath, std::nullopt);
  EXPECT_EQ(file.text, std::nullopt);
  EXPECT_EQ(readFile(file.location), body);
  EXPECT_TRUE(stagingFolders().isEmpty());
}

// The item is named as the host saved it, not as the browser sent it.
TEST_F(WebReceiver, AnUploadSavedUnderAnotherNameIsNamedAsSaved) {
  start();
  ASSERT_EQ(upload(QStringLiteral("notes.txt"), "one").status, 200);
  // The same name twice makes the fake host store the second file elsewhere. The reported name
  // must follow the stored file, not the name the browser sent.
  ASSERT_EQ(upload(QStringLiteral("notes.txt"), "two").status, 200);
  ASSERT_EQ(uploads.size(), 2);
  EXPECT_EQ(uploads[0][0].name, QStringLiteral("notes.txt"));
  const ReceivedFile& second = uploads[1][0];
  EXPECT_NE(second.location, uploads[0][0].location);
  EXPECT_EQ(second.name, QFileInfo(second.location).fileName());
  EXPECT_EQ(readFile(second.location), "two");
}

TEST_F(WebReceiver, AcceptsAnEmptyBodyAsAnEmptyFile) {
  start();
  // A zero-length body still makes a real, empty file rather than being treated as a missing body.
  EXPECT_EQ(upload(QStringLiteral("empty.bin"), {}).status, 200);
  ASSERT_EQ(uploads.size(), 1);
  EXPECT_EQ(uploads[0][0].size, 0);
  EXPECT_TRUE(QFileInfo(uploads[0][0].location).isFile());
  EXPECT_EQ(QFileInfo(uploads[0][0].location).size(), 0);
}

TEST_F(WebReceiver, SavesAnUploadUnderTheLastSegmentOfItsName) {
  start();
  // Both '/' and '\\' count as separators and only the last segment is kept, so "../" parts
  // disappear. Surrounding whitespace is trimmed, and characters below 0x20 (including NUL and
  // tab) are removed while spaces stay. A last segment that ends up empty becomes "Uploaded file".
  // Non-ASCII text and '?' pass unchanged.
  const std::pair<QString, QString> cases[] = {
      {QStringLiteral("docs/2024/report.pdf"), QStringLiteral("report.pdf")},
      {QStringLiteral("C:\\Users\\me\\photo.jpg"), QStringLiteral("photo.jpg")},
      {QStringLiteral("mixed/dir\\file.txt"), QStringLiteral("file.txt")},
      {QStringLiteral("../../etc/passwd"), QStringLiteral("passwd")},
      {QStringLiteral("folder/"), QStringLiteral("Uploaded file")},
      {QStringLiteral("folder\\   "), QStringLiteral("Uploaded file")},
      {QStringLiteral("  padded name.txt  "), QStringLiteral("padded name.txt")},
      {QStringLiteral("bell\a and\ttab\x1f.txt"), QStringLiteral("bell andtab.txt")},
      {QStringLiteral("nul\u0000.txt"), QStringLiteral("nul.txt")},
      {QStringLiteral("folder/\x01\x1f"), QStringLiteral("Uploaded file")},
      {QStringLiteral("résumé 📄 +1.txt"), QStringLiteral("résumé 📄 +1.txt")},
      {QStringLiteral("what?.txt"), QStringLiteral("what?.txt")},  // the host makes it safe
  };
  for (const auto& [name, saved] : cases) {
    SCOPED_TRACE(name.toStdString());
    // Cleared on each pass so index 0 is always this case's publish.
    host->publishes.clear();
    const HttpReply reply = upload(name, "data");
    EXPECT_EQ(reply.status, 200);
    ASSERT_EQ(host->publishes.size(), 1);
    EXPECT_EQ(host->publishes[0].name, saved);
    EXPECT_EQ(host->publishes[0].relativePath, saved);
    // safeFileName alone must give the same result, which ties the published name to that
    // function.
    EXPECT_EQ(web_receive::safeFileName(name), saved);
  }
  EXPECT_TRUE(stagingFolders().isEmpty());
}

TEST_F(WebReceiver, FailedUploadsLeaveNothingBehind) {
  struct Case {
    const char* what;
    std::function<void(test_support::FakeReceiveHost&)> arrange;
    QByteArray request;  // {U} is the upload target
  };
  const Case cases[] = {
      {"receive folder not ready", [](auto& h) { h.locationReady = false; },
       postRequest("{U}", "data")},
      {"publishing failed", [](auto& h) { h.failPublish = true; }, postRequest("{U}", "data")},
      {"declared body over the limit", [](auto&) {}, postRequest("{U}", QByteArray(1001, 'x'))},
      {"chunked body over the limit", [](auto&) {},
       "POST {U} HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
       "3e8\r\n" + QByteArray(1000, 'x') + "\r\n1\r\ny\r\n0\r\n\r\n"},
      {"malformed chunked body", [](auto&) {},
       "POST {U} HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcdefgh\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host->locationReady = true;
    host->failPublish = false;
    c.arrange(*host);
    // Resetting destroys the previous receiver before a new one is made. Each case therefore
    // starts with a limit of 1000 and no upload in progress.
    service.reset();
    createService(1000);
    start();
    QByteArray request = c.request;
    request.replace("{U}", uploadTarget(QStringLiteral("a.bin")));
    const HttpReply reply = httpExchange(port, request);
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.body, "The upload could not be completed.");
    EXPECT_TRUE(uploads.isEmpty());
    EXPECT_TRUE(stagingFolders().isEmpty());
    EXPECT_TRUE(QDir(host->receiveFolder()).isEmpty());
    // The next upload is not refused as busy.
    host->locationReady = true;
    host->failPublish = false;
    // A second upload succeeding proves the failed one released the single upload slot; otherwise
    // it would get 409.
    EXPECT_EQ(upload(QStringLiteral("next.bin"), "ok").status, 200);
    uploads.clear();
    // The received folder is emptied and recreated so the isEmpty() check in the next case sees
    // only that case's files.
    QDir(host->receiveFolder()).removeRecursively();
    QDir().mkpath(host->receiveFolder());
  }
}

TEST_F(WebReceiver, TakesUpToTenGibibytes) {
  start();
  const QByteArray head = "POST " + uploadTarget(QStringLiteral("huge.bin")) +
                          " HTTP/1.1\r\nContent-Length: ";
  // The default limit is 10 × 1024³ = 10,737,418,240 bytes. A declared length one byte over it is
  // refused from the header alone, before any body is staged.
  const HttpReply over = httpExchange(port, head + "10737418241\r\n\r\nabcde");
  EXPECT_EQ(over.status, 500);
  EXPECT_TRUE(stagingFolders().isEmpty());

  RawHttpConnection exact(port);
  // The exact limit is accepted and its first 5 bytes reach staging. Aborting then must remove the
  // partial file, since 10 GiB is never sent.
  ASSERT_TRUE(exact.sendAll(head + "10737418240\r\n\r\nabcde"));
  EXPECT_TRUE(runUntil([&] { return stagedBytes() == 5; }));
  exact.abort();
  EXPECT_TRUE(runUntil([&] { return stagingFolders().isEmpty(); }));
}

TEST_F(WebReceiver, ABrokenUploadConnectionLeavesNothingBehind) {
  start();
  {
    RawHttpConnection connection(port);
    ASSERT_TRUE(connection.sendAll(
        "POST " + uploadTarget(QStringLiteral("cut.bin")) + " HTTP/1.1\r\nContent-Length: 100\r\n\r\n" +
        QByteArray(40, 'c')));
    // Waiting until all 40 of the 100 bytes are on disk makes sure the abort hits an upload in
    // mid-body, not one that has not yet started.
    ASSERT_TRUE(runUntil([&] { return stagedBytes() == 40; }));
    connection.abort();
  }
  ASSERT_TRUE(runUntil([&] { return stagingFolders().isEmpty(); }));
  EXPECT_TRUE(uploads.isEmpty());
  EXPECT_EQ(upload(QStringLiteral("next.bin"), "ok").status, 200);
}

// A connection that stops sending while its request head or body is due is
// closed after the idle limit: a stalled upload gives up its slot and its
// staging file, and the next upload goes through. A slow body is not cut.
TEST_F(WebReceiver, ConnectionsThatStopSendingAreClosedAfterTheIdleLimit) {
  // The idle limit is short enough that each stalled connection below is closed well inside the 3
  // s waits.
  timings.idle = 300ms;
  start();
  const auto uploadHead = [&](const char* name, int length) {
    return "POST " + uploadTarget(QString::fromLatin1(name)) + " HTTP/1.1\r\nContent-Length: " +
           QByteArray::number(length) + "\r\n\r\n";
  };
  RawHttpConnection stalled(port);
  ASSERT_TRUE(stalled.sendAll(uploadHead("stalled.bin", 1000) + QByteArray(10, 's')));
  ASSERT_TRUE(runUntil([&] { return stagedBytes() == 10; }));
  // While stalled holds the only upload slot, another upload is refused as busy.
  EXPECT_EQ(upload(QStringLiteral("meanwhile.bin"), "x").status, 409);
  // Three ways of going quiet: mid-body, before sending anything, and mid-head. Each must be
  // closed by the idle limit.
  RawHttpConnection silent(port);
  RawHttpConnection halfHead(port);
  halfHead.send("GET /?token=");

  EXPECT_TRUE(stalled.waitForClosed(3s));
  EXPECT_TRUE(silent.waitForClosed(3s));
  EXPECT_TRUE(halfHead.waitForClosed(3s));
  EXPECT_TRUE(runUntil([&] { return stagingFolders().isEmpty(); }));
  EXPECT_TRUE(uploads.isEmpty());
  // The uploads list stays empty because the stalled upload was dropped. This new one succeeding
  // shows the slot and staging file were freed.
  EXPECT_EQ(upload(QStringLiteral("next.bin"), "ok").status, 200);

  RawHttpConnection slow(port);
  slow.send(uploadHead("slow.bin", 4));
  // Each piece arrives after 200 ms, under the 300 ms limit, but the body as a whole takes about
  // 800 ms. The limit therefore restarts with every arrival instead of capping the whole request.
  for (const char* piece : {"a", "b", "c", "d"}) {
    embedding::testing::runFor(200ms);
    slow.send(piece);
  }
  EXPECT_EQ(slow.reply().status, 200);
  // The two batches are next.bin and slow.bin.
  ASSERT_EQ(uploads.size(), 2);
  EXPECT_EQ(readFile(uploads[1][0].location), "abcd");
}

TEST_F(WebReceiver, RefusesASecondUploadWhileOneRunsButStillServesThePage) {
  start();
  RawHttpConnection first(port);
  // Six bytes are declared but only three sent, so the upload stays open and holds the slot.
  ASSERT_TRUE(first.sendAll("POST " + uploadTarget(QStringLiteral("first.bin")) +
                            " HTTP/1.1\r\nContent-Length: 6\r\n\r\nabc"));
  ASSERT_TRUE(runUntil([&] { return stagedBytes() == 3; }));

  // Busy comes before the code check.
  const HttpReply wrongCode = httpExchange(
      port, postRequest("/upload?token=" + token() + "&code=000000&name=b.bin", "x"));
  EXPECT_EQ(wrongCode.status, 409);
  EXPECT_EQ(wrongCode.body, "Another upload is in progress.");
  EXPECT_EQ(upload(QStringLiteral("second.bin"), "x").status, 409);
  // Refused requests and the page are answered meanwhile.
  EXPECT_EQ(httpExchange(port, getRequest("/?token=" + token())).status, 200);
  EXPECT_EQ(httpExchange(port, getRequest("/")).status, 404);

  // Sending the rest completes the first upload, which frees the slot for second.bin.
  first.send("def");
  const HttpReply reply = first.reply();
  EXPECT_EQ(reply.status, 200);
  ASSERT_EQ(uploads.size(), 1);
  EXPECT_EQ(readFile(uploads[0][0].location), "abcdef");
  EXPECT_EQ(upload(QStringLiteral("second.bin"), "x").status, 200);
}

TEST_F(WebReceiver, AnswersExpectContinueOnlyWhenItWantsTheBody) {
  start();
  RawHttpConnection connection(port);
  connection.send("POST " + uploadTarget(QStringLiteral("c.txt")) +
                  " HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n");
  // The interim 100 response is sent only after the headers pass every check, so the client sends
  // the body only when it will be accepted.
  ASSERT_TRUE(connection.waitForReceived("HTTP/1.1 100 Continue\r\n\r\n"));
  connection.send("hello");
  const HttpReply reply = connection.reply();
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.interim, "HTTP/1.1 100 Continue\r\n\r\n");
  ASSERT_EQ(uploads.size(), 1);
  EXPECT_EQ(readFile(uploads[0][0].location), "hello");

  // A refused upload gets its answer at once, without the invitation.
  const HttpReply refused = httpExchange(
      port, "POST /upload?token=" + token() +
                "&code=000000&name=x HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n");
  EXPECT_EQ(refused.status, 403);
  EXPECT_TRUE(refused.interim.isEmpty());
}

TEST_F(WebReceiver, CompressesWhenTheClientAcceptsGzip) {
  start();
  const QByteArray pageTarget = "/?token=" + token();
  const HttpReply plainPage = httpExchange(port, getRequest(pageTarget));
  ASSERT_EQ(plainPage.status, 200);
  EXPECT_EQ(plainPage.field("Content-Encoding"), std::nullopt);
  EXPECT_EQ(plainPage.field("Content-Type"), QByteArray("text/html; charset=utf-8"));

  // gzip is chosen when the header names gzip or x-gzip in any case, or offers "*", with a nonzero
  // q. An explicit q=0 turns it off, even when "*" follows. Other encodings alone, and an empty
  // header, leave the reply plain.
  const std::pair<const char*, bool> cases[] = {
      {"gzip", true},           {"gzip, deflate, br", true}, {"br;q=1.0, GZIP;q=0.5", true},
      {"x-gzip", true},         {"*", true},                 {"deflate", false},
      {"gzip;q=0", false},      {"gzip;q=0.000, *", false},  {"*;q=0", false},
      {"identity", false},      {"", false},
  };
  for (const auto& [acceptEncoding, compressed] : cases) {
    SCOPED_TRACE(acceptEncoding);
    const QByteArray field = QByteArray("Accept-Encoding: ") + acceptEncoding + "\r\n";
    // The 404 text follows the same rule, so compression applies to every reply and not only to
    // the page.
    for (const QByteArray& target : {pageTarget, QByteArray("/")}) {
      const HttpReply reply = httpExchange(port, getRequest(target, field));
      const QByteArray expected = target == pageTarget ? plainPage.body : "Not found.";
      if (compressed) {
        EXPECT_EQ(reply.field("Content-Encoding"), QByteArray("gzip"));
        EXPECT_EQ(test_support::gunzip(reply.body), expected);
      } else {
        EXPECT_EQ(reply.field("Content-Encoding"), std::nullopt);
        EXPECT_EQ(reply.body, expected);
      }
    }
  }
  // The page must shrink to under half its plain size, which shows the body is really compressed
  // rather than just labelled.
  EXPECT_LT(httpExchange(port, getRequest(pageTarget, "Accept-Encoding: gzip\r\n")).body.size(),
            plainPage.body.size() / 2);
}

TEST_F(WebReceiver, FillsThePageAndEscapesTheDeviceName) {
  createService(web_receive::maximumUploadBytes,
                QStringLiteral("Tom & Jerry's <b>PC</b> \"one\" __KESTROVANE_TOKEN__"));
  start();
  const QString page =
      QString::fromUtf8(httpExchange(port, getRequest("/?token=" + token())).body);
  EXPECT_TRUE(page.startsWith(QStringLiteral("<!DOCTYPE html>")));
  EXPECT_TRUE(page.contains(QStringLiteral(
      "<strong>Tom &amp; Jerry&#39;s &lt;b&gt;PC&lt;/b&gt; &quot;one&quot; __KESTROVANE_TOKEN__"
      "</strong>")));
  // The placeholder inside the name stays as it is: it is the only one left.
  EXPECT_EQ(page.count(QStringLiteral("__KESTROVANE_")), 1);
  EXPECT_TRUE(page.contains(QStringLiteral("var token = \"") + QString::fromLatin1(token()) + '"'));
  EXPECT_TRUE(page.contains(QStringLiteral("src=\"data:image/png;base64,") +
                            QString::fromLatin1(logo.toBase64()) + '"'));
  // The page embeds the same data URI that logoDataUri() returns.
  EXPECT_EQ(service->logoDataUri(),
            QStringLiteral("data:image/png;base64,") + QString::fromLatin1(logo.toBase64()));
  // Self-contained: nothing is fetched from elsewhere.
  EXPECT_FALSE(page.contains(QStringLiteral("http:")));
  EXPECT_FALSE(page.contains(QStringLiteral("https:")));
  EXPECT_FALSE(page.contains(QStringLiteral("src=\"//")));

  // The page text is checked in fixed fragments. A change to the page's wording or attributes has
  // to be matched here.
  const char* const parts[] = {
      "<meta charset=\"utf-8\">",
      "name=\"viewport\" content=\"width=device-width",
      "<meta name=\"theme-color\" content=\"#f5f8fc\">",
      "<title>Send to Kestrovane</title>",
      "@media (max-width: 599px)",
      "@media (prefers-reduced-motion: reduce)",
      "aria-label=\"Kestrovane\"",
      "Browser transfer",
      "Send files to this device",
      "Enter the one-time code shown in Kestrovane, then drop in anything you want to send.",
      "aria-label=\"Transfer destination\"",
      "Files will be sent to",
      "Local network",
      "<form id=\"upload\"",
      "One-time code <span class=\"hint\">6 digits</span>",
      "<input id=\"code\" name=\"code\" type=\"text\" inputmode=\"numeric\" "
      "autocomplete=\"one-time-code\" pattern=\"[0-9]{6}\" maxlength=\"6\" placeholder=\"000000\" "
      "required",
      "Enter the six-digit code displayed on the receiving device.",
      "Files <span class=\"hint\">Multiple files supported</span>",
      "<input id=\"files\" class=\"visually-hidden\" type=\"file\" multiple",
      "role=\"button\" tabindex=\"0\"",
      "Drop your files here",
      "or <em>choose files</em> from this device",
      "Files are sent directly over your local network",
      "Clear all",
      "aria-label=\"Remove file\"",
      "<button type=\"submit\" id=\"send\" disabled>",
      "Send files",
      "role=\"status\" aria-live=\"polite\" hidden",
      "Direct to Kestrovane on your local network",
      " files sent successfully.",
      "The upload failed. Please try again.",
  };
  for (const char* part : parts) {
    EXPECT_TRUE(page.contains(QString::fromUtf8(part))) << part;
  }

  // A new name shows from the next load on.
  service->setDeviceName(QStringLiteral("Kitchen"));
  const QString next =
      QString::fromUtf8(httpExchange(port, getRequest("/?token=" + token())).body);
  EXPECT_TRUE(next.contains(QStringLiteral("<strong>Kitchen</strong>")));
}

TEST_F(WebReceiver, KeepsItsSessionUntilStoppedAndMakesANewOneAfter) {
  createService();
  EXPECT_FALSE(service->isRunning());
  start();
  // No address prepared: the page link uses loopback.
  const QRegularExpression form(
      QStringLiteral("^http://127\\.0\\.0\\.1:([0-9]+)/\\?token=[0-9a-f]{48}$"));
  EXPECT_TRUE(form.match(session.url).hasMatch()) << session.url.toStdString();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[1-9][0-9]{5}$")).match(session.code).hasMatch());

  // A second start() while running returns the same session instead of creating a new token or
  // code.
  EXPECT_EQ(test_support::await(service->start()), session);
  const QByteArray oldToken = token();

  test_support::await(service->stop());
  EXPECT_FALSE(service->isRunning());
  test_support::await(service->stop());  // nothing when stopped
  // After stop() the port no longer accepts connections.
  EXPECT_FALSE(RawHttpConnection(port).connected());

  const WebReceiverSession before = session;
  start();
  EXPECT_NE(token(), oldToken);
  EXPECT_NE(session.url, before.url);
  // A restart issues a new token, and the old one gets the same 404 as any wrong token.
  EXPECT_EQ(httpExchange(port, getRequest("/?token=" + oldToken)).status, 404);
  EXPECT_EQ(httpExchange(port, getRequest("/?token=" + token())).status, 200);
}

TEST_F(WebReceiver, UsesThePreparedAddressInThePageLink) {
  createService();
  test_support::await(service->prepareAddress());
  start();
  // Without a usable address the link falls back to 127.0.0.1. Any address that is chosen is
  // neither loopback nor link-local (169.254.x.x).
  const QString host = service->localAddress().value_or(QStringLiteral("127.0.0.1"));
  EXPECT_TRUE(session.url.startsWith(QStringLiteral("http://") + host + QLatin1Char(':')));
  if (service->localAddress()) {
    EXPECT_FALSE(service->localAddress()->startsWith(QStringLiteral("127.")));
    EXPECT_FALSE(service->localAddress()->startsWith(QStringLiteral("169.254.")));
  }
}

TEST(WebReceiverAddress, PrefersThePrivateAddress) {
  const std::pair<QStringList, std::optional<QString>> cases[] = {
      {{}, std::nullopt},
      {{"8.8.4.4"}, "8.8.4.4"},
      {{"8.8.4.4", "192.168.1.20"}, "192.168.1.20"},
      {{"100.64.0.1", "10.1.2.3", "192.168.0.2"}, "10.1.2.3"},
      {{"172.15.0.1", "172.16.0.1"}, "172.16.0.1"},
      {{"172.32.0.1", "172.31.255.254"}, "172.31.255.254"},
      {{"172.x.0.1", "110.0.0.1", "192.169.0.1"}, "172.x.0.1"},
  };
  for (const auto& [addresses, chosen] : cases) {
    SCOPED_TRACE(addresses.join(',').toStdString());
    EXPECT_EQ(web_receive::chooseLocalAddress(addresses), chosen);
  }
}

TEST_F(WebReceiver, StopDropsOpenConnectionsAndTheRunningUpload) {
  start();
  RawHttpConnection running(port);
  ASSERT_TRUE(running.sendAll("POST " + uploadTarget(QStringLiteral("big.bin")) +
                              " HTTP/1.1\r\nContent-Length: 1000\r\n\r\n" + QByteArray(10, 'x')));
  RawHttpConnection idle(port);
  // A half-sent head, so stop() must also close connections that have not yet become requests.
  idle.send("GET /?tok");
  ASSERT_TRUE(runUntil([&] { return stagedBytes() == 10; }));

  test_support::await(service->stop());
  EXPECT_TRUE(running.waitForClosed());
  EXPECT_TRUE(idle.waitForClosed());
  // Status 0 means no reply could be parsed from what was received: the running upload is cut off
  // without an answer.
  EXPECT_EQ(test_support::parseHttpReply(running.received()).status, 0);
  ASSERT_TRUE(runUntil([&] { return stagingFolders().isEmpty(); }));
  EXPECT_TRUE(uploads.isEmpty());

  start();
  EXPECT_EQ(upload(QStringLiteral("after.bin"), "ok").status, 200);
}

TEST_F(WebReceiver, GoingAwayDuringAnUploadCleansUp) {
  start();
  RawHttpConnection running(port);
  ASSERT_TRUE(running.sendAll("POST " + uploadTarget(QStringLiteral("big.bin")) +
                              " HTTP/1.1\r\nContent-Length: 1000\r\n\r\n" + QByteArray(10, 'x')));
  ASSERT_TRUE(runUntil([&] { return stagedBytes() == 10; }));
  // Destroying the receiver without stop() must still close the connection and remove the partial
  // staging file.
  service.reset();
  EXPECT_TRUE(running.waitForClosed());
  ASSERT_TRUE(runUntil([&] { return stagingFolders().isEmpty(); }));
}

TEST_F(WebReceiver, RefusesRequestsThatDoNotParse) {
  start();
  // A malformed request line, a header line without a colon, a header over 40 KiB, and two
  // Content-Length fields. None of them carries a valid token for an upload, yet all get 400
  // rather than 404, so parsing fails before the token is checked.
  const QByteArray cases[] = {
      "GARBAGE\r\n\r\n",
      "GET /?token=" + token() + " HTTP/1.1\r\nBad Field\r\n\r\n",
      "GET /?token=" + token() + " HTTP/1.1\r\nX: " + QByteArray(40 * 1024, 'a') + "\r\n\r\n",
      "POST /upload HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab",
  };
  for (const QByteArray& request : cases) {
    SCOPED_TRACE(request.left(40).toStdString());
    EXPECT_EQ(httpExchange(port, request).status, 400);
  }
  EXPECT_TRUE(uploads.isEmpty());
}

// The body goes to disk as it arrives: the staging file grows while the client
// still sends, and the process does not grow with the upload.
TEST_F(WebReceiver, StreamsALargeUploadWithFlatMemory) {
  start();
#ifdef KV_UNDER_ASAN
  // A smaller body keeps the run short where memory is not measured. The baseline is still taken
  // at 32 MiB but not checked.
  constexpr qint64 total = 48LL * 1024 * 1024;  // memory is not measured there
#else
  constexpr qint64 total = 384LL * 1024 * 1024;
#endif
  // 256 KiB divides 16 MiB and 32 MiB exactly, so sent lands on the sampling points below. At 384
  // MiB that makes 1536 pieces.
  constexpr qsizetype piece = 256 * 1024;
  // Every piece is one random block stamped with its offset, so a lost or
  // reordered piece shows.
  QByteArray block(piece, Qt::Uninitialized);
  for (qsizetype i = 0; i < piece; ++i) block[i] = char(QRandomGenerator::global()->generate());
  // Copies the block and writes the 8-byte offset over its start. For example, the piece at 256
  // KiB begins with the bytes of 262144. The size argument is unused.
  const auto pattern = [&block](qint64 offset, qsizetype) {
    QByteArray bytes = block;
    std::memcpy(bytes.data(), &offset, sizeof offset);
    return bytes;
  };

  RawHttpConnection connection(port);
  connection.send("POST " + uploadTarget(QStringLiteral("large.bin")) +
                  " HTTP/1.1\r\nContent-Length: " + QByteArray::number(total) + "\r\n\r\n");
  // Settle the allocator with the first megabytes before taking the baseline.
  qint64 sent = 0;
  [[maybe_unused]] qint64 baseline = -1;
  [[maybe_unused]] qint64 peak = 0;
  qint64 stagedWhileSending = 0;
  QByteArray next = pattern(0, piece);
  while (sent < total) {
    // At most four pieces (1 MiB) stay queued in the socket. This keeps the client's own buffering
    // from hiding whether the server reads the body as it comes.
    if (connection.socket().bytesToWrite() < 4 * piece) {
      connection.send(next);
      sent += piece;
      if (sent < total) next = pattern(sent, piece);
    } else {
      // Runs the event loop for up to 50 ms so the socket can drain before more is queued.
      runUntil([&] { return connection.socket().bytesToWrite() < 4 * piece; },
               std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(connection.connected());
    // The baseline is taken after 32 MiB, once allocation has settled; memory is then sampled
    // every 16 MiB.
    if (sent == 32 * 1024 * 1024) baseline = test_support::residentBytes();
    if (sent % (16 * 1024 * 1024) == 0) {
      peak = std::max(peak, test_support::residentBytes());
      // Staging is sampled only before the last piece, so a large value shows that data was
      // written to disk while the body was still arriving.
      if (sent < total) stagedWhileSending = std::max(stagedWhileSending, stagedBytes());
    }
  }
  const HttpReply reply = connection.reply(std::chrono::seconds(60));
  ASSERT_EQ(reply.status, 200);
  ASSERT_EQ(uploads.size(), 1);
  EXPECT_EQ(uploads[0][0].size, total);
  // More than half the body must have been on disk before sending ended.
  EXPECT_GT(stagedWhileSending, total / 2);

  QFile published(uploads[0][0].location);
  ASSERT_TRUE(published.open(QIODevice::ReadOnly));
  ASSERT_EQ(published.size(), total);
  for (qint64 offset = 0; offset < total; offset += piece) {
    // Reading back piece by piece compares every offset stamp, which catches lost, repeated or
    // reordered pieces.
    ASSERT_EQ(published.read(piece), pattern(offset, piece)) << "at " << offset;
  }
#ifndef KV_UNDER_ASAN
  ASSERT_GT(baseline, 0);
  // Resident memory may grow by under 48 MiB while 384 MiB passes through, so the server must not
  // hold the body in memory.
  EXPECT_LT(peak - baseline, 48LL * 1024 * 1024) << "baseline " << baseline << " peak " << peak;
#endif
}

TEST(HttpRequestHead, ReadsQueryParameters) {
  HttpRequestHead head;
  // The target mixes a repeated name, an empty value, a key with no '=', UTF-8 escapes, and an
  // invalid escape followed by a lone lead byte.
  head.target = "/upload?token=ab&name=a%2Bb+c%20d.txt&empty=&bare&name=second&utf=%C3%A9%F0%9F%93%84"
                "&bad=%ZZ%C3";
  // '+' decodes to a space and %2B to a plus. An empty value and a bare key both give an empty
  // string, not nullopt. Decoded bytes are read as UTF-8, so %ZZ stays literal and the lone %C3
  // becomes U+FFFD. Names match case-sensitively.
  const std::pair<const char16_t*, std::optional<QString>> cases[] = {
      {u"token", QStringLiteral("ab")},
      {u"name", QStringLiteral("a+b c d.txt")},  // the first one counts
      {u"empty", QString()},
      {u"bare", QString()},
      {u"utf", QStringLiteral("é📄")},
      {u"bad", QStringLiteral("%ZZ\uFFFD")},
      {u"missing", std::nullopt},
      {u"Token", std::nullopt},
  };
  for (const auto& [name, value] : cases) {
    SCOPED_TRACE(QString::fromUtf16(name).toStdString());
    EXPECT_EQ(head.queryParameter(name), value);
  }
  // path() is the target with the query removed.
  EXPECT_EQ(head.path(), QByteArray("/upload"));
  head.target = "/";
  // A target without a query has no parameters at all.
  EXPECT_EQ(head.queryParameter(u"token"), std::nullopt);
}

}  // namespace
