// What a drop, the command line and a share hand over, sorted into the
// entries that can be sent at once and the folders that still need a walk.
#pragma once

#include <vector>

#include <QByteArray>
#include <QStringList>

#include "base/shared_content.h"
#include "entries/outgoing_entry.h"

namespace entries {

inline constexpr char kSharedTextName[] = "Shared text";

struct HandedPaths {
  // Size 0: the application measures them.
  EntryList plainFiles;
  QStringList folders;
};

// Paths that cannot be looked at are left out; everything else that is not a
// folder (links followed) is a plain file.
HandedPaths SortHandedPaths(const QStringList& paths);

// The command line's paths that name something existing, made absolute and
// clean. The paths of a share activation are left to it, so they are not sent
// twice.
QStringList CommandLineSharePaths(const std::vector<QByteArray>& commandLine);

// The entries of each path (files with their size, folders walked), then the
// text entry, whose text is cut to what the channel carries.
EntryList SharedContentEntries(const SharedContent& content);

// At most 32,767 UTF-16 units up to the first NUL, never ending inside a
// surrogate pair.
QString CutSharedText(const QString& text);

}  // namespace entries
