// The peer's web mode serves the upload page on its own folder: an upload
// with the printed code lands in the peer's receive folder through the real
// host, under the name the host makes safe.
#include <optional>

#include <gtest/gtest.h>

#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <nlohmann/json.hpp>

#include "embedding/testing/wait.h"
#include "tests/support/peer_process.h"
#include "tests/support/test_files.h"

namespace {

using namespace std::chrono_literals;
using peer_testing::PeerProcess;

// Sends one request and gives everything the server answered before closing.
QByteArray exchange(quint16 port, const QByteArray& request) {
  QTcpSocket socket;
  socket.connectToHost(QStringLiteral("127.0.0.1"), port);
  if (!socket.waitForConnected(5000)) return {};
  socket.write(request);
  QByteArray answer;
  embedding::testing::runUntil(
      [&] {
        answer += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
      },
      10s);
  return answer + socket.readAll();
}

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

  QByteArray upload(const QString& name, const QByteArray& body) const {
    return exchange(quint16(url.port()), "POST /upload?token=" + token.toLatin1() + "&code=" + code.toLatin1() +
                                             "&name=" + QUrl::toPercentEncoding(name) +
                                             " HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                                             QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  }

  QTemporaryDir root;
  std::optional<PeerProcess> web;
  QUrl url;
  QString token;
  QString code;
  QString receiveFolder;
};

TEST_F(PeerWebMode, AnUploadWithTheCodeIsPublishedIntoTheReceiveFolder) {
  const QByteArray page = exchange(quint16(url.port()), "GET /?token=" + token.toLatin1() +
                                                             " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(page.startsWith("HTTP/1.1 200")) << page.left(200).toStdString();

  const QByteArray body = peer_testing::pseudoRandomBytes(200000, 7);
  const QByteArray answer = upload(QStringLiteral("what?.txt"), body);
  EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.left(200).toStdString();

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
      {QString(296, QLatin1Char('n')) + QStringLiteral(".bin"), QString(251, QLatin1Char('n')) + QStringLiteral(".bin")},
  };
  quint32 seed = 1;
  for (const auto& [name, stored] : names) {
    const QByteArray body = peer_testing::pseudoRandomBytes(1000, seed++);
    const QByteArray answer = upload(name, body);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << name.size() << ": " << answer.left(200).toStdString();
    EXPECT_EQ(peer_testing::readFile(receiveFolder + QLatin1Char('/') + stored), body) << name.size();
  }
  EXPECT_EQ(web->events("uploaded").size(), std::size(names));
}

}  // namespace
