// Background mode on the real controller: what the host is told while the
// application is in the background, as the state moves from idle through an
// offer, sending and receiving.
#include <QFileInfo>

#include "embedding/platform_channel.h"
#include "embedding/testing/wait.h"
#include "services/transfer/incoming_transfer_session.h"
#include "shared/formatters.h"
#include "tests/controllers/support/controller_fixture.h"
#include "tests/support/await.h"
#include "tests/support/transfer_peer.h"

namespace {

using namespace platform_channel;
using controller_testing::ControllerFixture;
using controller_testing::textOf;
using embedding::Value;
using embedding::ValueList;
using embedding::ValueMap;
using test_support::await;
using test_support::TransferPeer;

// The arguments of one kSetBackgroundMode call, compared field by field; transferInProgress
// defaults to false, so steps that expect no running transfer can leave it out.
struct Mode {
  bool enabled = false;
  QString title;
  QString body;
  bool transferInProgress = false;
};

// Prints on or off, the quoted title and body, and " running" when a transfer is in progress, so a
// failed expectation shows both modes on one line.
std::ostream& operator<<(std::ostream& out, const Mode& mode) {
  return out << (mode.enabled ? "on" : "off") << " \"" << mode.title.toStdString() << "\" \"" << mode.body.toStdString()
             << "\"" << (mode.transferInProgress ? " running" : "");
}

bool operator==(const Mode& a, const Mode& b) {
  return a.enabled == b.enabled && a.title == b.title && a.body == b.body &&
         a.transferInProgress == b.transferInProgress;
}

// The body shown beside a verification code: "Code ", the formatted code, " · ", then the body. A
// missing code is formatted as an empty string, so the prefix is still there.
QString withCode(const std::optional<QString>& code, const QString& body) {
  return QStringLiteral("Code ") + formatters::formatVerificationCode(code.value_or(QString())) +
         QStringLiteral(" · ") + body;
}

class ControllerBackgroundMode : public ControllerFixture {
 public:
  // The last background mode sent to the host.
  std::optional<Mode> lastMode() const {
    // Nothing was told when the host never got the call or its arguments are not a map.
    const Value* arguments = lastArguments(kSetBackgroundMode);
    const ValueMap* map = arguments ? arguments->get<ValueMap>() : nullptr;
    if (map == nullptr) return std::nullopt;
    // enabled and transferInProgress count as true only when the value equals Value(true); any
    // other value reads as false.
    return Mode{map->at("enabled") == Value(true), textOf(&map->at("title")), textOf(&map->at("body")),
                map->at("transferInProgress") == Value(true)};
  }

  // Waits until the host was told `expected`.
  void expectMode(const char* step, const std::function<Mode()>& expected) {
    // expected() is evaluated again on each poll, because it can read controller state that
    // settles late, such as a verification code. On a timeout the message shows what was last
    // told, or a default off mode if nothing was.
    EXPECT_TRUE(waitFor([&] { return lastMode() == expected(); }, std::chrono::seconds(5)))
        << step << ": told " << lastMode().value_or(Mode{}) << ", not " << expected();
  }

  // The controller as a TransferPeer sees it: the local host, the controller's transfer port and
  // public key, and transfer version 6.
  NearbyPeer self() const {
    NearbyPeer peer;
    peer.id = "controller";
    peer.address = QHostAddress::LocalHost;
    peer.port = controller->transferPort();
    peer.publicKey = publicKey;
    peer.transferVersion = 6;
    return peer;
  }

  // Each name becomes a 10-byte file in the folder. The wait compares the selection with the count
  // of names, so the selection must hold only these files when the peer is picked and the send
  // starts.
  void dropAndSendTo(const QStringList& names, const NearbyPeer& to) {
    ValueList entries;
    for (const QString& name : names) {
      const QString path = test_support::makeFile(folder.filePath(name), 10);
      entries.push_back(ValueMap{
          {"path", Value(path.toStdString())}, {"name", Value(name.toStdString())}, {"size", Value(std::int64_t(10))}});
    }
    host.sendEvent(kFilesDropped, entries);
    ASSERT_TRUE(waitFor([&] { return controller->selectedFiles().size() == names.size(); }));
    controller->selectPeer(to);
    await(controller->sendSelectedFiles());
  }

  // The verification code of the first active transfer to that peer name; nullopt when no transfer
  // matches.
  std::optional<QString> codeOf(const QString& peerName) const {
    for (const TransferRecord& record : controller->activeTransfers()) {
      if (record.peerName == peerName) return record.verificationCode;
    }
    return std::nullopt;
  }
};

// The steps run in order, each acting on the state the one before left, and after each action the
// host must be told the expected mode.
TEST_F(ControllerBackgroundMode, TitlesAndBodiesFollowTheState) {
  start();
  TransferPeer first(QStringLiteral("First"));
  // An answer that does nothing leaves the offer unanswered, so the sender keeps waiting.
  first.answer = [](IncomingTransferSession&) {};  // held
  first.listen();
  TransferPeer second(QStringLiteral("Second"));
  second.answer = [](IncomingTransferSession&) {};
  second.listen();
  TransferPeer sender(QStringLiteral("Sender"));
  // The incoming send's task is kept so the decline step can await its end.
  std::optional<QCoro::Task<void>> offer;
  // The host's result for publishing a received file is kept unanswered, so the receive stays in
  // progress; it is answered at the end.
  std::unique_ptr<embedding::MethodResult> heldPublish;
  // The given name becomes both the id and the name, so the two peers differ and the titles show
  // that name.
  const auto peerNamed = [](const TransferPeer& peer, const QString& name) {
    NearbyPeer nearby = peer.asNearbyPeer(6);
    nearby.id = name;
    nearby.name = name;
    return nearby;
  };
  const QString ready = QStringLiteral("Ready for nearby transfers");

  struct Step {
    const char* name;
    std::function<void()> action;
    std::function<Mode()> expected;
  };
  const Step steps[] = {
      {"in the foreground", [] {},
       [] {
         return Mode{false, "Kestrovane is available", "Ready for nearby transfers"};
       }},
      {"to the background", [&] { controller->setAppForeground(false); },
       [&] {
         return Mode{true, "Kestrovane is available", ready};
       }},
      {"hidden", [&] { await(controller->setVisible(false)); },
       [&] {
         return Mode{false, "Kestrovane is available", ready};
       }},
      {"visible again", [&] { await(controller->setVisible(true)); },
       [&] {
         return Mode{true, "Kestrovane is available", ready};
       }},
      {"an offer waits",
       [&] {
         offer =
             sender.service->sendFiles({test_support::fileEntry(test_support::makeFile(folder.filePath("in.bin"), 10))},
                                       self(), TransferPurpose::standard, std::nullopt, "offered");
         ASSERT_TRUE(waitFor([&] { return controller->pendingIncoming() != nullptr; }));
       },
       [&] {
         // The title names the sender; the body is the code, the file name and its size, e.g.
         // "Code … · in.bin · 10 B".
         return Mode{true, "Incoming transfer from Sender",
                     withCode(controller->pendingIncoming()->details().verificationCode, "in.bin · 10 B")};
       }},
      {"the offer is declined",
       [&] {
         // The sender's task is awaited, so the offer has ended before the mode is checked.
         controller->declineIncoming(*controller->pendingOfferKey());
         await(std::move(*offer));
       },
       [&] {
         return Mode{true, "Kestrovane is available", ready};
       }},
      {"one sent, waiting for its answer",
       [&] {
         dropAndSendTo({"a.bin"}, peerNamed(first, "First"));
         ASSERT_TRUE(waitFor([&] { return codeOf("First").has_value(); }));
       },
       [&] {
         return Mode{true, "Waiting for First", withCode(codeOf("First"), "a.bin · 10 B")};
       }},
      {"two sent", [&] { dropAndSendTo({"b.bin"}, peerNamed(second, "Second")); },
       [&] {
         // With two transfers the title counts them and the body sums their files and bytes (1 + 1
         // files, 10 + 10 B); no code is shown.
         return Mode{true, "2 transfers in progress", "2 files · 20 B"};
       }},
      {"both declined",
       [&] {
         // Each peer must have its offer before it can decline it.
         ASSERT_TRUE(waitFor([&] { return first.offers.size() == 1 && second.offers.size() == 1; }));
         second.offers.first()->decline();
         first.offers.first()->decline();
       },
       [&] {
         return Mode{true, "Kestrovane is available", ready};
       }},
      {"one sending",
       [&] {
         // Held after each file's data: the second file waits while the first is counted.
         first.host.publishDelay = std::chrono::milliseconds(400);
         first.answer = nullptr;
         dropAndSendTo({"c.bin", "d.bin"}, peerNamed(first, "First"));
         // Two publishes started means the first file's data was counted and the second waits out
         // the 400 ms delay, so the mode is read while sending.
         ASSERT_TRUE(waitFor([&] { return first.host.publishesStarted() == 2; }));
       },
       [&] {
         return Mode{true, "Sending to First", withCode(codeOf("First"), "2 files · 20 B"), true};
       }},
      {"the send ends", [&] { ASSERT_TRUE(waitFor([&] { return controller->activeTransfers().isEmpty(); })); },
       [&] {
         return Mode{true, "Kestrovane is available", ready};
       }},
      {"one receiving",
       [&] {
         host.handle(kPublishReceivedFile,
                     [&](const embedding::MethodCall&, std::unique_ptr<embedding::MethodResult> r) {
                       heldPublish = std::move(r);
                     });
         // in.bin was already made by the offer step, so it is reused here.
         offer = sender.service->sendFiles({test_support::fileEntry(folder.filePath("in.bin"))}, self(),
                                           TransferPurpose::standard, std::nullopt, "received");
         ASSERT_TRUE(waitFor([&] { return controller->pendingIncoming() != nullptr; }));
         await(controller->acceptIncoming());
       },
       [&] {
         return Mode{true, "Receiving from Sender", withCode(codeOf("Sender"), "in.bin · 10 B"), true};
       }},
  };
  for (const Step& step : steps) {
    step.action();
    expectMode(step.name, step.expected);
  }
  // The held result is answered so nothing is left pending when the test ends.
  if (heldPublish) heldPublish->error("publish_error", "The test is over.");
}

}  // namespace
