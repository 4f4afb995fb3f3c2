/*
 * Scene helpers shared by the screen tests, all working through a ScreenRig and its controller
 * fixture. They read item texts, select recipients and announce fake devices as datagrams on the
 * fixture network. They also write files into the fixture folder and drop them as a host event,
 * build PNG bytes and check every shown text element. Preview requests are answered through a host
 * method handler. Transfer peers are created as Devices whose lifetime the rig holds. Most helpers
 * assume the rig is already started, typically by startLingering.
 */
#include "tests/screens/support/scenes.h"

#include <algorithm>

#include <QBuffer>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "embedding/platform_channel.h"
#include "models/json_fwd.h"
#include "shared/formatters.h"
#include "tests/controllers/support/controller_fixture.h"
#include "controllers/kestrovane_controller.h"
#include "tests/support/await.h"
#include "tests/support/fake_platform_host.h"

namespace screen_testing {

using embedding::Value;
using embedding::ValueList;
using embedding::ValueMap;

QString textOf(ScreenRig& rig, const QString& key) {
  QQuickItem* item = rig.find(key);
  // A missing item yields a marker naming the key, so a failed text comparison shows which key was
  // absent instead of an empty string.
  return item ? item->property("text").toString() : QStringLiteral("<none: %1>").arg(key);
}

void toggleRecipient(ScreenRig& rig, const QString& id) {
  for (const NearbyPeer& peer : rig.controller().peers()) {
    // Toggles the controller's own NearbyPeer with this id. An id the controller has not listed is
    // reported as a failure.
    if (peer.id == id) return rig.controller().togglePeerSelection(peer);
  }
  ADD_FAILURE() << "no device " << id.toStdString();
}

void announce(ScreenRig& rig, const QString& id, const QString& name, const QString& platform, quint16 port,
              const QByteArray& publicKey) {
  const Json message{{"service", "kestrovane"},
                     {"version", 1},
                     {"type", "announce"},
                     {"id", id.toStdString()},
                     {"name", name.toStdString()},
                     {"platform", platform.toStdString()},
                     {"port", port},
                     {"publicKey", publicKey.toStdString()},
                     {"leaseMs", 60000},
                     {"transferVersion", 6},
                     {"capabilities", Json::array()}};
  // A datagram is lost while the controller's discovery is still opening or
  // rebinding its socket, as on a real network; a device announces again.
  const auto known = [&] {
    return std::any_of(rig.controller().peers().begin(), rig.controller().peers().end(),
                       [&](const NearbyPeer& peer) { return peer.id == id && peer.name == name; });
  };
  // Stops when the controller lists the id with this name, so re-announcing a known id under a new
  // name repeats until the name changes. The loop makes at most 20 attempts of 500 ms each, about
  // ten seconds, and returns without a failure if the device never appears; sendOneFile checks the
  // peer list itself.
  for (int attempt = 0; attempt < 20 && !known(); ++attempt) {
    rig.fixture().network.inject(message, QStringLiteral("127.0.0.1"));
    rig.waitFor(known, 500ms);
  }
}

void announce(ScreenRig& rig, const test_support::TransferPeer& peer, const QString& id, const QString& name) {
  // Announces a listening transfer peer as a Linux device at its service's port, with its host's
  // public key in Base64.
  announce(rig, id, name, QStringLiteral("linux"), peer.service->port(), peer.host.publicKey().toBase64());
}

QString makeFile(ScreenRig& rig, const QString& name, qint64 size) {
  return test_support::makeFile(rig.fixture().folder.filePath(QStringLiteral("files/") + name), size);
}

QString dropFile(ScreenRig& rig, const QString& name, qint64 size, const QString& shownName) {
  const QString path = makeFile(rig, name, size);
  const QString shown = shownName.isEmpty() ? name : shownName;
  // The event carries one file as a single-entry list, with the shown name, which may differ from
  // the file on disk.
  rig.host().sendEvent("filesDropped", ValueList{ValueMap{{"path", Value(path.toStdString())},
                                                          {"name", Value(shown.toStdString())},
                                                          {"size", Value(static_cast<std::int64_t>(size))}}});
  return path;
}

QByteArray png(int width, int height, QColor colour) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

namespace {

void collectTexts(QQuickItem* item, const QString& text, QList<QQuickItem*>& found) {
  // Any item with a textFormat property counts as a text element. Because every string contains
  // the empty string, an empty `text` collects all of them, which expectNoDirectionControls relies
  // on.
  if (item->metaObject()->indexOfProperty("textFormat") >= 0 && item->property("text").toString().contains(text)) {
    found.append(item);
  }
  for (QQuickItem* child : item->childItems()) collectTexts(child, text, found);
}

}  // namespace

void expectPlainText(ScreenRig& rig, const QString& text) {
  QList<QQuickItem*> found;
  collectTexts(rig.window().contentItem(), text, found);
  EXPECT_FALSE(found.isEmpty()) << "nothing shows " << text.toStdString();
  for (QQuickItem* item : found) {
    // Text.PlainText is 0 in every text element.
    EXPECT_EQ(item->property("textFormat").toInt(), 0)
        << item->metaObject()->className() << " " << item->objectName().toStdString() << " reads markup";
  }
}

void expectNoDirectionControls(ScreenRig& rig) {
  QList<QQuickItem*> texts;
  collectTexts(rig.window().contentItem(), QString(), texts);
  EXPECT_FALSE(texts.isEmpty());
  for (QQuickItem* item : texts) {
    const QString text = item->property("text").toString();
    EXPECT_TRUE(std::none_of(text.begin(), text.end(), formatters::isDirectionControl))
        << item->objectName().toStdString() << " shows " << text.toStdString();
  }
}

void answerPreviews(ScreenRig& rig, PreviewAnswers& answers) {
  const QString receiveFolder = rig.fixture().receiveFolder() + QLatin1Char('/');
  rig.host().handle(
      platform_channel::kReceivedFilePreview,
      [&answers, receiveFolder](const embedding::MethodCall& call, std::unique_ptr<embedding::MethodResult> result) {
        const ValueMap* map = call.arguments.get<ValueMap>();
        const auto it = map ? map->find("location") : ValueMap::const_iterator();
        const std::string* location = map && it != map->end() ? it->second.get<std::string>() : nullptr;
        // A location counts as received only if it starts with the receive folder plus '/', so a
        // sibling folder sharing the prefix counts as selected. Each call increments exactly one
        // of the two counters.
        const bool received = location && QString::fromStdString(*location).startsWith(receiveFolder);
        ++(received ? answers.received : answers.selected);
        // With no bytes configured, the answer is a null Value; otherwise the configured bytes are
        // returned for every request. `answers` is captured by reference and must outlive the
        // handler.
        if (answers.bytes.isEmpty()) return result->success(Value());
        result->success(Value(embedding::ByteList(answers.bytes.begin(), answers.bytes.end())));
      });
}

void Device::offer(ScreenRig& rig, const QList<ShareFile>& entries, const QString& id) {
  // Each send is stored in `sends`, so it stays alive after offer returns.
  sends.push_back(peer.service->sendFiles(entries, rig.fixture().asNearbyPeer(&rig.controller()),
                                          TransferPurpose::standard, std::nullopt, id));
}

Device& device(ScreenRig& rig, const QString& name) {
  // The rig holds the shared pointer, so the returned reference stays valid as long as the rig
  // does.
  auto kept = std::make_shared<Device>(name);
  rig.keep(kept);
  return *kept;
}

Device& receiver(ScreenRig& rig, const QString& name, bool accepts) {
  Device& made = device(rig, name);
  // A receiver that does not accept gets an answer that does nothing, which leaves each incoming
  // session undecided.
  if (!accepts) made.peer.answer = [](IncomingTransferSession&) {};
  made.peer.listen();
  return made;
}

void sendOneFile(ScreenRig& rig, const Device& to, const QString& id, const QString& name) {
  announce(rig, to.peer, id, name);
  // Waiting for the id before toggling keeps toggleRecipient from failing on a peer the controller
  // has not yet listed. Sending starts only once the controller reports that it can send.
  ASSERT_TRUE(rig.waitFor([&] {
    const QList<NearbyPeer>& peers = rig.controller().peers();
    return std::any_of(peers.begin(), peers.end(), [&](const NearbyPeer& peer) { return peer.id == id; });
  }));
  toggleRecipient(rig, id);
  dropFile(rig, QStringLiteral("a.txt"), 100);
  ASSERT_TRUE(rig.waitFor([&] { return rig.controller().canSend(); }));
  test_support::await(rig.controller().sendSelectedFiles());
}

void startLingering(ScreenRig& rig, bool autoAccept, const ScreenRig::Adjust& adjust) {
  // The settings file is written before the rig starts, so auto-accept is read when the controller
  // starts up.
  if (autoAccept) rig.fixture().writeSupportFile("settings.json", R"({"autoAcceptTransfers": true})");
  rig.startOnMainScreen([&adjust](ControllerEnvironment& environment) {
    // An hour-long card lifetime and decision time keep finished cards and pending decisions on
    // screen for the whole test. `adjust` runs afterwards, so it can override either value.
    environment.timings.completedCardLifetime = std::chrono::hours(1);
    environment.transferTimings.decision = std::chrono::hours(1);
    if (adjust) adjust(environment);
  });
}

}  // namespace screen_testing
