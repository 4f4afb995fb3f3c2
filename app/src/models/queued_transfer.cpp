/*
 * Stores an outgoing transfer together with a snapshot of its recipient, so the transfer can still
 * be sent after the peer stops being heard. fromJson and toJson use the same keys. peer() rebuilds
 * a NearbyPeer from that snapshot when discovery has no live one.
 */
#include "models/queued_transfer.h"

#include <arpa/inet.h>

#include "models/json_fields.h"
#include "shared/errors.h"

using namespace json_fields;

namespace {

// Only the strict dotted-quad and IPv6 forms (with an optional zone), not the
// loose shorthands such as "1.2.3" that QHostAddress also takes.
bool isNumericAddress(const QString& text) {
  // Drops a zone suffix such as "%eth0" before parsing, because inet_pton does not read that form.
  // The buffer is sized for IPv6, which also holds an IPv4 result.
  const QByteArray address = text.section(QLatin1Char('%'), 0, 0).toLatin1();
  unsigned char buffer[sizeof(in6_addr)];
  return inet_pton(AF_INET, address.constData(), buffer) == 1 ||
         inet_pton(AF_INET6, address.constData(), buffer) == 1;
}

}  // namespace

QueuedTransfer QueuedTransfer::copyWith(const QueuedTransferChanges& changes) const {
  QueuedTransfer copy = *this;
  if (changes.status) {
    copy.status = *changes.status;
  }
  if (changes.resumeToken) {
    // Assigns the whole optional, which is always engaged here, so a token can only be set.
    copy.resumeToken = changes.resumeToken;
  }
  return copy;
}

NearbyPeer QueuedTransfer::peer(const std::optional<NearbyPeer>& live) const {
  // A live peer wins, so a bad stored address fails only when discovery has nothing.
  if (live) {
    return *live;
  }
  NearbyPeer rebuilt;
  // Both checks are needed: the strict parse rejects shorthand forms, and setAddress fills the
  // QHostAddress.
  if (!isNumericAddress(peerAddress) || !rebuilt.address.setAddress(peerAddress)) {
    throw FormatError(QStringLiteral("The stored peer address is not a numeric IP address."));
  }
  rebuilt.id = peerId;
  rebuilt.name = peerName;
  rebuilt.port = peerPort;
  rebuilt.publicKey = peerPublicKey;
  rebuilt.platform = peerPlatform;
  // The record keeps no sighting time, so the rebuilt peer counts as seen now.
  rebuilt.lastSeen = Timestamp::now();
  rebuilt.transferVersion = peerProtocolVersion;
  rebuilt.capabilities = peerCapabilities;
  return rebuilt;
}

QueuedTransfer QueuedTransfer::fromJson(const Json& json) {
  const Json& map = requireObject(json);
  QueuedTransfer transfer;
  transfer.id = requireText(map, "id");
  transfer.peerId = requireText(map, "peerId");
  transfer.peerName = requireText(map, "peerName");
  transfer.peerAddress = requireText(map, "peerAddress");
  transfer.peerPort = requireInteger(map, "peerPort");
  // Decoding aborts on any character outside base64, and that failure is reported against this
  // key.
  const auto key = QByteArray::fromBase64Encoding(requireText(map, "peerPublicKey").toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
  if (!key) {
    failField("peerPublicKey");
  }
  transfer.peerPublicKey = *key;
  transfer.peerPlatform = requireText(map, "peerPlatform");
  // A record without a version reads as 3, the same default NearbyPeer uses.
  transfer.peerProtocolVersion = optionalInteger(map, "peerProtocolVersion", 3);
  transfer.peerCapabilities = optionalTextSet(map, "peerCapabilities");
  // Any malformed entry fails the whole record.
  for (const Json& entry : requireList(map, "entries")) {
    transfer.entries.append(ShareFile::fromJson(entry));
  }
  transfer.createdAt = requireTime(map, "createdAt");
  transfer.purpose = optionalEnum(map, "purpose", TransferPurpose::standard);
  transfer.status = optionalEnum(map, "status", QueuedTransferStatus::pending);
  transfer.resumeToken = optionalText(map, "resumeToken");
  return transfer;
}

Json QueuedTransfer::toJson() const {
  Json json = Json::object();
  json["id"] = text(id);
  json["peerId"] = text(peerId);
  json["peerName"] = text(peerName);
  json["peerAddress"] = text(peerAddress);
  json["peerPort"] = peerPort;
  json["peerPublicKey"] = peerPublicKey.toBase64().toStdString();
  json["peerPlatform"] = text(peerPlatform);
  json["peerProtocolVersion"] = peerProtocolVersion;
  json["peerCapabilities"] = textList(peerCapabilities);
  Json list = Json::array();
  for (const ShareFile& entry : entries) {
    list.push_back(entry.toJson());
  }
  json["entries"] = std::move(list);
  json["createdAt"] = time(createdAt);
  json["purpose"] = enumValue(purpose);
  json["status"] = enumValue(status);
  // Written as null when there is no token; optionalText reads null back as none, so the token
  // survives a round trip.
  json["resumeToken"] = textOrNull(resumeToken);
  return json;
}
