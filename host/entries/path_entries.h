// Entries for paths on this computer: a file as itself, a folder as its own
// entry followed by everything a walk of it finds.
#pragma once

#include <cstdint>

#include <QString>
#include <QStringList>

#include "entries/outgoing_entry.h"

namespace entries {

// The file's length in bytes, links followed; 0 when it cannot be read.
std::uint64_t FileSizeOrZero(const QString& path);

// The characters after the last "/": empty for a path that ends with one.
QString EntryName(const QString& path);

// A plain file entry: size 0 where the application measures the file itself.
OutgoingEntry PlainFileEntry(const QString& path, std::uint64_t size = 0);

// A plain file entry with its size, or a folder entry and its walk, or
// nothing for a path that is missing, neither file nor folder, or unreadable.
//
// The walk is pre-order in the file system's listing order. Folders it may not
// read and linked folders are listed but not entered. Each entry's relative
// path comes from its own place in the walk, never from where a link points,
// so it cannot leave the folder or repeat another entry's path. An error while
// walking ends the walk; what was found so far stays.
void AddPathEntries(const QString& path, EntryList& list);
EntryList EntriesForPaths(const QStringList& paths);

// Absolute (against the current folder) and without "." and ".." segments or
// a trailing "/", so that "~/Pictures/" or "." is sent under the folder's name.
QString CleanSharePath(const QString& path);

}  // namespace entries
