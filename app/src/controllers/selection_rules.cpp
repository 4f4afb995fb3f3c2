/*
 * Stateless rules over share entries and peers, used by the send selection to compare entries,
 * decide what must be measured, decide whether it may be sent, and name captured photos.
 */
#include "controllers/selection_rules.h"

#include <algorithm>

namespace selection_rules {

SelectionIdentity identityOf(const ShareFile& entry) {
  // An entry without a relative path is compared by its name.
  return {entry.kind, entry.path, entry.text, entry.relativePath.value_or(entry.name)};
}

QString identityKey(const ShareFile& entry) {
  const SelectionIdentity identity = identityOf(entry);
  // Separated by NUL, which none of the parts can hold on disk; text marks
  // whether it is there at all.
  return enumName(identity.kind) + QChar(0) + identity.path + QChar(0) + identity.transferPath + QChar(0) +
         (identity.text ? QStringLiteral("t") + *identity.text : QString());
}

bool needsMeasuring(const ShareFile& entry) {
  // A size of zero is read as not yet measured, so an empty file is measured too.
  return entry.kind == ShareEntryKind::file && !entry.path.isEmpty() && entry.size == 0;
}

bool onlyPlainFiles(const QList<ShareFile>& entries) {
  return std::all_of(entries.begin(), entries.end(),
                     [](const ShareFile& entry) { return entry.kind == ShareEntryKind::file; });
}

bool canSend(bool attaching, const QList<ShareFile>& entries, const QList<NearbyPeer>& recipients) {
  if (attaching || recipients.isEmpty() || entries.isEmpty()) {
    return false;
  }
  // Folders or texts need every recipient at transfer version 5 or later; one older recipient
  // blocks the whole send.
  if (onlyPlainFiles(entries)) {
    return true;
  }
  for (const NearbyPeer& peer : recipients) {
    if (peer.transferVersion < 5) {
      return false;
    }
  }
  return true;
}

QString capturedPhotoName(const QDateTime& when) {
  return QStringLiteral("Photo-") + when.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".jpg");
}

}  // namespace selection_rules
