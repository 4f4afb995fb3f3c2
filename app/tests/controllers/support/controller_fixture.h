// The real controller over a scripted host on the real messenger: every
// channel request is recorded and answered as the test set it (plain
// defaults for a start-up that succeeds), the cryptography with the real
// host code so that real transfer peers can talk to it, discovery on an
// in-memory network, short timings and a clock the test sets.
#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controllers/kestrovane_controller.h"
#include "embedding/messenger.h"
#include "tests/support/fake_discovery_network.h"
#include "tests/support/fake_platform_host.h"

namespace crypto {
class EcdhAlgorithm;
class TransferIdentity;
}  // namespace crypto

namespace controller_testing {

class ControllerFixture : public ::testing::Test {
 public:
  ControllerFixture();
  ~ControllerFixture() override;

  // Makes the controller; `adjust` may change the environment first.
  KestrovaneController& make(const std::function<void(ControllerEnvironment&)>& adjust = {});
  // The environment make() starts from, for a controller made elsewhere.
  ControllerEnvironment environment();
  // The started controller (this fixture's unless another is given) as a
  // transfer peer reaches it on loopback.
  NearbyPeer asNearbyPeer(const KestrovaneController* other = nullptr) const;
  // Makes it (unless made) and runs the start-up to its end.
  KestrovaneController& start();

  QString supportPath(const QString& name = QString()) const;
  // Where the host publishes what the controller receives.
  QString receiveFolder() const;
  void writeSupportFile(const QString& name, const QByteArray& bytes) const;
  QByteArray readSupportFile(const QString& name) const;
  // The history as the controller last wrote it; empty until its first
  // write, which it makes off the event loop.
  QList<TransferRecord> savedHistory() const;
  // Every method the host was asked for, in order.
  QStringList methods() const;
  int count(const std::string& method) const;
  // The arguments of the last call of `method`, or null.
  const embedding::Value* lastArguments(const std::string& method) const;
  void answerError(const std::string& method);
  // Waits on the event loop until `condition` holds; false after `limit`.
  bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Publishes every received file but the `n`th (from 1), whose answer waits
  // in `held` for the test (and its call in `call`, when given, so that the
  // test can still publish it).
  void holdPublish(int n, std::unique_ptr<embedding::MethodResult>& held,
                   std::optional<embedding::MethodCall>* call = nullptr);

  QTemporaryDir folder;
  embedding::MessengerPair messengers;
  test_support::FakePlatformHost host{messengers.host()};
  discovery_testing::FakeDiscoveryNetwork network;
  discovery_testing::FakeHost& lanHost;
  Timestamp now = Timestamp::fromMicrosecondsSinceEpoch(1'700'000'000'000'000);
  std::unique_ptr<KestrovaneController> controller;
  QByteArray publicKey;  // the host identity's
  // How the host publishes a received file (with its own code), for a test
  // that answers some publish requests itself.
  test_support::FakePlatformHost::Handler publish;

 private:
  std::unique_ptr<crypto::EcdhAlgorithm> _algorithm;
  std::unique_ptr<crypto::TransferIdentity> _identity;
};

// Short timings for everything that waits.
ControllerTimings shortTimings();
transfer_protocol::TransferTimings shortTransferTimings();

embedding::Value text(const QString& value);
QString textOf(const embedding::Value* value);

}  // namespace controller_testing
