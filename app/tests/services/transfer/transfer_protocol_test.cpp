/*
 * Checks the transfer protocol's pure helpers: the supported version range and capability list,
 * the cleaning of transfer ids, relative paths and file names, the purpose field, and the readers
 * of the manifest, legacy manifest, offer and accept messages. Each test passes JSON or strings
 * straight to one helper. It either compares the value returned or takes the text of the thrown
 * error through formatErrorOf. manifestOf and entry build manifest messages so that each case
 * changes a single field. The tests share no state.
 */
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "services/transfer/transfer_protocol.h"
#include "shared/errors.h"
#include "tests/support/format_error.h"

using namespace transfer_protocol;
using test_support::formatErrorOf;

namespace {

TEST(TransferProtocol, VersionsAndCapabilities) {
  // The advanced range is 4 through 6: 3 and 7 both fall outside it.
  EXPECT_FALSE(isAdvancedTransferProtocolVersion(3));
  EXPECT_TRUE(isAdvancedTransferProtocolVersion(4));
  EXPECT_TRUE(isAdvancedTransferProtocolVersion(6));
  EXPECT_FALSE(isAdvancedTransferProtocolVersion(7));
  // The exact dump also pins the order of the capabilities.
  EXPECT_EQ(capabilitiesJson().dump(),
            R"(["resume","sha256","relativePaths","textPayloads","multipleRecipients","automaticScreenshots"])");

  const QStringList screenshots{QStringLiteral("resume"), QStringLiteral("automaticScreenshots")};
  EXPECT_TRUE(supportsAutomaticScreenshots(6, screenshots));
  // Version 9 still counts even though it is not an advanced version. The screenshot check needs
  // at least version 6 and the capability, with no upper bound.
  EXPECT_TRUE(supportsAutomaticScreenshots(9, screenshots));
  EXPECT_FALSE(supportsAutomaticScreenshots(5, screenshots));
  EXPECT_FALSE(supportsAutomaticScreenshots(6, {QStringLiteral("resume")}));
}

TEST(TransferProtocol, TransferIds) {
  // 128 characters is the longest id accepted; 129 is refused below, as are an empty id, '.', a
  // space and non-ASCII.
  const QString longest(128, QLatin1Char('a'));
  for (const QString& id : {QStringLiteral("Ab_9-z"), longest}) {
    EXPECT_EQ(_safeTransferId(id), id);
  }
  for (const QString& id : {QString(), QString(129, QLatin1Char('a')), QStringLiteral("a.b"),
                            QStringLiteral("a b"), QStringLiteral("\u00e9")}) {
    EXPECT_EQ(formatErrorOf([&] { _safeTransferId(id); }), QStringLiteral("The transfer ID is invalid."))
        << id.toStdString();
  }
}

TEST(TransferProtocol, RelativePaths) {
  struct Case {
    QString path;
    QString normalized;  // empty: refused
  };
  // Backslashes become '/', outer whitespace including tabs is trimmed and inner spaces stay. 1024
  // characters is the longest path accepted. Leading separators, empty segments, a trailing '/',
  // "." and ".." segments, a drive prefix, control characters and blank paths are refused.
  const Case cases[] = {
      {QStringLiteral("docs\\notes\\a.txt"), QStringLiteral("docs/notes/a.txt")},
      {QStringLiteral("  a/b.txt \t"), QStringLiteral("a/b.txt")},
      {QStringLiteral("a b/c d"), QStringLiteral("a b/c d")},
      {QString(1024, QLatin1Char('x')), QString(1024, QLatin1Char('x'))},
      {QString(1025, QLatin1Char('x')), {}},
      {QStringLiteral("/etc/passwd"), {}},
      {QStringLiteral("\\etc"), {}},
      {QStringLiteral("a//b"), {}},
      {QStringLiteral("a/"), {}},
      {QStringLiteral("./a"), {}},
      {QStringLiteral("a/../b"), {}},
      {QStringLiteral(".."), {}},
      {QStringLiteral("C:/a"), {}},
      {QStringLiteral("a/b\tc"), {}},
      {QStringLiteral("a/b\u0001"), {}},
      {QStringLiteral("   "), {}},
  };
  for (const Case& c : cases) {
    if (c.normalized.isEmpty()) {
      EXPECT_EQ(formatErrorOf([&] { _safeRelativePath(c.path); }),
                QStringLiteral("The transfer path is invalid."))
          << c.path.toStdString();
    } else {
      EXPECT_EQ(_safeRelativePath(c.path), c.normalized) << c.path.toStdString();
    }
  }
}

TEST(TransferProtocol, FileNames) {
  // Only the last component after '/' or '\\' is kept.
  EXPECT_EQ(_safeFileName(QStringLiteral("a/b/c.txt")), QStringLiteral("c.txt"));
  // The component " c.txt " is trimmed after the split, giving "c.txt".
  EXPECT_EQ(_safeFileName(QStringLiteral("a\\ c.txt ")), QStringLiteral("c.txt"));
  // Only "." and ".." as a whole name are refused; a name merely starting with dots is kept.
  EXPECT_EQ(_safeFileName(QStringLiteral("..a")), QStringLiteral("..a"));
  // "a/.." and "a/" fail because their last component is ".." or empty.
  for (const QString& name : {QString(), QStringLiteral("  "), QStringLiteral("."),
                              QStringLiteral("a/.."), QStringLiteral("a/")}) {
    EXPECT_EQ(formatErrorOf([&] { _safeFileName(name); }), QStringLiteral("Invalid file name."))
        << name.toStdString();
  }
}

TEST(TransferProtocol, Purposes) {
  // A missing or null purpose means standard; other values must be an exact string ("Standard"
  // fails on case).
  EXPECT_EQ(_parseTransferPurpose(Json::parse(R"({"type":"manifest"})")), TransferPurpose::standard);
  EXPECT_EQ(_parseTransferPurpose(Json::parse(R"({"purpose":null})")), TransferPurpose::standard);
  EXPECT_EQ(_parseTransferPurpose(Json::parse(R"({"purpose":"automaticScreenshot"})")),
            TransferPurpose::automaticScreenshot);
  for (const char* bad : {R"({"purpose":"Standard"})", R"({"purpose":1})"}) {
    EXPECT_EQ(formatErrorOf([&] { _parseTransferPurpose(Json::parse(bad)); }),
              QStringLiteral("The transfer purpose is invalid."));
  }
}

// Sets purpose to "standard" so that only the entries decide whether a case is accepted.
Json manifestOf(const Json& entries) {
  Json message = Json::object();
  message["type"] = "manifest";
  message["purpose"] = "standard";
  message["entries"] = entries;
  return message;
}

// The name is what follows the last '/'. With no '/', rfind gives npos and npos + 1 wraps to 0, so
// the name is the whole path; for "docs\\a.txt" the name keeps its backslash until the reader
// reduces it.
Json entry(const std::string& path, qint64 size = 1, const char* kind = "file") {
  Json json = Json::object();
  json["name"] = path.substr(path.rfind('/') + 1);
  json["path"] = path;
  json["size"] = size;
  json["kind"] = kind;
  return json;
}

TEST(TransferProtocol, ManifestEntriesAreValidated) {
  // The sizes add up to the largest total there is.
  const qint64 rest = std::numeric_limits<qint64>::max() - 5 - 3 - 2'097'124;
  const auto entries = _parseManifest(
      manifestOf(Json::array({entry("docs", 0, "directory"), entry("docs\\a.txt", 5), entry("t", 3, "text"),
                              entry("one frame", 2'097'124, "text"), entry("rest", rest)})));
  ASSERT_EQ(entries.size(), 5);
  // The path is normalized and the name is reduced to "a.txt", though entry() sent "docs\\a.txt"
  // as the name.
  EXPECT_EQ(entries[1], (ManifestEntry{QStringLiteral("docs/a.txt"), QStringLiteral("a.txt"), 5,
                                       ShareEntryKind::file}));
  EXPECT_EQ(entries[1].toJson().dump(), R"({"path":"docs/a.txt","name":"a.txt","size":5,"kind":"file"})");
  EXPECT_EQ(entries[2].kind, ShareEntryKind::text);

  Json withoutName = entry("b");
  withoutName.erase("name");
  Json floatSize = entry("b");
  floatSize["size"] = 1.0;
  struct Case {
    Json message;
    const char* error;
  };
  const Case cases[] = {
      {Json::parse(R"({"type":"offer","entries":[]})"), "The transfer manifest is missing."},
      {Json::parse(R"({"type":"manifest","files":[]})"), "The transfer manifest is missing."},
      {Json::parse(R"({"type":"manifest","entries":{}})"), "The transfer manifest is missing."},
      {manifestOf(Json::array()), "The transfer has an invalid entry count."},
      {manifestOf(Json::array({entry("a/b"), entry("a\\b")})), "The manifest contains duplicate paths."},
      {manifestOf(Json::array({entry(" a"), entry("a")})), "The manifest contains duplicate paths."},
      {manifestOf(Json::array({entry("../x")})), "The transfer path is invalid."},
      {manifestOf(Json::array({entry("d", 1, "directory")})), "The manifest contains an invalid size."},
      {manifestOf(Json::array({entry("f", -1)})), "The manifest contains an invalid size."},
      {manifestOf(Json::array({floatSize})), "The manifest contains an invalid size."},
      {manifestOf(Json::array({entry("t", 2'097'125, "text")})), "The manifest contains an invalid size."},
      {manifestOf(Json::array({entry("a", qint64(1) << 62), entry("b", qint64(1) << 62)})),
       "The manifest contains an invalid size."},
      {manifestOf(Json::array({entry("a", std::numeric_limits<qint64>::max()), entry("b", 1, "text")})),
       "The manifest contains an invalid size."},
      {manifestOf(Json::array({entry("f", 1, "folder")})), "The manifest contains an invalid entry."},
      {manifestOf(Json::array({withoutName})), "Invalid file name."},
      {manifestOf(Json::array({Json::array()})), "The manifest contains an invalid entry."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatErrorOf([&] { _parseManifest(c.message); }), QString::fromLatin1(c.error))
        << c.message.dump();
  }
}

TEST(TransferProtocol, ManifestEntryCountLimit) {
  Json entries = Json::array();
  // 5000 entries is the most accepted; the 5001st is refused.
  for (int i = 0; i < 5000; ++i) {
    entries.push_back(entry("f" + std::to_string(i)));
  }
  EXPECT_EQ(_parseManifest(manifestOf(entries)).size(), 5000);
  entries.push_back(entry("one-more"));
  EXPECT_EQ(formatErrorOf([&] { _parseManifest(manifestOf(entries)); }),
            QStringLiteral("The transfer has an invalid entry count."));
}

TEST(TransferProtocol, LegacyManifest) {
  Json files = Json::array();
  // The legacy reader accepts 1000 files, refuses 1001 and also refuses none, with one text.
  for (int i = 0; i < 1000; ++i) {
    files.push_back(Json{{"name", "f" + std::to_string(i)}, {"size", i}});
  }
  Json message = {{"type", "manifest"}, {"files", files}};
  const auto parsed = _parseLegacyManifest(message);
  ASSERT_EQ(parsed.size(), 1000);
  EXPECT_EQ(parsed[7], (LegacyManifestFile{QStringLiteral("f7"), 7}));

  message["files"].push_back(Json{{"name", "extra"}, {"size", 1}});
  const QString invalidCount = QStringLiteral("The transfer contains an invalid number of files.");
  EXPECT_EQ(formatErrorOf([&] { _parseLegacyManifest(message); }), invalidCount);
  EXPECT_EQ(formatErrorOf([&] { _parseLegacyManifest(Json::parse(R"({"type":"manifest","files":[]})")); }),
            invalidCount);
  EXPECT_EQ(formatErrorOf([&] { _parseLegacyManifest(Json::parse(R"({"type":"accept","files":[]})")); }),
            QStringLiteral("The transfer manifest is missing."));
  // A file without a size is refused; only that some error is raised is checked, not its text.
  EXPECT_FALSE(
      formatErrorOf([&] { _parseLegacyManifest(Json::parse(R"({"type":"manifest","files":[{"name":"a"}]})")); })
          .isEmpty());
  // The legacy total has the same overflow check: 2^62 + 2^62 is refused.
  const qint64 half = qint64(1) << 62;
  const Json overflowing = {{"type", "manifest"},
                            {"files", {Json{{"name", "a"}, {"size", half}}, Json{{"name", "b"}, {"size", half}}}}};
  EXPECT_EQ(formatErrorOf([&] { _parseLegacyManifest(overflowing); }),
            QStringLiteral("The manifest contains an invalid size."));
}

TEST(TransferProtocol, Offers) {
  const Json v4 = Json::parse(
      R"({"type":"offer","version":6,"transferId":"t-1","senderId":"s","senderName":"Ann",)"
      R"("publicKey":"BAE=","capabilities":[],"resumeToken":"tok"})");
  const Offer offer = _parseOffer(v4);
  EXPECT_EQ(offer.version, 6);
  EXPECT_EQ(offer.transferId, QStringLiteral("t-1"));
  EXPECT_EQ(offer.publicKey, QByteArray("\x04\x01", 2));
  EXPECT_EQ(offer.resumeToken, QStringLiteral("tok"));

  // A version 3 offer needs no transferId, and its resumeToken reads as none even though the
  // message still carries one.
  Json legacy = v4;
  legacy["version"] = 3;
  legacy.erase("transferId");
  EXPECT_EQ(_parseOffer(legacy).transferId, std::nullopt);
  EXPECT_EQ(_parseOffer(legacy).resumeToken, std::nullopt);

  const QString unsupported = QStringLiteral("Unsupported transfer request.");
  struct Case {
    const char* key;
    Json value;  // null: removed
    QString error;
  };
  // Removed keys are written as nullptr here, so a missing version is unsupported, a version 6
  // offer without a transferId has an invalid id, and one without a senderId is incomplete. A
  // version must be an integer within the advanced range.
  const Case cases[] = {
      {"version", 7, unsupported},
      {"version", "5", unsupported},
      {"version", 5.0, unsupported},
      {"version", nullptr, unsupported},
      {"type", "offerReady", unsupported},
      {"transferId", 5, QStringLiteral("The transfer ID is invalid.")},
      {"transferId", "a.b", QStringLiteral("The transfer ID is invalid.")},
      {"transferId", nullptr, QStringLiteral("The transfer ID is invalid.")},
      {"publicKey", "not base64!", QStringLiteral("The offer is incomplete.")},
      {"senderId", nullptr, QStringLiteral("The offer is incomplete.")},
  };
  for (const Case& c : cases) {
    Json message = v4;
    if (c.value.is_null()) {
      message.erase(c.key);
    } else {
      message[c.key] = c.value;
    }
    EXPECT_EQ(formatErrorOf([&] { _parseOffer(message); }), c.error) << message.dump();
  }
}

TEST(TransferProtocol, AcceptGrants) {
  const AcceptGrant grant =
      _parseAccept(Json::parse(R"({"type":"accept","resumeToken":"r","offsets":{"a":3,"c":"x"},"completed":["b",4]})"));
  EXPECT_EQ(grant.resumeToken, QStringLiteral("r"));
  EXPECT_EQ(grant.offsets.size(), 2);
  EXPECT_EQ(grant.offsets.value(QStringLiteral("a")), 3);
  // The default 0 is never used because "c" is present; its stored value is empty.
  EXPECT_EQ(grant.offsets.value(QStringLiteral("c"), 0), std::nullopt);
  EXPECT_EQ(grant.completed, QStringList{QStringLiteral("b")});

  // offsets and completed may be left out; they then read as empty.
  const AcceptGrant bare = _parseAccept(Json::parse(R"({"type":"accept","resumeToken":"r"})"));
  EXPECT_TRUE(bare.offsets.isEmpty());
  EXPECT_TRUE(bare.completed.isEmpty());

  // A missing, empty or non-string resume token gives one text.
  for (const char* bad : {R"({"type":"accept"})", R"({"type":"accept","resumeToken":""})",
                          R"({"type":"accept","resumeToken":1})"}) {
    EXPECT_EQ(formatErrorOf([&] { _parseAccept(Json::parse(bad)); }),
              QStringLiteral("The resume token is missing."));
  }
  // A message with no type and offsets given as an array is refused; only that some error is
  // raised is checked.
  EXPECT_FALSE(formatErrorOf([&] { _parseAccept(Json::parse(R"({"resumeToken":"r","offsets":[]})")); }).isEmpty());
}

}  // namespace
