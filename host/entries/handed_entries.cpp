/*
 * Turns what a drop, the command line or a share hands over into entries. SortHandedPaths splits
 * existing paths into folders and plain files of size 0. CommandLineSharePaths keeps the existing
 * command-line paths, made absolute. SharedContentEntries walks each shared path and then appends
 * the cut text as one entry.
 */
#include "entries/handed_entries.h"

#include <sys/stat.h>

#include <QFile>

#include "base/command_line.h"
#include "base/text_conversion.h"
#include "entries/path_entries.h"

namespace entries {

HandedPaths SortHandedPaths(const QStringList& paths) {
  HandedPaths sorted;
  for (const QString& path : paths) {
    struct stat status {};
    // stat follows links, so a link to a folder counts as a folder. An empty path, or one stat
    // cannot read, is dropped.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0) {
      continue;
    }
    if (S_ISDIR(status.st_mode)) {
      sorted.folders.append(path);
    } else {
      sorted.plainFiles.push_back(PlainFileEntry(path));
    }
  }
  return sorted;
}

QStringList CommandLineSharePaths(const std::vector<QByteArray>& commandLine) {
  QStringList paths;
  for (const QByteArray& argument : ReadCommandLineOptions(commandLine).paths) {
    const QString path = Utf8ToWide(argument.constData(), static_cast<std::size_t>(argument.size()));
    struct stat status {};
    if (!path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &status) == 0) {
      paths.append(CleanSharePath(path));
    }
  }
  return paths;
}

QString CutSharedText(const QString& text) {
  const qsizetype end = text.indexOf(QChar(u'\0'));
  return CutToUnits(end < 0 ? text : text.left(end), qsizetype(kMaximumWideToUtf8Units));
}

EntryList SharedContentEntries(const SharedContent& content) {
  EntryList list;
  for (const QString& path : content.files) {
    AddPathEntries(CleanSharePath(path), list);
  }
  if (content.text) {
    const QString text = CutSharedText(*content.text);
    // The size is the UTF-8 byte count of the cut text, so "é" counts 2 although it is one UTF-16
    // unit.
    list.push_back(OutgoingEntry{QString(), QString::fromLatin1(kSharedTextName),
                                 static_cast<std::uint64_t>(text.toUtf8().size()), std::nullopt,
                                 EntryKind::text, text});
  }
  return list;
}

}  // namespace entries
