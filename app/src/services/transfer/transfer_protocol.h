// The rules both ends of a transfer share: versions, capabilities, limits,
// time-outs and the checks that make ids, paths, names and manifests
// acceptable. Everything here is wire format between two devices.
#pragma once

#include <array>
#include <chrono>

#include <optional>
#include <string>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "models/enums.h"
#include "models/json_fwd.h"
#include "models/share_file.h"

namespace transfer_protocol {

using std::chrono::milliseconds;

// Versions. 3 is the legacy session (plain files by name); 4 to 6 are served
// by the V4 session (paths, folders, text, digests, resume, purposes).
inline constexpr qint64 kLegacyVersion = 3;
inline constexpr qint64 kFirstAdvancedVersion = 4;
inline constexpr qint64 kCurrentVersion = 6;  // what discovery announces
// A sender only starts a V4 session with peers announcing at least this.
inline constexpr qint64 kFirstV4SenderVersion = 5;

bool isAdvancedTransferProtocolVersion(qint64 version);

// Sent in every V4 offer and offerReady and in discovery announcements, in
// this order. No session reads the peer's list.
inline constexpr std::array<const char*, 6> kCapabilities{
    "resume", "sha256", "relativePaths", "textPayloads", "multipleRecipients",
    "automaticScreenshots"};
QStringList capabilities();
Json capabilitiesJson();

bool supportsAutomaticScreenshots(qint64 version, const QStringList& capabilities);

// Limits.
inline constexpr qint64 kMaxFramePayload = 2'097'152;
// What strangers can make a receiver hold: before a key is agreed the first
// frame may carry 64 KiB (an offer is well under 1 KiB); and at most this many
// connections are in their handshake at once, the oldest going first. Past
// its offer a connection may hold most of a frame of the full limit until its
// manifest is due, so 16 of them hold at most some 36 MiB.
inline constexpr qint64 kMaxFirstFramePayload = 65'536;
inline constexpr qsizetype kMaxHandshakes = 16;
inline constexpr qint64 kDataBlockSize = 65'536;
// A sealed payload is a 12-byte nonce, the ciphertext (as long as the clear
// bytes) and a 16-byte tag.
inline constexpr qint64 kSealedOverhead = 12 + 16;
// A text entry goes in one data frame, so it holds at most this many bytes of
// UTF-8 (2,097,124).
inline constexpr qint64 kMaxTextEntryBytes = kMaxFramePayload - kSealedOverhead;
inline constexpr qint64 kMaxEntries = 5'000;
inline constexpr qint64 kMaxLegacyFiles = 1'000;
inline constexpr qint64 kMaxTransferIdLength = 128;
inline constexpr qint64 kMaxRelativePathLength = 1'024;
// Progress is reported when more than this many bytes passed since the last report.
inline constexpr qint64 kProgressThreshold = 262'143;

// Time-outs.
inline constexpr milliseconds kOfferReadyTimeout{10'000};  // sender: offerReady
inline constexpr milliseconds kResponseTimeout{120'000};   // sender: each reply after the accept
// Sender: the accept or decline. Every receiver grants 120 s for the
// decision; waiting a little longer lets the last moment's answer arrive, and
// no answer at all means nobody accepted.
inline constexpr milliseconds kAcceptTimeout{125'000};
// Receiver: the user's decision. It starts only once the manifest has
// arrived, after the sender began its wait for the answer: a window as long
// as that wait would let the sender time out before the decline comes, and
// offer again. Shorter, the decline reaches every sender in time.
inline constexpr milliseconds kDecisionTimeout{115'000};
inline constexpr milliseconds kOfferTimeout{10'000};       // receiver: the first message
inline constexpr milliseconds kManifestTimeout{20'000};    // receiver: the manifest
inline constexpr milliseconds kKeepAliveInterval{3'000};   // receiver: while saving
inline constexpr milliseconds kFirstRetryDelay{350};       // sender: after attempt 0
inline constexpr milliseconds kSecondRetryDelay{700};      // sender: after attempt 1
inline constexpr milliseconds kResumeFailureDelay{120'000};  // receiver: broken V4 transfer
// Receiver: each read of the data phase, as long as the sender waits for a
// reply; a sender gone without a word would otherwise hold the transfer open.
inline constexpr milliseconds kDataPhaseTimeout = kResponseTimeout;
// Receiver: once a file's last byte is in, the sender may still be reading the
// digest of the whole file (all of it after a resume); it gets that long more
// at a slow disk's pace.
inline constexpr qint64 kSlowestDigestBytesPerSecond = 8 << 20;
// Receiver: a sender that sends leaves its receiver waiting far less than
// this between two frames (its digest's time aside). A transfer whose sender
// has kept silent longer no longer keeps other senders out; it goes on when
// its sender does.
inline constexpr milliseconds kSenderSilence{1'000};

// The same values as one set, so tests can shorten the long waits.
struct TransferTimings {
  milliseconds offerReady = kOfferReadyTimeout;
  milliseconds accept = kAcceptTimeout;
  milliseconds response = kResponseTimeout;
  milliseconds offer = kOfferTimeout;
  milliseconds manifest = kManifestTimeout;
  milliseconds decision = kDecisionTimeout;
  milliseconds dataPhase = kDataPhaseTimeout;
  qint64 slowestDigestBytesPerSecond = kSlowestDigestBytesPerSecond;
  milliseconds senderSilence = kSenderSilence;
  milliseconds keepAliveInterval = kKeepAliveInterval;
  std::array<milliseconds, 2> retryDelays{kFirstRetryDelay, kSecondRetryDelay};
  milliseconds resumeFailure = kResumeFailureDelay;
  milliseconds acceptPause{1'000};  // receiver: after an accept failed (no descriptor left)
};

// Each check below fails with a FormatError carrying the protocol's text.

// 1 to 128 of A-Z, a-z, 0-9, "_" and "-".
QString _safeTransferId(const QString& id);
// A character no path segment may hold: ":" and the control characters.
bool isRefusedPathCharacter(QChar c);
// Backslashes become slashes, blanks around are trimmed; gives the normalised path.
QString _safeRelativePath(const QString& path);
// The trimmed last segment of a name written with either slash.
QString _safeFileName(const QString& name);
// "purpose" absent or null is standard.
TransferPurpose _parseTransferPurpose(const Json& message);

// One validated entry of a V4 manifest on the receiving side.
struct ManifestEntry {
  QString path;  // normalised
  QString name;
  qint64 size = 0;
  ShareEntryKind kind = ShareEntryKind::file;

  // Keys "path", "name", "size", "kind".
  Json toJson() const;
  bool operator==(const ManifestEntry&) const = default;
};

QList<ManifestEntry> _parseManifest(const Json& message);

// The sender's manifests: type, purpose, entries (V4); type, files (legacy);
// each entry as its metadata.
Json manifestMessage(TransferPurpose purpose, const QList<ShareFile>& entries);
Json legacyManifestMessage(const QList<ShareFile>& files);

// One file of a legacy manifest, as the receiver checked it.
struct LegacyManifestFile {
  QString name;  // as sent; checked as a file name only when it starts
  qint64 size = 0;
  bool operator==(const LegacyManifestFile&) const = default;
};

QList<LegacyManifestFile> _parseLegacyManifest(const Json& message);

// The first message of a session, checked as far as the receiver needs before
// it answers. Legacy offers do not need a valid transfer id to be answered.
struct Offer {
  qint64 version = 0;
  std::optional<QString> transferId;  // V4: always present and safe
  QString senderId;
  QString senderName;
  QString publicKeyText;  // base64 as sent
  QByteArray publicKey;   // decoded
  std::optional<QString> resumeToken;  // V4 only

  // Keys type, version, transferId (when set), senderId, senderName,
  // publicKey (written from `publicKey`), then for V4 capabilities and
  // resumeToken (when set).
  Json toJson() const;
};

// Throws "Unsupported transfer request." for anything but an offer of
// version 3 to 6, and the other format errors for missing or mistyped keys.
Offer _parseOffer(const Json& message);

// What a V4 accept grants, as the sender reads it.
struct AcceptGrant {
  QString resumeToken;
  // Offset by path; none where the value is not an integer. Absent reads as empty.
  QHash<QString, std::optional<qint64>> offsets;
  QStringList completed;   // only the text items
};

// Throws when the token is missing or empty or the offsets are no object.
AcceptGrant _parseAccept(const Json& message);

// The V4 receiver's accept: type, resumeToken, offsets (each entry's path to
// its offset, in manifest order), completed.
Json acceptMessage(const QString& resumeToken, const QList<ManifestEntry>& entries, const QList<qint64>& offsets,
                   const QStringList& completed);

// Standard base64 only; anything else fails with `errorText`.
QByteArray _decodeBase64(const QString& text, const QString& errorText);

// Readers of message fields, shared by both ends.
// The text under `key`; absent, null or another type fails with `text`.
QString requireText(const Json& map, const char* key, const char* text);
// The integer under `key`, or none when it is absent or no integer.
std::optional<qint64> integerField(const Json& message, const char* key);
// The "type" of a message, or "" when it has none.
std::string typeOf(const Json& message);
bool hasType(const Json& message, const char* type);

}  // namespace transfer_protocol
