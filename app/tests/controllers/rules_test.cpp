// The controller's pure rules, each as a table.
#include <gtest/gtest.h>

#include "controllers/background_mode_rules.h"
#include "controllers/history_rules.h"
#include "controllers/notification_texts.h"
#include "controllers/queue_rules.h"
#include "controllers/screenshot_rule.h"
#include "controllers/selection_rules.h"
#include "services/transfer/incoming_transfer_session.h"
#include "tests/support/ids.h"

namespace {

// Table tests for the controller's pure rule functions: background-mode texts, notification texts,
// screenshot auto-acceptance, queue scheduling and file release, selection identity and
// sendability, and history clearing and file location. Small builders (record, offer, peer, entry,
// file) fill only the fields a rule reads and leave the rest at their defaults. Each table row
// therefore states just its inputs and expected outputs, and each loop tags a failure with the
// row's name. A few assertions after the tables check fields the tables leave out.
TransferRecord record(const QString& peer, TransferDirection direction, TransferState state, QStringList files,
                      qint64 total, std::optional<QString> code = std::nullopt,
                      std::optional<QString> error = std::nullopt) {
  TransferRecord r;
  r.id = peer + QStringLiteral("-id");
  r.peerName = peer;
  r.direction = direction;
  r.state = state;
  r.files = std::move(files);
  r.totalBytes = total;
  // Half the total, so transferred and total differ: 1024 gives 512, and the sum checked for
  // sentWaiting plus sentRunning is 512 + 1,572,864.
  r.transferredBytes = total / 2;
  r.verificationCode = std::move(code);
  r.error = std::move(error);
  return r;
}

// Every offer comes from sender id "sender", the id the screenshot test registers in its device
// map, so only the case that changes senderId fails on identity.
IncomingOfferDetails offer(const QString& sender, QStringList files, qint64 total, const QString& code) {
  IncomingOfferDetails details;
  details.senderId = QStringLiteral("sender");
  details.senderName = sender;
  details.files = std::move(files);
  details.totalBytes = total;
  details.verificationCode = code;
  return details;
}

TEST(BackgroundModeRules, TitleAndBodyFollowTheFirstRuleThatApplies) {
  using Dir = TransferDirection;
  using State = TransferState;
  // 2048 bytes shows as "2.0 KB" and code "123456" as "123 456", as the "offer" row expects.
  const IncomingOfferDetails incoming = offer(QStringLiteral("Ana"), {QStringLiteral("a.txt")}, 2048, "123456");
  const auto sentWaiting = record("Bo", Dir::sent, State::waiting, {"x.bin"}, 1024);
  // 3 << 20 is 3,145,728 bytes, shown as "3.0 MB"; with two files the body gives a count instead
  // of a name.
  const auto sentRunning = record("Bo", Dir::sent, State::transferring, {"x.bin", "y.bin"}, 3 << 20, "654321");
  const auto received = record("Cy", Dir::received, State::transferring, {"photo.png"}, 1536, "111222");
  // Direction controls would show these as "Bob exe.png" and "invoice_exe.txt".
  const auto disguised =
      record("Bob \u202egnp.exe", Dir::received, State::transferring, {"invoice_\u202etxt.exe"}, 10, "111222");
  // Carries the same names as the disguised record, so both the offer text and the active-transfer
  // text are checked to drop the U+202E control.
  const IncomingOfferDetails disguisedOffer =
      offer(QStringLiteral("Bob \u202egnp.exe"), {QStringLiteral("invoice_\u202etxt.exe")}, 10, "123456");
  // offer may be null for no pending offer; enabled, title and body are the expected results.
  struct Case {
    const char* name;
    bool foreground;
    bool visible;
    const IncomingOfferDetails* offer;
    QList<TransferRecord> active;
    bool enabled;
    QString title;
    QString body;
  };
  // The rows show the precedence: a pending offer wins over active transfers (the "offer" row also
  // has sentRunning), two or more active transfers give a count, and one gives a text by its
  // direction and state. With nothing going on, enabled follows visible and is false in the
  // foreground. In "two" the files are x.bin, y.bin and photo.png, and 3,145,728 + 1,536 bytes
  // show as "3.0 MB".
  const Case cases[] = {
      {"idle visible", false, true, nullptr, {}, true, "Kestrovane is available", "Ready for nearby transfers"},
      {"idle hidden", false, false, nullptr, {}, false, "Kestrovane is available", "Ready for nearby transfers"},
      {"foreground", true, true, nullptr, {}, false, "Kestrovane is available", "Ready for nearby transfers"},
      {"offer",
       false,
       false,
       &incoming,
       {sentRunning},
       true,
       "Incoming transfer from Ana",
       "Code 123 456 · a.txt · 2.0 KB"},
      {"two", false, false, nullptr, {sentRunning, received}, true, "2 transfers in progress", "3 files · 3.0 MB"},
      {"waiting", false, false, nullptr, {sentWaiting}, true, "Waiting for Bo", "x.bin · 1.0 KB"},
      {"sending", false, false, nullptr, {sentRunning}, true, "Sending to Bo", "Code 654 321 · 2 files · 3.0 MB"},
      {"receiving", false, false, nullptr, {received}, true, "Receiving from Cy", "Code 111 222 · photo.png · 1.5 KB"},
      {"disguised receiving", false, false, nullptr, {disguised}, true, "Receiving from Bob gnp.exe",
       "Code 111 222 · invoice_txt.exe · 10 B"},
      {"disguised offer", false, false, &disguisedOffer, {}, true, "Incoming transfer from Bob gnp.exe",
       "Code 123 456 · invoice_txt.exe · 10 B"},
  };
  for (const Case& c : cases) {
    const auto mode = background_mode_rules::backgroundMode(c.foreground, c.visible, c.offer, c.active);
    EXPECT_EQ(mode.enabled, c.enabled) << c.name;
    EXPECT_EQ(mode.title, c.title) << c.name;
    EXPECT_EQ(mode.body, c.body) << c.name;
  }
  // transferInProgress needs a record in the transferring state: it is true with sentRunning and
  // false with only the waiting record, while both byte totals add up every active record, waiting
  // ones included.
  const auto two = background_mode_rules::backgroundMode(false, true, nullptr, {sentWaiting, sentRunning});
  EXPECT_TRUE(two.transferInProgress);
  EXPECT_EQ(two.transferredBytes, sentWaiting.transferredBytes + sentRunning.transferredBytes);
  EXPECT_EQ(two.totalBytes, 1024 + (3 << 20));
  EXPECT_FALSE(background_mode_rules::backgroundMode(false, true, nullptr, {sentWaiting}).transferInProgress);
}

TEST(NotificationTexts, FinishedTransfers) {
  using Dir = TransferDirection;
  using State = TransferState;
  struct Case {
    TransferRecord record;
    QString title;
    QString body;
  };
  // Complete records name the peer with "from" when received and "to" when sent; one file is
  // named, several are counted. A failed record shows its error text when it has one, otherwise a
  // sentence naming the peer, as a cancelled record does.
  const Case cases[] = {
      {record("Web browser", Dir::received, State::complete, {"a.txt", "b.txt"}, 2048), "Transfer complete",
       "2 files · 2.0 KB from Web browser"},
      {record("Bo", Dir::sent, State::complete, {"x.bin"}, 10), "Transfer complete", "x.bin · 10 B to Bo"},
      {record("Bo", Dir::sent, State::failed, {"x.bin"}, 10, std::nullopt, "The connection was lost."),
       "Transfer failed", "The connection was lost."},
      {record("Bo", Dir::sent, State::failed, {"x.bin"}, 10), "Transfer failed", "The transfer to Bo did not finish."},
      {record("Cy", Dir::received, State::cancelled, {"x.bin"}, 10), "Transfer cancelled",
       "The transfer from Cy did not finish."},
      {record("Bob \u202egnp.exe", Dir::received, State::complete, {"invoice_\u202etxt.exe"}, 10), "Transfer complete",
       "invoice_txt.exe · 10 B from Bob gnp.exe"},
  };
  for (const Case& c : cases) {
    const auto notification = notification_texts::finishedTransfer(c.record);
    EXPECT_EQ(notification.title, c.title);
    EXPECT_EQ(notification.body, c.body);
  }
  // The code "12 34 56" comes out as "123 456", so the given spacing is replaced by the 3-and-3
  // grouping.
  const auto incoming = notification_texts::incomingTransfer(offer("Ana", {"a", "b", "c"}, 1 << 20, "12 34 56"));
  EXPECT_EQ(incoming.title, "Incoming transfer");
  EXPECT_EQ(incoming.body, "Ana wants to send 3 files · 1.0 MB · Code 123 456");
  const auto disguised = notification_texts::incomingTransfer(
      offer(QStringLiteral("Bob \u202egnp.exe"), {QStringLiteral("invoice_\u202etxt.exe")}, 10, "123456"));
  EXPECT_EQ(disguised.body, "Bob gnp.exe wants to send invoice_txt.exe · 10 B · Code 123 456");
}

TEST(ScreenshotRule, OnlyOneTrustedImageInScreenshotsIsTakenWithoutAsking) {
  const QByteArray key("key-bytes");
  TrustedScreenshotDeviceMap sources;
  // Registers the id, name and key that offer() and shot() use, so the accepted offer matches on
  // both id and key.
  sources.set({QStringLiteral("sender"), QStringLiteral("Phone"), key});
  // Builds an automatic-screenshot offer with one file entry whose name, path and size are given
  // separately, so a row can make the entry name disagree with the path.
  const auto shot = [&](const QString& path, const QString& name, qint64 size) {
    IncomingOfferDetails details = offer("Phone", {path}, size, "123456");
    details.purpose = TransferPurpose::automaticScreenshot;
    details.senderPublicKey = key;
    details.entries = {IncomingEntryPreview{name, path, size, ShareEntryKind::file}};
    return details;
  };
  // Upper-case .PNG and a space in the name are accepted, and 2,000,000 bytes is under the limit.
  const auto good = shot("Screenshots/Shot 1.PNG", "Shot 1.PNG", 2'000'000);
  EXPECT_TRUE(screenshot_rule::canAutoAcceptScreenshot(good, sources));

  struct Case {
    const char* name;
    IncomingOfferDetails details;
  };
  // Each row breaks one condition. The single folder level must be exactly "Screenshots", compared
  // case-sensitively. The size must be above zero and at most 52,428,800 bytes, so 52,428,801 is
  // refused. The extension must be an image type, and the entry name must match the last part of
  // the path.
  std::vector<Case> refused = {
      {"other folder", shot("Pictures/Shot 1.PNG", "Shot 1.PNG", 2'000'000)},
      {"empty", shot("Screenshots/a.png", "a.png", 0)},
      {"too large", shot("Screenshots/a.png", "a.png", 52'428'801)},
      {"not an image", shot("Screenshots/a.txt", "a.txt", 10)},
      {"name differs", shot("Screenshots/a.png", "b.png", 10)},
      {"lower-case folder", shot("screenshots/a.png", "a.png", 10)},
      {"deeper", shot("Screenshots/x/a.png", "a.png", 10)},
  };
  // These refusals start from the accepted offer and each change one field: purpose, key, entry
  // count, entry kind or sender id.
  IncomingOfferDetails standard = good;
  standard.purpose = TransferPurpose::standard;
  refused.push_back({"standard purpose", standard});
  IncomingOfferDetails otherKey = good;
  otherKey.senderPublicKey = "other";
  refused.push_back({"changed key", otherKey});
  IncomingOfferDetails two = good;
  two.entries.append(two.entries.first());
  refused.push_back({"two entries", two});
  IncomingOfferDetails folder = good;
  folder.entries[0].kind = ShareEntryKind::directory;
  refused.push_back({"folder", folder});
  IncomingOfferDetails stranger = good;
  stranger.senderId = "someone";
  refused.push_back({"untrusted", stranger});
  for (const Case& c : refused) {
    EXPECT_FALSE(screenshot_rule::canAutoAcceptScreenshot(c.details, sources)) << c.name;
  }
  // Accepted at exactly 52,428,800 bytes, so the limit is inclusive; a backslash separator counts
  // like a slash and .webp counts as an image.
  EXPECT_TRUE(screenshot_rule::canAutoAcceptScreenshot(shot("Screenshots\\b.webp", "b.webp", 52'428'800), sources));
}

// Version 6 by default; the selection rows pass 4 or 5 to test what older peers accept.
NearbyPeer peer(const QString& id, qint64 version = 6) {
  NearbyPeer p;
  p.id = id;
  p.name = id;
  p.transferVersion = version;
  return p;
}

QueuedTransfer entry(const QString& id, const QString& peerId,
                     QueuedTransferStatus status = QueuedTransferStatus::pending) {
  QueuedTransfer q;
  q.id = id;
  q.peerId = peerId;
  q.status = status;
  return q;
}

TEST(QueueRules, NextRunnableEntry) {
  using S = QueuedTransferStatus;
  // Entry "1" is paused, so with nothing else in the way index 1 (entry "2") is the first
  // runnable; indexes are positions in this list.
  const QList<QueuedTransfer> queue = {entry("1", "a", S::paused), entry("2", "a"), entry("3", "b"), entry("4", "c")};
  struct Case {
    const char* name;
    QList<NearbyPeer> peers;
    QSet<QString> busy;
    std::optional<qsizetype> index;
    bool live;
    QSet<QString> awaitingDiscovery;
  };
  // With no peer discovered, an entry runs from its stored address (live false) unless it awaits
  // discovery. Once any peer is discovered, only entries whose recipient is among them run, live,
  // and an awaited entry runs as soon as its recipient appears. Busy peers are skipped either way.
  // No candidate gives nullopt, as in "others discovered only", where only z is present.
  const Case cases[] = {
      {"nothing discovered: stored address", {}, {}, 1, false},
      {"nothing discovered, one entry awaiting it", {}, {}, 2, false, {"2"}},
      {"discovered recipient", {peer("a")}, {}, 1, true},
      {"discovered recipient awaited", {peer("a")}, {}, 1, true, {"2"}},
      {"busy peer waits", {}, {"a"}, 2, false},
      {"undiscovered recipient waits", {peer("c")}, {}, 3, true},
      {"all busy", {}, {"a", "b", "c"}, std::nullopt, false},
      {"others discovered only", {peer("z")}, {}, std::nullopt, false},
  };
  for (const Case& c : cases) {
    const auto next = queue_rules::nextRunnable(queue, c.peers, c.busy, c.awaitingDiscovery);
    // ASSERT ends the test before next is dereferenced when its presence differs from the
    // expectation.
    ASSERT_EQ(next.has_value(), c.index.has_value()) << c.name;
    if (next) {
      EXPECT_EQ(next->index, *c.index) << c.name;
      EXPECT_EQ(next->livePeer.has_value(), c.live) << c.name;
    }
  }
}

ShareFile file(const QString& path) {
  ShareFile f;
  f.path = path;
  f.name = path;
  return f;
}

TEST(QueueRules, OnlyFilesNoEntryUsesAreReleased) {
  QueuedTransfer remaining = entry("2", "a");
  remaining.entries = {file("/b")};
  // /b is still used by the remaining entry and stays; the empty path is dropped, the repeated /a
  // is released once, and the order of first appearance is kept.
  const QList<ShareFile> release =
      queue_rules::filesToRelease({file("/a"), file("/b"), file(""), file("/a"), file("/c")}, {remaining});
  ASSERT_EQ(release.size(), 2);
  EXPECT_EQ(release[0].path, "/a");
  EXPECT_EQ(release[1].path, "/c");
}

TEST(SelectionRules, IdentityAndCanSend) {
  ShareFile alone = file("/p/a.txt");
  ShareFile inFolder = alone;
  inFolder.relativePath = QStringLiteral("p/a.txt");
  // Setting relativePath changes the identity, so one file picked alone and inside a folder counts
  // as two selections, while two separately built ShareFiles with the same path share a key.
  EXPECT_FALSE(selection_rules::identityOf(alone) == selection_rules::identityOf(inFolder));
  EXPECT_NE(selection_rules::identityKey(alone), selection_rules::identityKey(inFolder));
  EXPECT_EQ(selection_rules::identityKey(alone), selection_rules::identityKey(file("/p/a.txt")));

  ShareFile folder = inFolder;
  folder.kind = ShareEntryKind::directory;
  const ShareFile text = ShareFile::fromText(QStringLiteral("hello"));
  struct Case {
    const char* name;
    bool attaching;
    QList<ShareFile> entries;
    QList<NearbyPeer> recipients;
    bool canSend;
  };
  // Version 4 peers take only plain files, version 5 also takes text and folders, and one unable
  // recipient blocks the whole send, as in "folder to v4". An attachment in progress, no
  // recipients or no entries also block it.
  const Case cases[] = {
      {"files to v4", false, {alone}, {peer("a", 4)}, true},
      {"folder to v4", false, {alone, folder}, {peer("a", 6), peer("b", 4)}, false},
      {"text to v4", false, {text}, {peer("a", 4)}, false},
      {"text to v5", false, {text, folder}, {peer("a", 5)}, true},
      {"attaching", true, {alone}, {peer("a")}, false},
      {"no recipient", false, {alone}, {}, false},
      {"no entry", false, {}, {peer("a")}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(selection_rules::canSend(c.attaching, c.entries, c.recipients), c.canSend) << c.name;
  }
  // The local date and time form Photo-YYYYMMDD-HHMMSS.jpg with zero padding, so 7:08:09 becomes
  // 070809.
  EXPECT_EQ(selection_rules::capturedPhotoName(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9))),
            "Photo-20240305-070809.jpg");
}

TEST(HistoryRules, ClearingKeepsQueuedAndActiveTransfers) {
  using S = QueuedTransferStatus;
  // The failed and paused entries share /shared; only the failed entry uses /only-failed.
  QueuedTransfer failed = entry("f", "a", S::failed);
  failed.entries = {file("/shared"), file("/only-failed")};
  QueuedTransfer paused = entry("p", "a", S::paused);
  paused.entries = {file("/shared")};
  QList<TransferRecord> history;
  for (const char* id : {"done", "f", "p", "running", "received"}) {
    TransferRecord r;
    r.id = id;
    history.append(r);
  }
  // Clearing keeps only records held by a kept queue entry or a running id. "p" stays for its
  // paused entry and "running" for the running set, while the failed entry "f" leaves both the
  // history and the queue. Only files that no kept entry still uses are released, so /shared stays
  // with "p".
  const auto cleared = history_rules::clearHistory(history, {failed, paused}, {"running"});
  EXPECT_EQ(test_support::idsOf(cleared.history), QStringList({"p", "running"}));
  ASSERT_EQ(cleared.queue.size(), 1);
  EXPECT_EQ(cleared.queue[0].id, "p");
  ASSERT_EQ(cleared.filesToRelease.size(), 1);
  EXPECT_EQ(cleared.filesToRelease[0].path, "/only-failed");
}

TEST(HistoryRules, LocationsAreRestoredOnlyForUnclearedRecordsWithoutItems) {
  TransferRecord a;
  a.id = "a";
  a.direction = TransferDirection::received;
  a.files = {"x.png", "missing.txt", "y.txt"};
  TransferRecord cleared = a;
  cleared.id = "cleared";
  cleared.receivedItemsCleared = true;
  TransferRecord sent = a;
  sent.id = "sent";
  sent.direction = TransferDirection::sent;
  TransferRecord b = a;
  b.id = "b";
  b.files = {"y.txt", "z.txt"};
  const QList<TransferRecord> history = {a, cleared, sent, b};
  // Names come only from received records whose items were not cleared, each once in order of
  // first appearance; y.txt in b is a repeat, so only z.txt is added.
  EXPECT_EQ(history_rules::namesToLocate(history), QStringList({"x.png", "missing.txt", "y.txt", "z.txt"}));

  const auto located = [](const QString& name, const QString& where) {
    ReceivedFile f;
    f.name = name;
    f.location = where;
    return f;
  };
  bool changed = false;
  // Located files are matched by name into each eligible record in that record's own file order;
  // missing.txt has no location and gets no entry.
  const QList<TransferRecord> restored = history_rules::withLocatedFiles(
      history, {located("y.txt", "/old/y.txt"), located("x.png", "/r/x.png"), located("y.txt", "/r/y.txt")}, &changed);
  EXPECT_TRUE(changed);
  ASSERT_EQ(restored[0].receivedFiles.size(), 2);
  EXPECT_EQ(restored[0].receivedFiles[0].location, "/r/x.png");
  EXPECT_EQ(restored[0].receivedFiles[1].location, "/r/y.txt");  // the later one wins
  EXPECT_TRUE(restored[1].receivedFiles.isEmpty());
  EXPECT_TRUE(restored[2].receivedFiles.isEmpty());
  // b gets only y.txt, since z.txt was not located.
  ASSERT_EQ(restored[3].receivedFiles.size(), 1);
}

}  // namespace
