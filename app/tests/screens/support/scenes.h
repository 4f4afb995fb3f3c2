// Set-ups the Nearby and overlay tests share with the screens program:
// devices announced on the rig's network, entries dropped on the window,
// previews answered by the host, and real transfer peers that send to and
// receive from the controller on loopback.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <vector>

#include <qcoro/qcorotask.h>

#include "models/nearby_peer.h"
#include "tests/screens/support/screen_rig.h"
#include "tests/support/transfer_peer.h"

namespace screen_testing {

// The text of the item with this key, or a note that there is none.
QString textOf(ScreenRig& rig, const QString& key);
// The discovered device with this id becomes a recipient, or stops being one.
void toggleRecipient(ScreenRig& rig, const QString& id);

// A device announcing itself; `port` 0 gives one nothing listens on.
void announce(ScreenRig& rig, const QString& id, const QString& name, const QString& platform, quint16 port = 9,
              const QByteArray& publicKey = QByteArrayLiteral("AAAA"));
// The peer as a device on the network, under its own name.
void announce(ScreenRig& rig, const test_support::TransferPeer& peer, const QString& id, const QString& name);
// A file of `size` bytes named `name` in the rig's folder.
QString makeFile(ScreenRig& rig, const QString& name, qint64 size);
// The same, dropped on the window; the host may give it another name.
QString dropFile(ScreenRig& rig, const QString& name, qint64 size, const QString& shownName = QString());
// A PNG of `width` by `height` in one colour.
QByteArray png(int width, int height, QColor colour);
// The host answers every preview request with `bytes` (none when empty) and
// counts the requests for selected entries and for received items.
struct PreviewAnswers {
  QByteArray bytes;
  int selected = 0;  // thumbnails of selected entries
  int received = 0;  // previews and thumbnails of items in the receive folder
};
void answerPreviews(ScreenRig& rig, PreviewAnswers& answers);

// A real device on loopback, kept as long as the rig; its sends to the
// controller run until they end.
struct Device {
  explicit Device(const QString& name) : peer(name) {}
  void offer(ScreenRig& rig, const QList<ShareFile>& entries, const QString& id);
  test_support::TransferPeer peer;
  std::vector<QCoro::Task<void>> sends;
};
Device& device(ScreenRig& rig, const QString& name);
// A device that receives: it listens, and accepts each offer or lets it wait.
Device& receiver(ScreenRig& rig, const QString& name, bool accepts);
// Every text on the window that shows `text` reads it as plain text, and
// at least one shows it.
void expectPlainText(ScreenRig& rig, const QString& text);
// No text on the window holds a direction control (U+202E and the like).
void expectNoDirectionControls(ScreenRig& rig);

// `to`, announced as `id` and chosen alone, is sent one dropped file; the
// send has been handed to the controller's queue.
void sendOneFile(ScreenRig& rig, const Device& to, const QString& id, const QString& name);

// The started controller with timings that let a picture or a test take its
// time: cards and undecided offers stay.
// `adjust` may change more of the environment afterwards.
void startLingering(ScreenRig& rig, bool autoAccept = false, const ScreenRig::Adjust& adjust = {});

}  // namespace screen_testing
