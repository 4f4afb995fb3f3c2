/*
 * Tests the reading, writing and trimming rules for the saved state: history, queue, settings and
 * device id. Reading stops at the first element that does not parse and reports this through the
 * whole flag, while the 100-record cap on history cuts the list without clearing that flag. Text
 * that is not a JSON array throws FormatError, but unreadable settings fall back to defaults
 * instead. The trimming tests fix which history records are saved and which stay in memory when
 * queued or running transfers refer to them.
 */
#include "controllers/state_file_rules.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shared/errors.h"
#include "tests/support/ids.h"

namespace {

using namespace state_files;

TransferRecord record(const QString& id, TransferDirection direction = TransferDirection::sent) {
  TransferRecord r;
  r.id = id;
  r.peerName = QStringLiteral("Peer");
  r.direction = direction;
  r.startedAt = Timestamp::fromMicrosecondsSinceEpoch(1'000'000);
  return r;
}

QueuedTransfer queued(const QString& id, const QString& status = QStringLiteral("pending")) {
  QueuedTransfer q;
  q.id = id;
  q.peerId = QStringLiteral("peer");
  q.peerName = QStringLiteral("Peer");
  q.peerAddress = QStringLiteral("10.0.0.2");
  // The status name must be valid, since the optional from enumFromName is dereferenced without a
  // check.
  q.status = *enumFromName<QueuedTransferStatus>(status);
  return q;
}

// Serialises a JSON array to the bytes the readers take.
QByteArray array(const Json& items) { return QByteArray::fromStdString(items.dump()); }

TEST(StateFileRules, HistoryLoadsItsFirstHundredRecords) {
  Json items = Json::array();
  for (int i = 0; i < 150; ++i) {
    items.push_back(record(QString::number(i)).toJson());
  }
  bool whole = true;
  // Records 0 to 99 are read and 100 to 149 are left.
  const QList<TransferRecord> history = readHistory(array(items), &whole);
  ASSERT_EQ(history.size(), 100);
  EXPECT_EQ(history.first().id, "0");
  EXPECT_EQ(history.last().id, "99");
  EXPECT_TRUE(whole);  // the rest is left by rule, not lost to damage
}

TEST(StateFileRules, TheFirstBadElementEndsTheReading) {
  Json items = Json::array({queued("a").toJson(), queued("b").toJson(), queued("c").toJson(), queued("d").toJson()});
  // An unknown status makes element c unreadable; d is valid but never read, because reading stops
  // at the first failure.
  items[2]["status"] = "sleeping";
  bool whole = true;
  const QList<QueuedTransfer> queue = readQueue(array(items), &whole);
  ASSERT_EQ(queue.size(), 2);
  EXPECT_EQ(queue[1].id, "b");
  EXPECT_FALSE(whole);

  // A bare number is a bad element too, so only x is read.
  Json history = Json::array({record("x").toJson(), Json(5), record("y").toJson()});
  whole = true;
  EXPECT_EQ(readHistory(array(history), &whole).size(), 1);
  EXPECT_FALSE(whole);
}

TEST(StateFileRules, TextThatIsNoArrayFails) {
  // An object, non-JSON text, truncated JSON and a JSON string all throw; these use the
  // one-argument overloads.
  for (const char* text : {"{}", "not json", "[1,", "\"text\""}) {
    EXPECT_THROW(readHistory(text), FormatError) << text;
    EXPECT_THROW(readQueue(text), FormatError) << text;
  }
  EXPECT_TRUE(readHistory("[]").isEmpty());
}

TEST(StateFileRules, UnreadableSettingsGiveTheDefaultsWithTheHostName) {
  // No file, a non-object, broken JSON, a wrongly typed field and a number all give the defaults;
  // a wrong type in one field discards the whole object, not just that field.
  const std::optional<QByteArray> cases[] = {std::nullopt, QByteArray("[]"), QByteArray("{bad"),
                                             QByteArray(R"({"visible": "no"})"), QByteArray("7")};
  for (const auto& text : cases) {
    bool whole = true;
    const KestrovaneSettings settings = readSettings(text, QStringLiteral("  Host  PC "), &whole);
    EXPECT_EQ(settings, defaultSettings(QStringLiteral("  Host  PC "))) << (text ? text->constData() : "none");
    EXPECT_EQ(whole, !text) << (text ? text->constData() : "none");  // no file is no damage
    EXPECT_EQ(settings.deviceName, "  Host  PC ");  // as the host gave it
    EXPECT_EQ(settings.receiveFolderName, "Kestrovane");
    EXPECT_TRUE(settings.visible);
  }
  bool whole = true;
  // A valid object naming only some fields is read, and whole stays true.
  const KestrovaneSettings stored =
      readSettings(QByteArray(R"({"deviceName": "Desk", "visible": false})"), "Host", &whole);
  EXPECT_TRUE(whole);
  EXPECT_EQ(stored.deviceName, "Desk");
  EXPECT_FALSE(stored.visible);
}

TEST(StateFileRules, DeviceIdComesOnlyFromAnObjectWithATextId) {
  EXPECT_EQ(readDeviceId(R"({"id": "abc"})"), "abc");
  EXPECT_EQ(readDeviceId(encodeDeviceId(QStringLiteral("x-y_z"))), "x-y_z");
  // The encoding is compact JSON with no spaces.
  EXPECT_EQ(encodeDeviceId(QStringLiteral("abc")), R"({"id":"abc"})");
  // A missing, numeric or null id, an array, empty text and broken JSON all throw.
  for (const char* text : {"{}", R"({"id": 5})", R"({"id": null})", "[]", "", "{"}) {
    EXPECT_THROW(readDeviceId(text), FormatError) << text;
  }
}

// A queued transfer never loses its record: the records of queued transfers
// are kept first, then the newest of the rest, all in history order.
TEST(StateFileRules, HistoryToSaveKeepsQueuedRecordsFirst) {
  QList<TransferRecord> history;
  for (int i = 0; i < 120; ++i) {
    history.append(record(QString::number(i)));
  }
  // Ids 5, 110 and 119 are queued. With 120 records and a cap of 100, those 3 are kept and 97 of
  // the rest fill the remaining slots, giving 0 to 97 and then 110 and 119, all in history order.
  const QList<QueuedTransfer> queue = {queued("110", "paused"), queued("119", "failed"), queued("5")};
  const QList<TransferRecord> saved = historyToSave(history, queue);
  ASSERT_EQ(saved.size(), 100);
  const QStringList ids = test_support::idsOf(saved);
  QStringList newest;
  for (int i = 0; i <= 97; ++i) newest.append(QString::number(i));
  EXPECT_EQ(ids.mid(0, 98), newest);
  EXPECT_EQ(ids.mid(98), QStringList({"110", "119"}));

  // Under the cap nothing is dropped.
  EXPECT_EQ(historyToSave(history.mid(0, 3), {}).size(), 3);
}

// The history in memory keeps what history.json keeps, and beyond 100 the
// records of every queued or running transfer too; the rest goes.
TEST(StateFileRules, HistoryInMemoryKeepsTheSavedRecordsAndEveryQueuedOrRunningOne) {
  QList<TransferRecord> history;
  for (int i = 0; i < 130; ++i) {
    history.append(record(QString::number(i)));
  }
  QList<QueuedTransfer> queue;
  for (int i = 10; i < 120; ++i) {
    queue.append(queued(QString::number(i)));
  }
  // Third row: queued 10 and 11 are among the first 100 and running 125 takes one slot, so the
  // first 99 plus 125 remain. Fourth row: 110 queued and 2 running ids make 112, over 100, so all
  // of them are kept and no other record is.
  const struct {
    const char* name;
    QList<TransferRecord> history;
    QList<QueuedTransfer> queue;
    QSet<QString> running;
    QStringList kept;  // empty: all of them
  } cases[] = {
      {"a hundred or fewer", history.mid(0, 100), {}, {}, {}},
      {"the newest hundred", history, {}, {}, test_support::idsOf(history.mid(0, 100))},
      {"queued and running first", history, queue.mid(0, 2), {QStringLiteral("125")},
       test_support::idsOf(history.mid(0, 99)) + QStringList{"125"}},
      {"every queued one beyond a hundred", history, queue, {QStringLiteral("0"), QStringLiteral("129")},
       QStringList{"0"} + test_support::idsOf(history.mid(10, 110)) + QStringList{"129"}},
  };
  for (const auto& c : cases) {
    const QStringList kept = test_support::idsOf(historyToKeep(c.history, c.queue, c.running));
    EXPECT_EQ(kept, c.kept.isEmpty() ? test_support::idsOf(c.history) : c.kept) << c.name;
  }
}

// Only a received transfer the last run left going ends with the restart;
// a send waits in the queue for its next start.
TEST(StateFileRules, InterruptedReceivesEndFailedWhenARunStarts) {
  using D = TransferDirection;
  using S = TransferState;
  const struct {
    D direction;
    S state;
    S after;
  } cases[] = {
      {D::received, S::transferring, S::failed}, {D::received, S::waiting, S::failed},
      {D::received, S::complete, S::complete},   {D::received, S::cancelled, S::cancelled},
      {D::sent, S::transferring, S::transferring}, {D::sent, S::waiting, S::waiting},
  };
  QList<TransferRecord> history;
  for (const auto& c : cases) {
    // Each id is the list size before appending, "0" to "5", so started[i] lines up with cases[i].
    history.append(record(QString::number(history.size()), c.direction).copyWith({.state = c.state}));
  }
  const QList<TransferRecord> started = withInterruptedReceivesEnded(history, QStringLiteral("Lost."));
  ASSERT_EQ(started.size(), history.size());
  for (qsizetype i = 0; i < started.size(); ++i) {
    EXPECT_EQ(started[i].state, cases[i].after) << i;
    // Only records whose state changed get the error text; unchanged ones keep no error.
    EXPECT_EQ(started[i].error, cases[i].after == cases[i].state ? std::nullopt : std::optional(QStringLiteral("Lost.")))
        << i;
  }
}

TEST(StateFileRules, TheQueueIsWrittenUpToAHundredEntries) {
  QList<QueuedTransfer> queue;
  for (int i = 0; i < 130; ++i) queue.append(queued(QString::number(i)));
  // Encoding keeps at most 100 entries; below that, the round trip returns equal entries.
  EXPECT_EQ(readQueue(encodeQueue(queue)).size(), 100);
  EXPECT_EQ(readQueue(encodeQueue(queue.mid(0, 2))), queue.mid(0, 2));
}

}  // namespace
