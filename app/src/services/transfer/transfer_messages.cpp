/*
 * Writes and reads the JSON messages exchanged after the manifest. Every writer starts from typed,
 * which sets "type" before its other keys. Every reader checks only what it needs, using the
 * shared helpers requireText, integerField and hasType or the local requireInteger and textField,
 * and throws FormatError through fail at the first check that does not hold. Optional keys are
 * read leniently, so a key of the wrong type becomes none rather than an error. BareMessage values
 * get their wire names from one switch that serves both writing and matching.
 */
#include "services/transfer/transfer_messages.h"

#include <nlohmann/json.hpp>

#include "models/json_fields.h"
#include "shared/errors.h"

namespace transfer_protocol {

namespace {

// Marked noreturn, so a caller may dereference an optional right after the check that calls it.
[[noreturn]] void fail(const char* text) { throw FormatError(QString::fromLatin1(text)); }

// An absent key, a null and a non-integer value all fail with the same caller-given text.
qint64 requireInteger(const Json& message, const char* key, const char* text) {
  const std::optional<qint64> value = integerField(message, key);
  if (!value) {
    fail(text);
  }
  return *value;
}

// The text under `key`, or none when it is absent or no text.
std::optional<QString> textField(const Json& message, const char* key) {
  const auto it = message.find(key);
  if (it == message.end() || !it->is_string()) {
    return std::nullopt;
  }
  return QString::fromStdString(it->get_ref<const std::string&>());
}

Json typed(const char* type) {
  Json message = Json::object();
  message["type"] = type;
  return message;
}

// One table serves both bareMessage and isBareMessage, so a written type and the type matched for
// it always agree.
const char* typeName(BareMessage type) {
  switch (type) {
    case BareMessage::accept:
      return "accept";
    case BareMessage::decline:
      return "decline";
    case BareMessage::fileEnd:
      return "fileEnd";
    case BareMessage::complete:
      return "complete";
    case BareMessage::completeAck:
      return "completeAck";
    case BareMessage::cancel:
      return "cancel";
    case BareMessage::saveFailed:
      return "saveFailed";
  }
  return "";
}

}  // namespace

Json bareMessage(BareMessage type) { return typed(typeName(type)); }

bool isBareMessage(const Json& message, BareMessage type) { return hasType(message, typeName(type)); }

Json keepAliveMessage() {
  Json message = typed("keepAlive");
  message["stage"] = "saving";
  return message;
}

Json OfferReady::toJson() const {
  Json message = typed("offerReady");
  // Only a set version gives the V4 form, which adds both the echoed version and the capabilities
  // list.
  if (version) {
    message["version"] = *version;
  }
  message["publicKey"] = json_fields::text(QString::fromLatin1(publicKey.toBase64()));
  if (version) {
    message["capabilities"] = capabilitiesJson();
  }
  return message;
}

OfferReady _parseOfferReady(const Json& message) {
  if (!hasType(message, "offerReady")) {
    fail(kInvalidResponseText);
  }
  OfferReady ready;
  // A missing or non-integer version gives none rather than a failure.
  ready.version = integerField(message, "version");
  const std::optional<QString> key = textField(message, "publicKey");
  if (!key) {
    fail(kInvalidResponseText);
  }
  // The key must be strict base64 of ASCII text; otherwise the same invalid-response text is
  // thrown.
  ready.publicKey = _decodeBase64(*key, QString::fromLatin1(kInvalidResponseText));
  return ready;
}

Json FileStart::toJson() const {
  Json message = typed("fileStart");
  message["name"] = json_fields::text(name);
  message["size"] = size;
  return message;
}

FileStart _parseFileStart(const Json& message) {
  FileStart start;
  // Only the last segment is kept, so "dir\\sub/a.txt" becomes "a.txt".
  start.name = _safeFileName(requireText(message, "name", "Invalid file name."));
  start.size = requireInteger(message, "size", "The file size is invalid.");
  return start;
}

Json EntryStart::toJson() const {
  Json message = typed("entryStart");
  message["path"] = json_fields::text(entry.path);
  message["name"] = json_fields::text(entry.name);
  message["kind"] = json_fields::enumValue(entry.kind);
  message["size"] = entry.size;
  message["offset"] = offset;
  return message;
}

EntryStart _parseEntryStart(const Json& message, const QHash<QString, ManifestEntry>& manifest,
                            const QSet<QString>& completed) {
  // The path is normalised before the lookup because the manifest is keyed by normalised path, so
  // "dir\\a.txt" finds the entry "dir/a.txt".
  const QString path = _safeRelativePath(requireText(message, "path", "The transfer path is invalid."));
  const auto found = manifest.constFind(path);
  const char* const mismatch = "The entry does not match the manifest.";
  if (found == manifest.constEnd()) {
    fail(mismatch);
  }
  // Kind is compared by its enum name and size must be exactly equal; either mismatch gives the
  // same text as an unknown path.
  if (requireText(message, "kind", mismatch) != enumName(found->kind) ||
      requireInteger(message, "size", mismatch) != found->size) {
    fail(mismatch);
  }
  if (completed.contains(path)) {
    fail("A completed entry was sent again.");
  }
  // The offset is read last, so a missing offset is reported only for an entry that has passed the
  // identity checks.
  return EntryStart{*found, requireInteger(message, "offset", kStaleOffsetText)};
}

Json EntryEnd::toJson() const {
  Json message = typed("entryEnd");
  message["path"] = json_fields::text(path);
  message["sha256"] = json_fields::text(sha256);
  return message;
}

EntryEnd _parseEntryEnd(const Json& message) {
  // The path is kept as sent, and a missing one fails before the digest is read.
  const std::optional<QString> path = textField(message, "path");
  if (!path) {
    fail(kInvalidEntryEndText);
  }
  return EntryEnd{*path, requireText(message, "sha256", kInvalidEntryEndText)};
}

Json DataAck::toJson() const {
  Json message = typed("dataAck");
  message["path"] = json_fields::text(path);
  message["transferred"] = transferred;
  if (entryTransferred) {
    message["entryTransferred"] = *entryTransferred;
  }
  return message;
}

DataAck _parseDataAck(const Json& message) {
  const std::optional<QString> path = textField(message, "path");
  // A wrong type and a missing or non-text path both fail with the progress text.
  if (!hasType(message, "dataAck") || !path) {
    fail(kInvalidProgressText);
  }
  return DataAck{*path, requireInteger(message, "transferred", kInvalidProgressText),
                 integerField(message, "entryTransferred")};
}

// This form shares the type "dataAck" with the V4 form but has no path; the reader that is called
// decides which shape is expected.
Json LegacyDataAck::toJson() const {
  Json message = typed("dataAck");
  message["transferred"] = transferred;
  return message;
}

LegacyDataAck _parseLegacyDataAck(const Json& message) {
  if (!hasType(message, "dataAck")) {
    fail(kInvalidProgressText);
  }
  return LegacyDataAck{requireInteger(message, "transferred", kInvalidProgressText)};
}

Json EntryAck::toJson() const {
  Json message = typed("entryAck");
  message["path"] = json_fields::text(path);
  if (sha256) {
    message["sha256"] = json_fields::text(*sha256);
  }
  return message;
}

EntryAck _parseEntryAck(const Json& message) {
  const std::optional<QString> path = textField(message, "path");
  if (!hasType(message, "entryAck") || !path) {
    fail(kUnverifiedEntryText);
  }
  return EntryAck{*path, textField(message, "sha256")};
}

void _parseCompleteAck(const Json& message) {
  // Anything but a completeAck, saveFailed and cancel included, fails with this text.
  if (!isBareMessage(message, BareMessage::completeAck)) {
    fail("The recipient did not confirm the transfer.");
  }
}

}  // namespace transfer_protocol
