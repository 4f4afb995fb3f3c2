#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "models/json_fields.h"
#include "models/nearby_peer.h"
#include "models/queued_transfer.h"
#include "models/received_file.h"
#include "models/share_file.h"
#include "models/transfer_record.h"
#include "shared/errors.h"

namespace {

Json parse(const char* text) { return Json::parse(text); }

// `base` with `key` replaced by `value` (a JSON text), or removed when value is null.
Json with(Json base, const char* key, const char* value) {
  if (value == nullptr) {
    base.erase(key);
  } else {
    base[key] = Json::parse(value);
  }
  return base;
}

TEST(Enums, NamesAndTextForms) {
  EXPECT_EQ(enumName(TransferPurpose::automaticScreenshot), QStringLiteral("automaticScreenshot"));
  EXPECT_EQ(enumText(ShareEntryKind::text), QStringLiteral("ShareEntryKind.text"));
  EXPECT_EQ(enumFromName<TransferState>(u"cancelled"), TransferState::cancelled);
  EXPECT_EQ(enumFromName<TransferState>(u"Cancelled"), std::nullopt);
  EXPECT_EQ(enumFromName<QueuedTransferStatus>(u"failed"), QueuedTransferStatus::failed);
}

const char* const shareFileJson =
    R"({"path":"/home/u/a.txt","name":"a.txt","size":5,"relativePath":"docs/a.txt","kind":"file","text":null})";

TEST(ShareFileRecord, WritesKeysInOrderAndReadsBack) {
  const ShareFile entry = ShareFile::fromJson(parse(shareFileJson));
  EXPECT_EQ(entry.path, QStringLiteral("/home/u/a.txt"));
  EXPECT_EQ(entry.relativePath, QStringLiteral("docs/a.txt"));
  EXPECT_EQ(entry.text, std::nullopt);
  EXPECT_EQ(entry.toJson().dump(), shareFileJson);

  const ShareFile text = ShareFile::fromText(QStringLiteral("h\u00e9llo"));
  EXPECT_EQ(text.name, QStringLiteral("Clipboard text"));
  EXPECT_EQ(text.path, QString());
  EXPECT_EQ(text.size, 6);  // UTF-8 bytes, not characters
  EXPECT_TRUE(text.isText());
  EXPECT_EQ(text.relativePath, std::nullopt);
  EXPECT_EQ(ShareFile::fromJson(text.toJson()), text);
}

TEST(ShareFileRecord, MetadataUsesRelativePathOrName) {
  ShareFile entry = ShareFile::fromJson(parse(shareFileJson));
  EXPECT_EQ(entry.toMetadata().dump(), R"({"name":"a.txt","path":"docs/a.txt","size":5,"kind":"file"})");
  entry.relativePath.reset();
  entry.kind = ShareEntryKind::directory;
  EXPECT_EQ(entry.toMetadata().dump(), R"({"name":"a.txt","path":"a.txt","size":5,"kind":"directory"})");
}

TEST(ShareFileRecord, OptionalKeysTakeDefaults) {
  const Json minimal = parse(R"({"path":"p","name":"n","size":0})");
  const ShareFile entry = ShareFile::fromJson(minimal);
  EXPECT_EQ(entry.kind, ShareEntryKind::file);
  EXPECT_EQ(entry.relativePath, std::nullopt);
  EXPECT_EQ(ShareFile::fromJson(with(minimal, "kind", "null")).kind, ShareEntryKind::file);
  EXPECT_EQ(ShareFile::fromJson(with(minimal, "kind", R"("text")")).kind, ShareEntryKind::text);
}

TEST(ShareFileRecord, RefusesMissingAndMistypedValues) {
  const Json base = parse(shareFileJson);
  const struct {
    const char* key;
    const char* value;  // nullptr: key removed
  } cases[] = {
      {"path", nullptr},       {"path", "null"},       {"name", "3"},          {"size", nullptr},
      {"size", R"("5")"},      {"size", "5.0"},        {"kind", R"("folder")"}, {"kind", R"("File")"},
      {"kind", "2"},           {"relativePath", "7"},  {"text", "false"},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(ShareFile::fromJson(with(base, c.key, c.value)), FormatError)
        << c.key << " = " << (c.value ? c.value : "(absent)");
  }
  EXPECT_THROW(ShareFile::fromJson(parse("[]")), FormatError);
}

TEST(ReceivedFileRecord, RoundTripAndRequiredKeys) {
  const char* text =
      R"({"name":"note","location":"clipboard://abc/note","size":4,"relativePath":null,"kind":"text","text":"hi!!"})";
  const ReceivedFile file = ReceivedFile::fromJson(parse(text));
  EXPECT_TRUE(file.isText());
  EXPECT_EQ(file.text, QStringLiteral("hi!!"));
  EXPECT_EQ(file.toJson().dump(), text);
  EXPECT_EQ(ReceivedFile::fromJson(parse(R"({"name":"a","location":"/x/a","size":1})")).kind,
            ShareEntryKind::file);
  for (const char* key : {"name", "location", "size"}) {
    EXPECT_THROW(ReceivedFile::fromJson(with(parse(text), key, nullptr)), FormatError) << key;
  }
}

const char* const recordJson =
    R"({"id":"t1","peerName":"Desk","files":["a.txt","dir/b.txt"],"totalBytes":300,)"
    R"("transferredBytes":120,"direction":"received","state":"transferring",)"
    R"("startedAt":"2024-03-05T14:07:09.123456","error":null,"verificationCode":"123456",)"
    R"("receivedFiles":[{"name":"a.txt","location":"/d/a.txt","size":100,"relativePath":"a.txt","kind":"file","text":null}],)"
    R"("receivedItemsCleared":false})";

TEST(TransferRecordJson, WritesKeysInOrderAndReadsBack) {
  const TransferRecord record = TransferRecord::fromJson(parse(recordJson));
  EXPECT_EQ(record.files, (QStringList{"a.txt", "dir/b.txt"}));
  EXPECT_EQ(record.direction, TransferDirection::received);
  EXPECT_EQ(record.startedAt.toIsoString(), QStringLiteral("2024-03-05T14:07:09.123456"));
  ASSERT_EQ(record.receivedFiles.size(), 1);
  EXPECT_EQ(record.receivedFiles[0].location, QStringLiteral("/d/a.txt"));
  EXPECT_EQ(record.toJson().dump(), recordJson);
}

TEST(TransferRecordJson, OptionalKeysTakeDefaults) {
  Json json = parse(recordJson);
  for (const char* key : {"error", "verificationCode", "receivedFiles", "receivedItemsCleared"}) {
    json.erase(key);
  }
  const TransferRecord record = TransferRecord::fromJson(json);
  EXPECT_EQ(record.error, std::nullopt);
  EXPECT_EQ(record.verificationCode, std::nullopt);
  EXPECT_TRUE(record.receivedFiles.isEmpty());
  EXPECT_FALSE(record.receivedItemsCleared);
}

TEST(TransferRecordJson, RefusesMissingAndMistypedValues) {
  const Json base = parse(recordJson);
  const struct {
    const char* key;
    const char* value;
  } cases[] = {
      {"id", nullptr},
      {"peerName", "null"},
      {"files", R"("a.txt")"},
      {"files", R"(["a", 2])"},
      {"totalBytes", "1.5"},
      {"transferredBytes", nullptr},
      {"direction", R"("sideways")"},
      {"state", nullptr},
      {"state", R"("paused")"},
      {"startedAt", R"("last week")"},
      {"startedAt", "1709647629"},
      {"error", "1"},
      {"verificationCode", "123456"},
      {"receivedFiles", "{}"},
      {"receivedFiles", R"([{"name":"a"}])"},
      {"receivedItemsCleared", R"("yes")"},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(TransferRecord::fromJson(with(base, c.key, c.value)), FormatError)
        << c.key << " = " << (c.value ? c.value : "(absent)");
  }
}

TEST(TransferRecordValues, ProgressIsClamped) {
  TransferRecord record;
  const struct {
    qint64 transferred, total;
    double progress;
  } cases[] = {{0, 0, 0.0}, {5, 0, 0.0}, {50, 200, 0.25}, {300, 200, 1.0}, {-10, 200, 0.0}};
  for (const auto& c : cases) {
    record.transferredBytes = c.transferred;
    record.totalBytes = c.total;
    EXPECT_DOUBLE_EQ(record.progress(), c.progress) << c.transferred << "/" << c.total;
  }
}

TEST(TransferRecordValues, CopyWithReplacesOnlyWhatIsGiven) {
  const TransferRecord record = TransferRecord::fromJson(parse(recordJson));

  const TransferRecord failed =
      record.copyWith({.state = TransferState::failed, .error = QStringLiteral("Broken.")});
  EXPECT_EQ(failed.state, TransferState::failed);
  EXPECT_EQ(failed.error, QStringLiteral("Broken."));
  EXPECT_EQ(failed.transferredBytes, record.transferredBytes);
  EXPECT_EQ(failed.verificationCode, record.verificationCode);
  EXPECT_EQ(failed.receivedFiles, record.receivedFiles);

  // clearError wins over a given error text.
  const TransferRecord cleared = failed.copyWith({.error = QStringLiteral("Other."), .clearError = true});
  EXPECT_EQ(cleared.error, std::nullopt);
  EXPECT_EQ(failed.copyWith({}).error, QStringLiteral("Broken."));

  const TransferRecord emptied = record.copyWith(
      {.transferredBytes = 300, .verificationCode = QStringLiteral("654321"),
       .receivedFiles = QList<ReceivedFile>{}, .receivedItemsCleared = true});
  EXPECT_EQ(emptied.transferredBytes, 300);
  EXPECT_EQ(emptied.verificationCode, QStringLiteral("654321"));
  EXPECT_TRUE(emptied.receivedFiles.isEmpty());
  EXPECT_TRUE(emptied.receivedItemsCleared);
  EXPECT_EQ(emptied.id, record.id);
  EXPECT_EQ(emptied.files, record.files);
  EXPECT_EQ(emptied.startedAt, record.startedAt);
}

const char* const queuedJson =
    R"({"id":"q1","peerId":"p1","peerName":"Laptop","peerAddress":"192.168.1.20","peerPort":53400,)"
    R"("peerPublicKey":"BAECAw==","peerPlatform":"linux","peerProtocolVersion":6,)"
    R"("peerCapabilities":["resume","screenshots"],)"
    R"("entries":[{"path":"/a","name":"a","size":1,"relativePath":null,"kind":"file","text":null}],)"
    R"("createdAt":"2024-03-05T14:07:09.500","purpose":"automaticScreenshot","status":"paused","resumeToken":"tok"})";

TEST(QueuedTransferJson, WritesKeysInOrderAndReadsBack) {
  const QueuedTransfer transfer = QueuedTransfer::fromJson(parse(queuedJson));
  EXPECT_EQ(transfer.peerPublicKey, QByteArray("\x04\x01\x02\x03", 4));
  EXPECT_EQ(transfer.peerCapabilities, (QStringList{"resume", "screenshots"}));
  EXPECT_EQ(transfer.purpose, TransferPurpose::automaticScreenshot);
  EXPECT_EQ(transfer.status, QueuedTransferStatus::paused);
  EXPECT_EQ(transfer.toJson().dump(), queuedJson);
}

TEST(QueuedTransferJson, OptionalKeysTakeDefaults) {
  Json json = parse(queuedJson);
  for (const char* key : {"peerProtocolVersion", "purpose", "status"}) {
    json.erase(key);
  }
  json["peerCapabilities"] = parse(R"(["resume", 7, "resume", null])");
  json["resumeToken"] = nullptr;
  const QueuedTransfer transfer = QueuedTransfer::fromJson(json);
  EXPECT_EQ(transfer.peerProtocolVersion, 3);
  EXPECT_EQ(transfer.peerCapabilities, QStringList{"resume"});
  EXPECT_EQ(transfer.purpose, TransferPurpose::standard);
  EXPECT_EQ(transfer.status, QueuedTransferStatus::pending);
  EXPECT_EQ(transfer.resumeToken, std::nullopt);
  json.erase("peerCapabilities");
  json.erase("resumeToken");
  EXPECT_TRUE(QueuedTransfer::fromJson(json).peerCapabilities.isEmpty());
}

TEST(QueuedTransferJson, RefusesMissingAndMistypedValues) {
  const Json base = parse(queuedJson);
  const struct {
    const char* key;
    const char* value;
  } cases[] = {
      {"peerId", nullptr},
      {"peerAddress", "null"},
      {"peerPort", R"("53400")"},
      {"peerPublicKey", R"("not base64!")"},
      {"peerPublicKey", "[4,1,2,3]"},
      {"peerPlatform", nullptr},
      {"peerProtocolVersion", R"("6")"},
      {"peerCapabilities", R"("resume")"},
      {"entries", nullptr},
      {"entries", R"([{"path":"/a","name":"a","size":1,"kind":"folder"}])"},
      {"entries", "[null]"},
      {"createdAt", R"("2024-99-99")"},
      {"purpose", R"("urgent")"},
      {"status", R"("done")"},
      {"resumeToken", "5"},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(QueuedTransfer::fromJson(with(base, c.key, c.value)), FormatError)
        << c.key << " = " << (c.value ? c.value : "(absent)");
  }
}

TEST(QueuedTransferValues, CopyWithReplacesButNeverRemovesToken) {
  const QueuedTransfer transfer = QueuedTransfer::fromJson(parse(queuedJson));
  const QueuedTransfer kept = transfer.copyWith({.status = QueuedTransferStatus::failed});
  EXPECT_EQ(kept.status, QueuedTransferStatus::failed);
  EXPECT_EQ(kept.resumeToken, QStringLiteral("tok"));
  const QueuedTransfer replaced = transfer.copyWith({.resumeToken = QStringLiteral("new")});
  EXPECT_EQ(replaced.resumeToken, QStringLiteral("new"));
  EXPECT_EQ(replaced.status, QueuedTransferStatus::paused);
  EXPECT_EQ(replaced.entries, transfer.entries);
  EXPECT_EQ(replaced.createdAt, transfer.createdAt);
}

TEST(QueuedTransferValues, PeerIsTheLiveOneOrRebuiltFromStoredFields) {
  QueuedTransfer transfer = QueuedTransfer::fromJson(parse(queuedJson));

  NearbyPeer live;
  live.id = QStringLiteral("p1");
  live.name = QStringLiteral("Laptop (renamed)");
  live.address = QHostAddress(QStringLiteral("10.0.0.9"));
  EXPECT_EQ(transfer.peer(live), live);

  const Timestamp before = Timestamp::now();
  const NearbyPeer rebuilt = transfer.peer(std::nullopt);
  EXPECT_EQ(rebuilt.id, QStringLiteral("p1"));
  EXPECT_EQ(rebuilt.name, QStringLiteral("Laptop"));
  EXPECT_EQ(rebuilt.address, QHostAddress(QStringLiteral("192.168.1.20")));
  EXPECT_EQ(rebuilt.port, 53400);
  EXPECT_EQ(rebuilt.publicKey, transfer.peerPublicKey);
  EXPECT_EQ(rebuilt.platform, QStringLiteral("linux"));
  EXPECT_EQ(rebuilt.transferVersion, 6);
  EXPECT_EQ(rebuilt.capabilities, transfer.peerCapabilities);
  EXPECT_TRUE(rebuilt.automaticScreenshotSourceIds.isEmpty());
  EXPECT_GE(rebuilt.lastSeen, before);

  for (const char* address : {"fe80::1", "2001:db8::7", "::ffff:10.1.2.3"}) {
    transfer.peerAddress = QString::fromLatin1(address);
    EXPECT_EQ(transfer.peer(std::nullopt).address, QHostAddress(transfer.peerAddress)) << address;
  }
  for (const char* address : {"laptop.local", "", "1.2.3", "192.168.1.300", " 10.0.0.1"}) {
    transfer.peerAddress = QString::fromLatin1(address);
    EXPECT_THROW(transfer.peer(std::nullopt), FormatError) << address;
  }
}

}  // namespace

// Peers' messages are read by json_fields::parse: it must read every text as
// the library's own reader does, keys in order, a repeated key in its first
// place with its last value, also in an object large enough for its index.
TEST(JsonText, ReadsAsTheLibraryReads) {
  std::string large = "{";
  for (int i = 0; i < 40; ++i) large += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  large += "\"k3\":\"again\",\"k39\":[1],\"z\":{\"k3\":1,\"k3\":2}}";
  const std::string texts[] = {
      R"({"type":"accept","offsets":{"a/b":0,"c":12},"completed":["x"]})",
      R"({"b":1,"a":2,"b":3})",
      R"([1,-2,18446744073709551615,1.5e3,"\u00e9\n",true,false,null,{},[],[[{"a":[]}]]])",
      R"("only a text")",
      R"(  {"nested":{"deeper":{"a":1,"a":{"b":2}}}}  )",
      large,
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const std::optional<Json> read = json_fields::parse(text.data(), text.data() + text.size());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->dump(), Json::parse(text).dump());
  }
  for (const std::string text : {"", "{", R"({"a":1}x)", R"({"a" 1})", "[1,]", "{\"a\":\"\x01\"}", "nul"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(json_fields::parse(text.data(), text.data() + text.size()).has_value());
  }
}
