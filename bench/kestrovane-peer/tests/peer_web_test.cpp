// The peer's web mode serves the upload page on its own folder: an upload
// with the printed code lands in the peer's receive folder through the real
// host, under the name the host makes safe.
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

TEST(PeerWebMode, AnUploadWithTheCodeIsPublishedIntoTheReceiveFolder) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  PeerProcess web(root.filePath(QStringLiteral("web")), {QStringLiteral("web")});
  const auto serving = web.waitForEvent("serving");
  ASSERT_TRUE(serving) << web.transcript().toStdString();
  const QUrl url(peer_testing::textField(*serving, "url"));
  const QString token = QUrlQuery(url).queryItemValue(QStringLiteral("token"));
  const QString code = peer_testing::textField(*serving, "code");
  const QString receiveFolder = peer_testing::textField(*serving, "receiveFolder");
  ASSERT_FALSE(token.isEmpty());
  ASSERT_EQ(code.size(), 6);

  const QByteArray page = exchange(quint16(url.port()), "GET /?token=" + token.toLatin1() +
                                                             " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(page.startsWith("HTTP/1.1 200")) << page.left(200).toStdString();

  const QByteArray body = peer_testing::pseudoRandomBytes(200000, 7);
  const QByteArray answer =
      exchange(quint16(url.port()), "POST /upload?token=" + token.toLatin1() + "&code=" + code.toLatin1() +
                                        "&name=what%3F.txt HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                                        QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.left(200).toStdString();

  const auto uploaded = web.waitForEvent("uploaded");
  ASSERT_TRUE(uploaded) << web.transcript().toStdString();
  const QString saved = receiveFolder + QStringLiteral("/what_.txt");
  EXPECT_EQ(peer_testing::readFile(saved), body);
  EXPECT_EQ(QString::fromStdString((*uploaded)["files"][0].value("location", std::string())), saved);
}

}  // namespace
