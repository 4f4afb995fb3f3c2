// The readings of the messages after the manifest: what each refuses, with
// which text, and what it lets through for a later check. The writers' keys
// are pinned by the wire tests.
#include <optional>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "services/transfer/transfer_messages.h"
#include "shared/errors.h"
#include "tests/support/format_error.h"

using namespace transfer_protocol;
using test_support::formatErrorOf;

namespace {

// `base` with `key` set to `value`, or removed when `value` is absent.
Json with(Json base, const char* key, const std::optional<Json>& value) {
  // Takes `base` by value, so the caller's message is never changed and every case in
  // expectRefused starts from the same valid message.
  if (value) {
    base[key] = *value;
  } else {
    base.erase(key);
  }
  return base;
}

// One change to a valid message (set or remove one key), paired with the exact error text its
// reader must give.
struct Malformed {
  const char* key;
  std::optional<Json> value;  // none: the key is removed
  // Compared through QString::fromLatin1, so the expected text must be plain Latin-1.
  const char* error;
};

// Each case of `cases` applied to `valid` fails `read` with the case's text.
template <class Read>
void expectRefused(const Json& valid, const std::vector<Malformed>& cases, Read read) {
  // The unchanged message must read with no error (formatErrorOf then gives an empty string);
  // asserting this first stops the test, so the cases below cannot pass or fail because the base
  // message was already bad.
  ASSERT_EQ(formatErrorOf([&] { read(valid); }), QString()) << valid.dump();
  for (const Malformed& c : cases) {
    // Each case changes only the valid message, so a case's result never depends on earlier cases.
    const Json message = with(valid, c.key, c.value);
    EXPECT_EQ(formatErrorOf([&] { read(message); }), QString::fromLatin1(c.error)) << message.dump();
  }
}

// nlohmann stores this as an unsigned integer, so it is still an integer and only a range check
// refuses it.
const Json kHuge = Json::parse("18446744073709551615");  // beyond qint64
const Json kBeyond = Json::parse("18446744073709551616");  // beyond every integer type: a float

// The version and key are read as given. A version of the wrong type, or no version, is not
// refused; it reads as none, and the sender decides later.
TEST(TransferMessages, OfferReady) {
  const Json v4 = Json::parse(R"({"type":"offerReady","version":6,"publicKey":"BAE=","capabilities":[]})");
  const OfferReady ready = _parseOfferReady(v4);
  EXPECT_EQ(ready.version, 6);
  EXPECT_EQ(ready.publicKey, QByteArray("\x04\x01", 2));
  // The version is the sender's to compare; one it cannot read is none.
  EXPECT_EQ(_parseOfferReady(with(v4, "version", "6")).version, std::nullopt);
  EXPECT_EQ(_parseOfferReady(with(v4, "version", std::nullopt)).version, std::nullopt);

  // All refusals of an offerReady share one text, whether the type, the key's presence, its JSON
  // type or its base64 is at fault.
  const char* const invalid = kInvalidResponseText;
  expectRefused(v4,
                {{"type", "offer", invalid},
                 {"type", std::nullopt, invalid},
                 {"publicKey", std::nullopt, invalid},
                 {"publicKey", nullptr, invalid},
                 {"publicKey", 4, invalid},
                 {"publicKey", "not base64!", invalid},
                 {"publicKey", "\u00e9", invalid}},
                _parseOfferReady);
}

// The name is reduced to its last component and must be a usable file name; the size must be an
// integer JSON value that fits qint64.
TEST(TransferMessages, FileStart) {
  const Json valid = Json::parse(R"({"type":"fileStart","name":"dir\\a.txt","size":2})");
  // The backslash counts as a separator, so "dir\\a.txt" keeps only "a.txt".
  EXPECT_EQ(_parseFileStart(valid).name, QStringLiteral("a.txt"));
  EXPECT_EQ(_parseFileStart(valid).size, 2);
  EXPECT_EQ(_parseFileStart(with(valid, "size", -1)).size, -1);  // the legacy loop never compares it

  const char* const name = "Invalid file name.";
  const char* const size = "The file size is invalid.";
  // The size refusals show the reader takes integers only: "2" and 2.0 fail like a missing size,
  // and so do kHuge (an integer out of range) and kBeyond (a float).
  expectRefused(valid,
                {{"name", std::nullopt, name},
                 {"name", nullptr, name},
                 {"name", 7, name},
                 {"name", "a/..", name},
                 {"name", " ", name},
                 {"size", std::nullopt, size},
                 {"size", "2", size},
                 {"size", 2.0, size},
                 {"size", kHuge, size},
                 {"size", kBeyond, size}},
                _parseFileStart);
  // The name is read first.
  EXPECT_EQ(formatErrorOf([] { _parseFileStart(Json::parse(R"({"type":"fileStart"})")); }),
            QString::fromLatin1(name));
}

// Reads entryStart against a two-entry manifest and a completed set; the error text shows which
// check refused the message.
TEST(TransferMessages, EntryStartAgainstTheManifest) {
  const ManifestEntry file{QStringLiteral("a/b.txt"), QStringLiteral("b.txt"), 5, ShareEntryKind::file};
  const ManifestEntry done{QStringLiteral("done"), QStringLiteral("done"), 1, ShareEntryKind::file};
  const QHash<QString, ManifestEntry> manifest{{file.path, file}, {done.path, done}};
  // "done" counts as received, so a second start for it must be refused.
  const QSet<QString> completed{done.path};
  const auto read = [&](const Json& message) { return _parseEntryStart(message, manifest, completed); };

  // The path " a\\b.txt" is trimmed and its backslash becomes '/', giving "a/b.txt", the manifest
  // key; the message's "name" is never compared.
  const Json valid =
      Json::parse(R"({"type":"entryStart","path":" a\\b.txt","name":"other","kind":"file","size":5,"offset":2})");
  // The manifest's entry, whatever name the message gives.
  EXPECT_EQ(read(valid), (EntryStart{file, 2}));
  // The part file decides on the offset; the reading lets any integer through.
  EXPECT_EQ(read(with(valid, "offset", -1)).offset, -1);
  EXPECT_EQ(read(with(valid, "offset", 9)).offset, 9);

  const char* const path = "The transfer path is invalid.";
  const char* const mismatch = "The entry does not match the manifest.";
  const char* const stale = kStaleOffsetText;
  // A path that cannot be made safe gets the path text; a safe path missing from the manifest, or
  // a kind or size that differs from the entry, gets the mismatch text. Kind is matched
  // case-sensitively, size must be the exact integer, and only a bad offset gets the stale text.
  expectRefused(valid,
                {{"path", std::nullopt, path},
                 {"path", 3, path},
                 {"path", "../b.txt", path},
                 {"path", "/a/b.txt", path},
                 {"path", "a/c.txt", mismatch},
                 {"kind", std::nullopt, mismatch},
                 {"kind", "text", mismatch},
                 {"kind", "File", mismatch},
                 {"kind", 0, mismatch},
                 {"size", std::nullopt, mismatch},
                 {"size", 6, mismatch},
                 {"size", -5, mismatch},
                 {"size", "5", mismatch},
                 {"size", 5.0, mismatch},
                 {"size", kHuge, mismatch},
                 {"path", "done", mismatch},  // its kind matches, its size does not
                 {"offset", std::nullopt, stale},
                 {"offset", "2", stale},
                 {"offset", 2.5, stale},
                 {"offset", kHuge, stale},
                 {"offset", kBeyond, stale}},
                read);

  // The checks run in the receiver's order: the manifest and the completed
  // paths come before the offset.
  Json again = with(valid, "path", "done");
  // With the size set to the entry's 1, "done" passes the manifest check, so only the completed
  // check can refuse it.
  again["size"] = 1;
  EXPECT_EQ(formatErrorOf([&] { read(again); }), QStringLiteral("A completed entry was sent again."));
  // Removing the offset still gives the completed text, so the completed check runs before the
  // offset is read.
  EXPECT_EQ(formatErrorOf([&] { read(with(again, "offset", std::nullopt)); }),
            QStringLiteral("A completed entry was sent again."));
  // An unknown path with no offset gives the mismatch text, not the stale one: the manifest check
  // comes first.
  EXPECT_EQ(formatErrorOf([&] { read(with(with(valid, "path", "x"), "offset", std::nullopt)); }),
            QString::fromLatin1(mismatch));
}

TEST(TransferMessages, EntryEnd) {
  // The path keeps its backslash; entryEnd does not normalize it the way entryStart does.
  const Json valid = Json::parse(R"({"type":"entryEnd","path":"a\\b","sha256":"ab"})");
  // The path is compared as sent with the current entry's.
  EXPECT_EQ(_parseEntryEnd(valid), (EntryEnd{QStringLiteral("a\\b"), QStringLiteral("ab")}));
  // A missing or wrongly typed path or sha256 all give one text. The digest's length and content
  // are not checked here: "ab" passes.
  const char* const invalid = kInvalidEntryEndText;
  expectRefused(valid,
                {{"path", std::nullopt, invalid},
                 {"path", nullptr, invalid},
                 {"path", Json::array(), invalid},
                 {"sha256", std::nullopt, invalid},
                 {"sha256", nullptr, invalid},
                 {"sha256", 1, invalid}},
                _parseEntryEnd);
}

TEST(TransferMessages, Acknowledgements) {
  const Json dataAck = Json::parse(R"({"type":"dataAck","path":"f","transferred":7,"entryTransferred":3})");
  // Reads the acknowledged path, the total and the entry's own count.
  EXPECT_EQ(_parseDataAck(dataAck), (DataAck{QStringLiteral("f"), 7, 3}));
  // The sender compares the values; it never reads entryTransferred.
  EXPECT_EQ(_parseDataAck(with(dataAck, "transferred", -1)).transferred, -1);
  // A wrongly typed entryTransferred reads as none instead of refusing the message.
  EXPECT_EQ(_parseDataAck(with(dataAck, "entryTransferred", "3")).entryTransferred, std::nullopt);
  EXPECT_EQ(_parseDataAck(with(dataAck, "entryTransferred", std::nullopt)).entryTransferred, std::nullopt);
  // The current and legacy acknowledgements share this text for every refusal.
  const char* const progress = kInvalidProgressText;
  // The type must be dataAck exactly, and path and an integer transferred that fits qint64 are
  // required.
  expectRefused(dataAck,
                {{"type", "entryAck", progress},
                 {"path", std::nullopt, progress},
                 {"path", 1, progress},
                 {"transferred", std::nullopt, progress},
                 {"transferred", "7", progress},
                 {"transferred", 7.0, progress},
                 {"transferred", kHuge, progress}},
                _parseDataAck);

  // The legacy form has no path; only the type and transferred are read.
  const Json legacy = Json::parse(R"({"type":"dataAck","transferred":7})");
  EXPECT_EQ(_parseLegacyDataAck(legacy).transferred, 7);
  expectRefused(legacy,
                {{"type", "keepAlive", progress},
                 {"transferred", std::nullopt, progress},
                 {"transferred", nullptr, progress},
                 {"transferred", kBeyond, progress}},
                _parseLegacyDataAck);

  const Json entryAck = Json::parse(R"({"type":"entryAck","path":"f","sha256":"ab"})");
  EXPECT_EQ(_parseEntryAck(entryAck), (EntryAck{QStringLiteral("f"), QStringLiteral("ab")}));
  // A digest that is not a string reads as none, leaving the refusal to the later comparison; only
  // the type and the path refuse an entryAck here.
  EXPECT_EQ(_parseEntryAck(with(entryAck, "sha256", 5)).sha256, std::nullopt);
  const char* const unverified = kUnverifiedEntryText;
  expectRefused(entryAck,
                {{"type", "dataAck", unverified}, {"path", std::nullopt, unverified}, {"path", false, unverified}},
                _parseEntryAck);

  // A completeAck carries only its type; any other type, or none, is refused with one text.
  const Json completeAck = Json::parse(R"({"type":"completeAck"})");
  const char* const unconfirmed = "The recipient did not confirm the transfer.";
  expectRefused(completeAck, {{"type", "complete", unconfirmed}, {"type", std::nullopt, unconfirmed}},
                _parseCompleteAck);
}

}  // namespace
