// One peer's host in an in-process transfer test: the host's real dispatcher
// over fake desktop services (HostEnd), with an identity key and a receive
// folder of the peer's own. The application reaches it through this object,
// its end of the channel, which can hold publishing back.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <deque>
#include <memory>
#include <string>

#include "embedding/messenger.h"
#include "tests/support/host_end.h"
#include "tests/support/temporary_home.h"

namespace test_support {

class TransferHost : public embedding::BinaryMessenger {
 public:
  // The identity key is kept below `folder`. The host's other folders are in
  // a test home that every peer alive at the same time shares; received
  // items go to a receive folder named after `folder`.
  explicit TransferHost(const QString& folder);
  ~TransferHost() override;
  TransferHost(const TransferHost&) = delete;
  TransferHost& operator=(const TransferHost&) = delete;

  void send(const std::string& channel, const QByteArray& message, embedding::BinaryReply reply) override;
  void setMessageHandler(const std::string& channel, embedding::BinaryMessageHandler handler) override;

  const QByteArray& publicKey() const { return _publicKey; }
  // An event of the host's, such as "filesDropped" with the entries the
  // desktop handed over.
  void sendEvent(const std::string& method, embedding::Value arguments);
  QString receiveFolder() const;
  // Where received files are written while they arrive.
  QString temporaryFolder() const;
  // Every text written to the clipboard, in order.
  QStringList clipboard() const;
  // The publish requests sent so far, held back or not.
  int publishesStarted() const { return _publishesStarted; }

  // How long each publish request is held before the host gets it; requests
  // sent meanwhile wait behind it, in order.
  std::chrono::milliseconds publishDelay{0};

  // From now on the support folder is `path` and the identity is this peer's,
  // as for a program with a home of its own: "appSupportPath" answers the
  // path and "cryptoCreateIdentity" the peer's key (the dispatcher would read
  // both from the home that every peer shares).
  void useOwnSupportFolder(const QString& path);

 private:
  struct Held {
    std::string channel;
    QByteArray message;
    embedding::BinaryReply reply;
    bool waits;
  };
  void forwardHeld();

  std::shared_ptr<TemporaryHome> _home;
  HostEnd _host;
  QByteArray _publicKey;
  std::deque<Held> _held;
  QTimer _delay;
  int _publishesStarted = 0;
  QString _supportFolder;
};

}  // namespace test_support
