// What a receiver keeps so that a broken V4 transfer can continue: one folder
// per transfer id with state.json and a part file per entry holding the bytes
// received so far.
#pragma once

#include <chrono>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "models/enums.h"
#include "models/received_file.h"
#include "services/transfer/file_descriptor.h"
#include "services/transfer/transfer_protocol.h"

namespace transfer_detail {

// A resume folder whose state has not changed for this long belongs to a
// receive that nobody resumed; the next start removes it.
inline constexpr std::chrono::seconds kStaleResumeAge = std::chrono::hours(7 * 24);

struct ResumeState {
  QString token;
  QString senderId;
  QString manifestFingerprint;
  QStringList completedPaths;  // in the order the entries completed

  // The compact JSON text of state.json.
  QByteArray toJsonText() const;
  // Fails with a FormatError when the text is not a valid state.
  static ResumeState fromJsonText(const QByteArray& text);

  bool operator==(const ResumeState&) const = default;
};

// The state.json of a transfer being received, held open so that each entry
// completed adds its path in place: the compact text ends with the list, so
// the path goes in before the closing "]}" and the file then holds what a
// whole rewrite would. Recording an entry costs the same however many came
// before (a rewrite costs as much as the list). The additions are not flushed
// to disk one by one: a program that ends leaves them in the file, and what
// a power cut would take, it takes from the part files and the published
// files too, which are not flushed either.
//
// Beside it, received.jsonl gets each completed entry's item as the history
// records it, one JSON object a line, before its path goes into the state: a
// program that ends before its history caught up finds them there when the
// transfer resumes.
class OpenResumeState {
 public:
  // The state.json at `path`, as _saveResumeState wrote `state`. Fails with a
  // FileSystemError when it cannot be opened or does not end as written.
  OpenResumeState(const QString& path, const ResumeState& state);
  ~OpenResumeState();
  OpenResumeState(const OpenResumeState&) = delete;
  OpenResumeState& operator=(const OpenResumeState&) = delete;

  // Fails with a FileSystemError when the file does not take it.
  void addCompletedPath(const QString& path);
  // The item's line, then its entry's path; fails as addCompletedPath does.
  void addCompletedItem(const QString& path, const ReceivedFile& item);

 private:
  QString _path;
  int _descriptor = -1;
  qint64 _listEnd = 0;  // where the closing "]}" starts
  bool _listEmpty = true;
  FileDescriptor _items;  // received.jsonl, opened with the first item
};

class ResumeStore {
 public:
  explicit ResumeStore(QString root) : _root(std::move(root)) {}

  const QString& _resumeRoot() const { return _root; }
  // Fails with "The transfer ID is invalid." for an id that is not safe.
  QString _resumeDirectory(const QString& transferId) const;
  QString statePath(const QString& transferId) const;
  // The items of the completed entries (OpenResumeState::addCompletedItem).
  QString receivedItemsPath(const QString& transferId) const;
  // `path` is an entry's normalised path. A segment too long for the file
  // system (with ".part" for the last) stands in as "long:" and its digest.
  QString partPath(const QString& transferId, const QString& path) const;

  // None when there is no state; a state that cannot be read is deleted with
  // its folder and gives none too.
  QCoro::Task<std::optional<ResumeState>> _loadResumeState(QString transferId) const;
  // Creates the folder as needed and replaces state.json through state.json.new.
  QCoro::Task<void> _saveResumeState(QString transferId, ResumeState state) const;
  // Removes the transfer's folder with everything in it.
  QCoro::Task<void> _deleteResumeState(QString transferId) const;
  // The received items of the state's completed paths, in the order they
  // completed; a path whose item was never written (or cannot be read) is
  // left out. Never fails: an unreadable file gives what could be read.
  QCoro::Task<QList<ReceivedFile>> receivedItems(QString transferId, QStringList completedPaths) const;
  // Removes every resume folder whose state has not changed for `age` (a
  // folder without a state counts from its own last change), logging each.
  // Never fails; a folder that cannot be removed stays for the next time.
  QCoro::Task<void> removeStaleStates(std::chrono::seconds age) const;

  // The offset granted to each entry, in manifest order: the whole size when
  // completed, 0 for a folder, else the part file's length (a part file longer
  // than its entry is deleted and counts 0).
  QList<qint64> grantedOffsets(const QString& transferId, const QList<transfer_protocol::ManifestEntry>& entries,
                               const ResumeState& state) const;

  // 32 random bytes as unpadded base64url (43 characters).
  static QString _randomToken();
  static QString _manifestFingerprint(const QList<transfer_protocol::ManifestEntry>& entries,
                                      TransferPurpose purpose);

 private:
  QString _root;
};

}  // namespace transfer_detail
