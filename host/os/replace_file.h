// Replacing a file so that a crash leaves either the old or the new content.
#pragma once

#include <QByteArray>
#include <QString>

namespace os {

// Writes `contents` in full to "<path>.new" (created with `mode`), flushes it
// to disk, renames it over `path` and flushes the folder. On failure `path` is
// unchanged and the ".new" file is removed.
bool ReplaceFileContents(const QString& path, const QByteArray& contents, unsigned mode = 0644);

}  // namespace os
