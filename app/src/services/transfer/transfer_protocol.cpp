/*
 * Holds the protocol's shared checks and its offer, manifest and accept messages. Incoming text is
 * reduced to safe forms: transfer IDs to a narrow ASCII set, relative paths to slash-separated
 * segments without "." or ".." or colons, and file names to their last segment. Each reader runs
 * its checks in a fixed order and throws FormatError with the text of the first check that fails.
 * The manifest reader also refuses duplicate paths and sizes whose sum overflows. The field
 * helpers at the end are used by the per-message readers as well.
 */
#include "services/transfer/transfer_protocol.h"

#include <algorithm>

#include <QByteArray>
#include <QSet>
#include <nlohmann/json.hpp>

#include "models/json_fields.h"
#include "shared/errors.h"

namespace transfer_protocol {

namespace {

[[noreturn]] void fail(const char* text) { throw FormatError(QString::fromLatin1(text)); }

// The text under `key`, or none when absent or null; another type fails with `text`.
std::optional<QString> optionalText(const Json& map, const char* key, const char* text) {
  const Json* value = json_fields::find(map, key);
  if (value == nullptr) {
    return std::nullopt;
  }
  // A present value that is not text is an error, unlike absence, so callers can tell a wrong type
  // from an omitted key.
  if (!value->is_string()) {
    fail(text);
  }
  return QString::fromStdString(value->get_ref<const std::string&>());
}


// Accepts only ASCII letters, digits, underscore and hyphen; comparing the UTF-16 unit keeps every
// non-ASCII character out.
bool isIdCharacter(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
         u == '-';
}

const char* const kInvalidPath = "The transfer path is invalid.";
const char* const kInvalidName = "Invalid file name.";
const char* const kManifestMissing = "The transfer manifest is missing.";
const char* const kInvalidSize = "The manifest contains an invalid size.";
const char* const kUnsupported = "Unsupported transfer request.";

// Adds `size` to the manifest's running total; a total beyond a signed
// 64-bit count is refused, as it could be neither shown nor received.
void addToTotal(qint64& total, qint64 size) {
  // The builtin writes the wrapped sum into total and returns true on overflow, so the failure is
  // thrown before that wrapped value is ever used; for example, a total of INT64_MAX minus 10 plus
  // a size of 20 fails.
  if (__builtin_add_overflow(total, size, &total)) {
    fail(kInvalidSize);
  }
}

}  // namespace

bool isAdvancedTransferProtocolVersion(qint64 version) {
  return version >= kFirstAdvancedVersion && version <= kCurrentVersion;
}

QStringList capabilities() {
  QStringList list;
  for (const char* capability : kCapabilities) {
    list.append(QString::fromLatin1(capability));
  }
  return list;
}

// Gives the same names in the same order as capabilities(), as a JSON array.
Json capabilitiesJson() {
  Json list = Json::array();
  for (const char* capability : kCapabilities) {
    list.push_back(capability);
  }
  return list;
}

bool supportsAutomaticScreenshots(qint64 version, const QStringList& capabilities) {
  // Both conditions are needed: a version below 6 gives false even when it lists the capability.
  return version >= 6 && capabilities.contains(QStringLiteral("automaticScreenshots"));
}

QString _safeTransferId(const QString& id) {
  // The length must be from 1 to kMaxTransferIdLength characters, counted in UTF-16 units.
  if (id.isEmpty() || id.size() > kMaxTransferIdLength) {
    fail("The transfer ID is invalid.");
  }
  for (QChar c : id) {
    if (!isIdCharacter(c)) {
      fail("The transfer ID is invalid.");
    }
  }
  return id;
}

bool isRefusedPathCharacter(QChar c) { return c == QLatin1Char(':') || c.unicode() < 0x20; }

QString _safeRelativePath(const QString& path) {
  QString normalized = path;
  normalized.replace(QLatin1Char('\\'), QLatin1Char('/'));
  // Backslashes become slashes before trimming, so " dir\\a.txt " normalises to "dir/a.txt"; the
  // length limit below applies to this trimmed form.
  normalized = normalized.trimmed();
  if (normalized.isEmpty() || normalized.startsWith(QLatin1Char('/')) ||
      normalized.size() > kMaxRelativePathLength) {
    fail(kInvalidPath);
  }
  for (QStringView segment : QStringView(normalized).split(QLatin1Char('/'))) {
    // An empty segment catches doubled and trailing slashes, so "a//b" and "a/" both fail, as do
    // "." and ".." anywhere in the path.
    if (segment.isEmpty() || segment == u"." || segment == u"..") {
      fail(kInvalidPath);
    }
    // A colon or a control character below 0x20 in any segment fails, so "C:/x" is refused.
    if (std::any_of(segment.begin(), segment.end(), isRefusedPathCharacter)) {
      fail(kInvalidPath);
    }
  }
  return normalized;
}

QString _safeFileName(const QString& name) {
  QString slashed = name;
  slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
  // lastIndexOf gives -1 when there is no slash, so mid(0) keeps the whole name; "a/b/" leaves
  // nothing and fails.
  const QString last = slashed.mid(slashed.lastIndexOf(QLatin1Char('/')) + 1).trimmed();
  if (last.isEmpty() || last == u"." || last == u"..") {
    fail(kInvalidName);
  }
  return last;
}

TransferPurpose _parseTransferPurpose(const Json& message) {
  // An absent or null purpose means standard; a non-text purpose fails here and an unknown name
  // fails below.
  const auto name = optionalText(message, "purpose", "The transfer purpose is invalid.");
  if (!name) {
    return TransferPurpose::standard;
  }
  const auto purpose = enumFromName<TransferPurpose>(*name);
  if (!purpose) {
    fail("The transfer purpose is invalid.");
  }
  return *purpose;
}

Json ManifestEntry::toJson() const {
  Json json = Json::object();
  json["path"] = json_fields::text(path);
  json["name"] = json_fields::text(name);
  json["size"] = size;
  json["kind"] = json_fields::enumValue(kind);
  return json;
}

QList<ManifestEntry> _parseManifest(const Json& message) {
  if (!message.is_object() || !hasType(message, "manifest")) {
    fail(kManifestMissing);
  }
  const auto list = message.find("entries");
  if (list == message.end() || !list->is_array()) {
    fail(kManifestMissing);
  }
  // The list must hold between 1 and kMaxEntries entries, and this is checked before any entry is
  // read.
  if (list->empty() || static_cast<qint64>(list->size()) > kMaxEntries) {
    fail("The transfer has an invalid entry count.");
  }
  QList<ManifestEntry> entries;
  entries.reserve(static_cast<qsizetype>(list->size()));
  QSet<QString> paths;
  qint64 total = 0;
  for (const Json& item : *list) {
    if (!item.is_object()) {
      fail("The manifest contains an invalid entry.");
    }
    ManifestEntry entry;
    entry.path = _safeRelativePath(requireText(item, "path", kInvalidPath));
    // Duplicates are found after normalisation, so "a\\b" and "a/b" count as the same path.
    if (paths.contains(entry.path)) {
      fail("The manifest contains duplicate paths.");
    }
    paths.insert(entry.path);
    const Json* size = json_fields::find(item, "size");
    if (size == nullptr || !json_fields::isInteger(*size)) {
      fail(kInvalidSize);
    }
    entry.size = json_fields::integer(*size);
    const auto kind =
        enumFromName<ShareEntryKind>(requireText(item, "kind", "The manifest contains an invalid entry."));
    if (!kind) {
      fail("The manifest contains an invalid entry.");
    }
    entry.kind = *kind;
    // A size must be non-negative, zero for a directory and at most kMaxTextEntryBytes for text,
    // and it is checked before it joins the total.
    if (entry.size < 0 || (entry.kind == ShareEntryKind::directory && entry.size != 0) ||
        (entry.kind == ShareEntryKind::text && entry.size > kMaxTextEntryBytes)) {
      fail(kInvalidSize);
    }
    addToTotal(total, entry.size);
    // The name is read last, so a bad name is reported only after path, size and kind have passed.
    entry.name = _safeFileName(requireText(item, "name", kInvalidName));
    entries.append(std::move(entry));
  }
  return entries;
}

namespace {

Json metadataList(const QList<ShareFile>& entries) {
  Json list = Json::array();
  for (const ShareFile& entry : entries) {
    list.push_back(entry.toMetadata());
  }
  return list;
}

}  // namespace

Json manifestMessage(TransferPurpose purpose, const QList<ShareFile>& entries) {
  Json manifest = Json::object();
  manifest["type"] = "manifest";
  // The reader treats a missing purpose as standard, but this writer always sets it.
  manifest["purpose"] = json_fields::enumValue(purpose);
  manifest["entries"] = metadataList(entries);
  return manifest;
}

Json legacyManifestMessage(const QList<ShareFile>& files) {
  Json manifest = Json::object();
  manifest["type"] = "manifest";
  manifest["files"] = metadataList(files);
  return manifest;
}

QList<LegacyManifestFile> _parseLegacyManifest(const Json& message) {
  if (!message.is_object() || !hasType(message, "manifest")) {
    fail(kManifestMissing);
  }
  const char* const invalidCount = "The transfer contains an invalid number of files.";
  const auto list = message.find("files");
  // A missing, non-array, empty or oversized list fails with one count text, and so does a
  // non-object item below.
  if (list == message.end() || !list->is_array() || list->empty() ||
      static_cast<qint64>(list->size()) > kMaxLegacyFiles) {
    fail(invalidCount);
  }
  QList<LegacyManifestFile> files;
  files.reserve(static_cast<qsizetype>(list->size()));
  qint64 total = 0;
  for (const Json& item : *list) {
    if (!item.is_object()) {
      fail(invalidCount);
    }
    LegacyManifestFile file;
    // Names are kept as sent and are not passed through _safeFileName here.
    file.name = requireText(item, "name", "The transfer manifest has an invalid file.");
    const Json* size = json_fields::find(item, "size");
    if (size == nullptr || !json_fields::isInteger(*size)) {
      fail("The transfer manifest has an invalid file.");
    }
    file.size = json_fields::integer(*size);
    // Here a size need only be an integer that keeps the total from overflowing.
    addToTotal(total, file.size);
    files.append(std::move(file));
  }
  return files;
}

QByteArray _decodeBase64(const QString& text, const QString& errorText) {
  // AbortOnBase64DecodingErrors makes malformed input give no value instead of a partial decode.
  auto decoded = QByteArray::fromBase64Encoding(
      text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
  bool ascii = true;
  // Every character must also be ASCII, because toLatin1 alone would pass Latin-1 letters on as
  // bytes.
  for (QChar c : text) {
    ascii = ascii && c.unicode() < 0x80;
  }
  if (!decoded || !ascii) {
    throw FormatError(errorText);
  }
  return *std::move(decoded);
}

Offer _parseOffer(const Json& message) {
  if (!message.is_object()) {
    fail(kUnsupported);
  }
  Offer offer;
  // transferId is read before the type check, so a non-text transferId fails with the ID text even
  // in a message that is not an offer.
  offer.transferId = optionalText(message, "transferId", "The transfer ID is invalid.");
  if (!hasType(message, "offer")) {
    fail(kUnsupported);
  }
  const auto version = message.find("version");
  if (version == message.end() || !json_fields::isInteger(*version)) {
    fail(kUnsupported);
  }
  offer.version = json_fields::integer(*version);
  const bool advanced = isAdvancedTransferProtocolVersion(offer.version);
  // Only the legacy version and the advanced range are accepted; any other integer is unsupported.
  if (!advanced && offer.version != kLegacyVersion) {
    fail(kUnsupported);
  }
  if (advanced) {
    // An advanced offer needs a transfer ID that passes _safeTransferId, while a legacy offer
    // keeps any text that was sent, unchecked.
    if (!offer.transferId) {
      fail("The transfer ID is invalid.");
    }
    _safeTransferId(*offer.transferId);
  }
  const char* const invalidOffer = "The offer is incomplete.";
  // publicKeyText keeps the text as sent, next to the decoded key.
  offer.publicKeyText = requireText(message, "publicKey", invalidOffer);
  offer.publicKey = _decodeBase64(offer.publicKeyText, QString::fromLatin1(invalidOffer));
  offer.senderId = requireText(message, "senderId", invalidOffer);
  offer.senderName = requireText(message, "senderName", invalidOffer);
  if (advanced) {
    // A resume token is read only for advanced versions, so a legacy offer leaves it as none.
    offer.resumeToken = optionalText(message, "resumeToken", invalidOffer);
  }
  return offer;
}

Json Offer::toJson() const {
  Json offer = Json::object();
  offer["type"] = "offer";
  offer["version"] = version;
  if (transferId) {
    offer["transferId"] = json_fields::text(*transferId);
  }
  offer["senderId"] = json_fields::text(senderId);
  offer["senderName"] = json_fields::text(senderName);
  offer["publicKey"] = json_fields::text(QString::fromLatin1(publicKey.toBase64()));
  // Capabilities and resumeToken are written only for advanced versions, which matches what
  // _parseOffer reads.
  if (isAdvancedTransferProtocolVersion(version)) {
    offer["capabilities"] = capabilitiesJson();
    if (resumeToken) {
      offer["resumeToken"] = json_fields::text(*resumeToken);
    }
  }
  return offer;
}

AcceptGrant _parseAccept(const Json& message) {
  AcceptGrant grant;
  const auto token = optionalText(message, "resumeToken", "The resume token is missing.");
  // An absent, null or empty token is refused with the same text.
  if (!token || token->isEmpty()) {
    fail("The resume token is missing.");
  }
  grant.resumeToken = *token;
  const Json* offsets = json_fields::find(message, "offsets");
  if (offsets != nullptr) {
    if (!offsets->is_object()) {
      fail("The recipient returned an invalid resume offset.");
    }
    for (auto it = offsets->begin(); it != offsets->end(); ++it) {
      std::optional<qint64> offset;
      // A non-integer offset is kept as none under its path rather than refused; only an offsets
      // value that is not an object fails.
      if (json_fields::isInteger(it.value())) {
        offset = json_fields::integer(it.value());
      }
      grant.offsets.insert(QString::fromStdString(it.key()), offset);
    }
  }
  const Json* completed = json_fields::find(message, "completed");
  if (completed != nullptr) {
    if (!completed->is_array()) {
      fail("The recipient returned an invalid resume offset.");
    }
    // A completed value must be an array when present; when it is absent, grant.completed is left
    // untouched.
    grant.completed = json_fields::textItems(*completed);
  }
  return grant;
}

Json acceptMessage(const QString& resumeToken, const QList<ManifestEntry>& entries, const QList<qint64>& offsets,
                   const QStringList& completed) {
  // The manifest's paths are distinct, so each is appended without looking
  // for it among those before (a search each, quadratic for a large folder).
  Json offsetMap = Json::object();
  Json::object_t& members = offsetMap.get_ref<Json::object_t&>();
  members.reserve(static_cast<std::size_t>(entries.size()));
  // offsets is read at the same index as entries, so it must hold at least as many values.
  for (qsizetype i = 0; i < entries.size(); ++i) {
    members.emplace_back(entries[i].path.toStdString(), offsets[i]);
  }
  Json accept = Json::object();
  accept["type"] = "accept";
  accept["resumeToken"] = json_fields::text(resumeToken);
  accept["offsets"] = std::move(offsetMap);
  accept["completed"] = json_fields::textList(completed);
  return accept;
}

QString requireText(const Json& map, const char* key, const char* text) {
  auto value = optionalText(map, key, text);
  if (!value) {
    fail(text);
  }
  return *value;
}

// An absent or non-integer value gives none, and each caller decides whether that is an error.
std::optional<qint64> integerField(const Json& message, const char* key) {
  const auto it = message.find(key);
  if (it == message.end() || !json_fields::isInteger(*it)) {
    return std::nullopt;
  }
  return json_fields::integer(*it);
}

std::string typeOf(const Json& message) {
  const auto it = message.find("type");
  // find on a non-object Json returns end(), so a message that is not an object reads as having no
  // type.
  return it != message.end() && it->is_string() ? it->get_ref<const std::string&>() : std::string();
}

bool hasType(const Json& message, const char* type) { return typeOf(message) == type; }

}  // namespace transfer_protocol
