// The send selection's rules: when two entries are the same item, when the
// selection can be sent, and the name of a captured photo.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "models/nearby_peer.h"
#include "models/share_file.h"

namespace selection_rules {

inline constexpr int maximumSizeReads = 8;
inline constexpr int maximumThumbnailLoads = 2;
inline constexpr qint64 thumbnailDimension = 160;

// Kind, path, text and the path inside the transfer (relative path, else name).
struct SelectionIdentity {
  ShareEntryKind kind = ShareEntryKind::file;
  QString path;
  std::optional<QString> text;
  QString transferPath;

  bool operator==(const SelectionIdentity&) const = default;
};

SelectionIdentity identityOf(const ShareFile& entry);
// The identity as one text, for keyed lists.
QString identityKey(const ShareFile& entry);

// A plain file from a picker or a drop whose size the application reads itself.
bool needsMeasuring(const ShareFile& entry);

// Every entry is a plain file (none is a folder or a text).
bool onlyPlainFiles(const QList<ShareFile>& entries);

// Only plain files, or every recipient speaks version 5 or later.
bool canSend(bool attaching, const QList<ShareFile>& entries, const QList<NearbyPeer>& recipients);

// "Photo-YYYYMMDD-HHMMSS.jpg" in local time.
QString capturedPhotoName(const QDateTime& when);

}  // namespace selection_rules
