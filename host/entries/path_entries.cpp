/*
 * Builds outgoing entries from local paths with std::filesystem. A file becomes one plain entry
 * with its size. A folder becomes a directory entry followed by a pre-order walk of its contents,
 * and each entry gets a relative path built from the names met on the way down. Qt strings reach
 * the file system through QFile::encodeName and come back through Utf8ToWide.
 */
#include "entries/path_entries.h"

#include <filesystem>
#include <system_error>

#include <QDir>
#include <QFile>

#include "base/text_conversion.h"

namespace entries {
namespace {

namespace fs = std::filesystem;

fs::path NativePath(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

// Names that are not valid UTF-8 cannot cross the channel: they give an empty
// string, and such entries are left out.
QString FromNative(const std::string& bytes) { return Utf8ToWide(bytes); }

OutgoingEntry FolderEntry(const QString& path, const QString& name, const QString& relativePath) {
  return OutgoingEntry{path, name, 0, relativePath, EntryKind::directory, std::nullopt};
}

}  // namespace

std::uint64_t FileSizeOrZero(const QString& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(NativePath(path), error);
  // Any error, such as a missing file, gives 0 instead of a failure.
  return error ? 0 : size;
}

QString EntryName(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

OutgoingEntry PlainFileEntry(const QString& path, std::uint64_t size) {
  return OutgoingEntry{path, EntryName(path), size, std::nullopt, EntryKind::plainFile, std::nullopt};
}

void AddPathEntries(const QString& path, EntryList& list) {
  const fs::path top = NativePath(path);
  std::error_code error;
  const fs::file_status status = fs::status(top, error);
  if (!error && fs::is_regular_file(status)) {
    list.push_back(PlainFileEntry(path, FileSizeOrZero(path)));
    return;
  }
  if (error || !fs::is_directory(status)) {
    return;
  }
  const QString name = EntryName(path);
  list.push_back(FolderEntry(path, name, name));

  // Directory links are not followed: recursive_directory_iterator enters
  // only real folders unless told otherwise.
  fs::recursive_directory_iterator walk(top, fs::directory_options::skip_permission_denied, error);
  // The names of the folders above the current entry, below `top`.
  QStringList above;
  for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    const int depth = walk.depth();
    // Keeps only the names of the folders above this depth and drops those of a branch already
    // left behind. For example, after "a/b/c.txt" at depth 2, an entry "d" at depth 0 empties
    // `above` before "d" is added.
    above = above.mid(0, depth);
    const QString entryName = FromNative(walk->path().filename().string());
    const QString entryPath = FromNative(walk->path().string());
    if (entryName.isEmpty() || entryPath.isEmpty()) {
      // Skipping a folder whose name cannot be converted also keeps the walk out of it, since its
      // children's relative paths would lack that folder's name.
      walk.disable_recursion_pending();
      continue;
    }
    above.append(entryName);
    QString relativePath = above.join(QLatin1Char('/'));
    // For a path ending in "/" the name is empty, so relative paths start at the walk. Otherwise,
    // walking "/home/u/Pics" gives "Pics/a/b.jpg" for "/home/u/Pics/a/b.jpg".
    if (!name.isEmpty()) {
      relativePath = name + QLatin1Char('/') + relativePath;
    }
    std::error_code statusError;
    const fs::file_status entryStatus = walk->status(statusError);
    if (!statusError && fs::is_directory(entryStatus)) {
      list.push_back(FolderEntry(entryPath, entryName, relativePath));
    } else if (!statusError && fs::is_regular_file(entryStatus)) {
      list.push_back(OutgoingEntry{entryPath, entryName, FileSizeOrZero(entryPath), relativePath,
                                   EntryKind::file, std::nullopt});
    }
  }
}

EntryList EntriesForPaths(const QStringList& paths) {
  EntryList list;
  for (const QString& path : paths) {
    AddPathEntries(path, list);
  }
  return list;
}

QString CleanSharePath(const QString& path) {
  return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

}  // namespace entries
