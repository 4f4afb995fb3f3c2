// The host's side of the channel methods a transfer uses, answered with the
// real host cryptography and receive-folder code, so engine tests run both
// ends of a transfer in one process over real messengers.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "embedding/method_channel.h"

namespace crypto {
class EcdhAlgorithm;
class TransferIdentity;
}  // namespace crypto

namespace test_support {

class TransferTestHost {
 public:
  // Received files go below `folder` + "/received", temporary ones to "/temporary".
  TransferTestHost(embedding::BinaryMessenger& hostEnd, const QString& folder);
  ~TransferTestHost();
  TransferTestHost(const TransferTestHost&) = delete;
  TransferTestHost& operator=(const TransferTestHost&) = delete;

  const QByteArray& publicKey() const { return _publicKey; }
  const QString& receiveFolder() const { return _receiveFolder; }
  const QStringList& clipboard() const { return _clipboard; }
  int publishesStarted() const { return _publishesStarted; }

  // How long each publish takes.
  std::chrono::milliseconds publishDelay{0};

 private:
  struct Waiting {
    embedding::MethodCall call;
    std::unique_ptr<embedding::MethodResult> result;
  };
  void handle(const embedding::MethodCall& call, std::unique_ptr<embedding::MethodResult> result);
  void answerWaiting();

  embedding::MethodChannel _channel;
  std::unique_ptr<crypto::EcdhAlgorithm> _algorithm;
  std::unique_ptr<crypto::TransferIdentity> _identity;
  QByteArray _publicKey;
  QString _receiveFolder;
  QString _temporaryFolder;
  QStringList _clipboard;
  int _publishesStarted = 0;
  bool _busy = false;  // a publish is being worked on
  std::deque<Waiting> _waiting;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace test_support
