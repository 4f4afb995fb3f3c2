// Putting a received file or folder into place under the receive folder.
// Nothing is ever replaced, and nothing lands outside the receive folder: a
// symbolic link below it is never followed.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>

#include <QString>
#include <qcoro/qcorotask.h>

#include "os/unique_fd.h"

namespace receive {

// The system calls a move without replacing is made of. Tests swap some of
// them to reach the fallbacks on one disk, or to race the move.
struct NoReplaceMoveCalls {
  // renameat2(RENAME_NOREPLACE) and linkat: 0 or -1 with errno.
  std::function<int(int fromFolder, const char* from, int toFolder, const char* to)> renameNoReplace;
  std::function<int(int fromFolder, const char* from, int toFolder, const char* to)> link;
  // Copies all of `from` into `to` on a pool thread; false with errno on failure.
  std::function<bool(int from, int to)> copyContents;
};
const NoReplaceMoveCalls& SystemNoReplaceMoveCalls();

// Moves the file `source` to `name` in the open folder `folder` (kept open by
// the caller until the task ends). Same volume: a rename or a link, never over
// an existing name. Other volume: a copy (on the thread pool) into a target
// created exclusively, then the source is removed. On failure the source stays
// and no partial target is left. 0, or the errno of the step that failed.
QCoro::Task<int> MoveWithoutReplacing(QString source, int folder, QString name,
                                      NoReplaceMoveCalls calls = SystemNoReplaceMoveCalls());

// The place of a published file or folder; empty on failure, with the errno
// of the step that failed when there was one.
struct Published {
  QString path;
  int error = 0;
};

// The folder that files were last published into, kept open, so that a
// folder of many files has its folders made and opened once instead of once a
// file. A kept folder is used only while its path still names it.
class PublishFolders {
 public:
  using Folder = std::shared_ptr<const os::UniqueFd>;

  // The folder kept for `path`; none when another one is kept, or when `path`
  // now leads to something else (the folder was removed, moved or replaced).
  Folder Find(const QString& path) const;
  // `receiveFolder`: the folder is the receive folder itself.
  void Keep(const QString& path, Folder folder, bool receiveFolder);

 private:
  struct Kept {
    QString path;
    Folder folder;
    dev_t device = 0;
    ino_t inode = 0;
    bool receiveFolder = false;
  };
  std::optional<Kept> kept;
};

// Moves `temporaryPath` into the receive folder under `relativePath`'s folders
// (created as needed; existing ones are merged) with the first free variant of
// `name`. With `folders`, the folder it lands in is kept there for the next.
QCoro::Task<Published> PublishReceivedFile(QString receiveFolder, QString temporaryPath, QString name,
                                           QString relativePath,
                                           NoReplaceMoveCalls calls = SystemNoReplaceMoveCalls(),
                                           PublishFolders* folders = nullptr);

// Creates `relativePath`'s folders in the receive folder; an existing folder
// is used as it is.
Published PublishReceivedDirectory(const QString& receiveFolder, const QString& relativePath);

}  // namespace receive
