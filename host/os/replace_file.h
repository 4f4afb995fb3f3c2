// Replacing a file so that a crash leaves either the old or the new content.
#pragma once

#include <cstddef>

#include <QByteArray>
#include <QString>

namespace os {

// Writes `contents` in full to "<path>.new" (created with `mode`), flushes it
// to disk, renames it over `path` and flushes the folder. On failure `path` is
// unchanged and the ".new" file is removed.
bool ReplaceFileContents(const QString& path, const QByteArray& contents, unsigned mode = 0644);
// The same for the file `name` in the open folder `folder`, for a caller that
// has checked that folder and must not look it up by path again. Given
// `keepOldAs`, the old file (if any) is renamed to that name in the folder,
// replacing what is there, just before the new one takes its place.
bool ReplaceFileContentsAt(int folder, const QByteArray& name, const QByteArray& contents, unsigned mode,
                           const QByteArray& keepOldAs = {});

// Writes all `size` bytes to `fd`, going on after interruptions.
bool WriteAll(int fd, const char* data, std::size_t size);

}  // namespace os
