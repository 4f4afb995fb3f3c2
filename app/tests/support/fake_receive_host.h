// The host's receive-folder requests, played by a test on the host end of a
// messenger: "prepareReceiveLocation" and "publishReceivedFile", which moves
// the file into a folder of the test's.
#pragma once

#include <memory>

#include <QList>
#include <QString>

#include "embedding/messenger.h"

namespace test_support {

class FakeReceiveHost {
 public:
  struct Publish {
    QString path;
    QString name;
    QString relativePath;
  };

  FakeReceiveHost(embedding::BinaryMessenger& host, QString receiveFolder);
  ~FakeReceiveHost();

  // Answer of "prepareReceiveLocation".
  bool locationReady = true;
  // "publishReceivedFile" answers an error instead of moving the file.
  bool failPublish = false;
  // Every "publishReceivedFile" request, in order.
  QList<Publish> publishes;
  const QString& receiveFolder() const { return _receiveFolder; }

 private:
  struct Channel;
  std::unique_ptr<Channel> _channel;
  QString _receiveFolder;
};

}  // namespace test_support
