// The messages that follow the manifest (and the offer's answer), each a small
// type with its writer, keys in wire order, and the reading of the side that
// receives it. A reading fails with a FormatError carrying the protocol's
// text; it checks only what its reader relies on, and a key nobody reads is
// kept as none when it is absent or of another type.
#pragma once

#include <optional>

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include "models/enums.h"
#include "models/json_fwd.h"
#include "services/transfer/transfer_protocol.h"

namespace transfer_protocol {

// The texts of the checks a reader makes against its own state, after the reading.
inline constexpr char kInvalidResponseText[] = "The recipient returned an invalid response.";
inline constexpr char kInvalidProgressText[] = "The recipient returned invalid transfer progress.";
inline constexpr char kUnverifiedEntryText[] = "The recipient did not verify an entry.";
inline constexpr char kInvalidEntryEndText[] = "The entry end marker is invalid.";
inline constexpr char kStaleOffsetText[] = "The resume offset no longer matches.";

// The messages that are their "type" alone. saveFailed: the receiver, in
// place of the reply awaited, could not store an entry for lack of space or
// permission; a sender that does not know it takes it for an invalid reply.
enum class BareMessage { accept /* legacy */, decline, fileEnd, complete, completeAck, cancel, saveFailed };

Json bareMessage(BareMessage type);
// True when the message has that "type", whatever else it holds.
bool isBareMessage(const Json& message, BareMessage type);

// Receiver to sender, while it saves: type "keepAlive", stage "saving".
Json keepAliveMessage();

// The receiver's answer to an offer.
struct OfferReady {
  std::optional<qint64> version;  // V4: the offer's version echoed; none: legacy
  QByteArray publicKey;

  // Legacy: type, publicKey; V4: type, version, publicKey, capabilities.
  Json toJson() const;
  bool operator==(const OfferReady&) const = default;
};

// The sender's reading: an offerReady with a base64 "publicKey"; "version"
// is read when it is an integer (the sender compares it with its offer).
OfferReady _parseOfferReady(const Json& message);

// Legacy: a file begins.
struct FileStart {
  QString name;
  qint64 size = 0;

  // Keys type, name, size.
  Json toJson() const;
  bool operator==(const FileStart&) const = default;
};

// The legacy receiver's reading: a safe file name (its last segment) and an
// integer size.
FileStart _parseFileStart(const Json& message);

// V4: an entry begins at `offset`.
struct EntryStart {
  ManifestEntry entry;
  qint64 offset = 0;

  // Keys type, path, name, kind, size, offset.
  Json toJson() const;
  bool operator==(const EntryStart&) const = default;
};

// The receiver's reading against the manifest it accepted (entries by
// normalised path) and the paths already completed, in this order: a safe
// path naming a manifest entry of the same kind and size, not completed, and
// an integer offset. Gives the manifest's entry; the offset is not checked
// against the part file here.
EntryStart _parseEntryStart(const Json& message, const QHash<QString, ManifestEntry>& manifest,
                            const QSet<QString>& completed);

// V4: an entry ends; the digest of the whole entry.
struct EntryEnd {
  QString path;  // as sent, not normalised
  QString sha256;

  // Keys type, path, sha256.
  Json toJson() const;
  bool operator==(const EntryEnd&) const = default;
};

// The receiver's reading: a text path and a text digest.
EntryEnd _parseEntryEnd(const Json& message);

// V4: one data block was received.
struct DataAck {
  QString path;
  qint64 transferred = 0;  // bytes of the transfer so far, resumed ones included
  // Bytes of this entry so far, its offset included; the receiver always
  // writes it, the sender does not read it.
  std::optional<qint64> entryTransferred;

  // Keys type, path, transferred, entryTransferred.
  Json toJson() const;
  bool operator==(const DataAck&) const = default;
};

// The sender's reading: a dataAck with a text path and an integer transferred.
DataAck _parseDataAck(const Json& message);

// Legacy: one data block was written.
struct LegacyDataAck {
  qint64 transferred = 0;

  // Keys type, transferred.
  Json toJson() const;
  bool operator==(const LegacyDataAck&) const = default;
};

// The sender's reading: a dataAck with an integer transferred.
LegacyDataAck _parseLegacyDataAck(const Json& message);

// V4: an entry was verified and saved.
struct EntryAck {
  QString path;
  std::optional<QString> sha256;  // the receiver's digest; the sender does not read it

  // Keys type, path, sha256.
  Json toJson() const;
  bool operator==(const EntryAck&) const = default;
};

// The sender's reading: an entryAck with a text path.
EntryAck _parseEntryAck(const Json& message);

// The sender's reading of the last reply: it must be a completeAck.
void _parseCompleteAck(const Json& message);

}  // namespace transfer_protocol
