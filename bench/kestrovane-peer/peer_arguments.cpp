#include "peer_arguments.h"

#include <QDir>
#include <QFileInfo>

namespace peer {

namespace {

// A folder as the host lists a shared folder: the folder itself, then what
// is below it (pre-order, by name), each with a relative path that begins
// with the folder's name. Linked folders are listed but not entered.
void addFolderEntries(const QFileInfo& folder, const QString& relativePath, QList<ShareFile>& entries) {
  ShareFile entry;
  entry.path = folder.absoluteFilePath();
  entry.name = folder.fileName();
  entry.relativePath = relativePath;
  entry.kind = ShareEntryKind::directory;
  entries.append(entry);
  const QFileInfoList children =
      QDir(folder.absoluteFilePath())
          .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  for (const QFileInfo& child : children) {
    const QString childPath = relativePath + QLatin1Char('/') + child.fileName();
    if (child.isDir() && !child.isSymLink()) {
      addFolderEntries(child, childPath, entries);
    } else {
      ShareFile file;
      file.path = child.absoluteFilePath();
      file.name = child.fileName();
      file.size = child.isDir() ? 0 : child.size();
      file.relativePath = childPath;
      file.kind = child.isDir() ? ShareEntryKind::directory : ShareEntryKind::file;
      entries.append(file);
    }
  }
}

}  // namespace

void addPath(const QString& path, QList<ShareFile>& entries) {
  const QFileInfo info(path);
  if (info.isDir()) {
    addFolderEntries(info, info.fileName(), entries);
    return;
  }
  ShareFile file;
  file.path = info.absoluteFilePath();
  file.name = info.fileName();
  file.size = info.size();
  entries.append(file);
}

std::optional<PeerAddress> parsePeerAddress(const QString& text) {
  const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
  PeerAddress target;
  bool portOk = false;
  target.port = text.mid(colon + 1).toUShort(&portOk);
  if (colon <= 0 || !portOk || !target.address.setAddress(text.left(colon))) {
    return std::nullopt;
  }
  return target;
}

}  // namespace peer
