// The peer's web mode serves the upload page on its own folder: an upload
// with the printed code lands in the peer's receive folder through the real
// host, under the name the host makes safe.
#include <optional>

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <nlohmann/json.hpp>

#include "tests/support/peer_process.h"
#include "tests/support/raw_http_client.h"
#include "tests/support/test_files.h"

namespace {

using namespace std::chrono_literals;
using peer_testing::PeerProcess;
using test_support::HttpReply;
using test_support::getRequest;
using test_support::httpExchange;
using test_support::postRequest;

// A web peer on a folder of its own, with its page address, token and code.
class PeerWebMode : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    web.emplace(root.filePath(QStringLiteral("web")), QStringList{QStringLiteral("web")});
    const auto serving = web->waitForEvent("serving");
    ASSERT_TRUE(serving) << web->transcript().toStdString();
    url = QUrl(peer_testing::textField(*serving, "url"));
    token = QUrlQuery(url).queryItemValue(QStringLiteral("token"));
    code = peer_testing::textField(*serving, "code");
    receiveFolder = peer_testing::textField(*serving, "receiveFolder");
    ASSERT_FALSE(token.isEmpty());
    ASSERT_EQ(code.size(), 6);
  }

  HttpReply upload(const QString& name, const QByteArray& body) const {
    return httpExchange(quint16(url.port()), postRequest("/upload?token=" + token.toLatin1() + "&code=" +
                                                             code.toLatin1() + "&name=" + QUrl::toPercentEncoding(name),
                                                         body));
  }

  QTemporaryDir root;
  std::optional<PeerProcess> web;
  QUrl url;
  QString token;
  QString code;
  QString receiveFolder;
};

TEST_F(PeerWebMode, AnUploadWithTheCodeIsPublishedIntoTheReceiveFolder) {
  EXPECT_EQ(httpExchange(quint16(url.port()), getRequest("/?token=" + token.toLatin1())).status, 200);

  const QByteArray body = peer_testing::pseudoRandomBytes(200000, 7);
  const HttpReply answer = upload(QStringLiteral("what?.txt"), body);
  EXPECT_EQ(answer.status, 200) << answer.body.toStdString();

  const auto uploaded = web->waitForEvent("uploaded");
  ASSERT_TRUE(uploaded) << web->transcript().toStdString();
  const QString saved = receiveFolder + QStringLiteral("/what_.txt");
  EXPECT_EQ(peer_testing::readFile(saved), body);
  EXPECT_EQ(QString::fromStdString((*uploaded)["files"][0].value("location", std::string())), saved);
}

// Names up to the file system's 255 bytes are stored as they are, a longer
// one cut to fit; the staging file never stands in the way.
TEST_F(PeerWebMode, LongNamesArePublished) {
  const QString cjk = QString(83, QChar(0x5199)) + QStringLiteral(".txt");  // 253 bytes
  const std::pair<QString, QString> names[] = {  // uploaded, stored
      {QString(200, QLatin1Char('a')), QString(200, QLatin1Char('a'))},
      {QString(250, QLatin1Char('b')), QString(250, QLatin1Char('b'))},
      {cjk, cjk},
      {QString(296, QLatin1Char('n')) + QStringLiteral(".bin"),
       QString(251, QLatin1Char('n')) + QStringLiteral(".bin")},
  };
  quint32 seed = 1;
  for (const auto& [name, stored] : names) {
    const QByteArray body = peer_testing::pseudoRandomBytes(1000, seed++);
    const HttpReply answer = upload(name, body);
    EXPECT_EQ(answer.status, 200) << name.size() << ": " << answer.body.toStdString();
    EXPECT_EQ(peer_testing::readFile(receiveFolder + QLatin1Char('/') + stored), body) << name.size();
  }
  EXPECT_EQ(web->events("uploaded").size(), std::size(names));
}

}  // namespace
