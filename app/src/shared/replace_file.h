// Replacing a stored file so that a crash leaves the old or the new content,
// never neither: the new bytes go to "<path>.new", are flushed to disk, and the
// file is renamed over the old one.
#pragma once

#include <QByteArray>
#include <QString>

namespace replace_file {

// Fails with a FileSystemError carrying `path`; the old file is then untouched.
// Given `keepOldAs`, the old file (if any) is renamed to it, replacing what is
// there, once the new bytes are on disk and just before they take its place.
void replaceFileContents(const QString& path, const QByteArray& contents, const QString& keepOldAs = QString());

}  // namespace replace_file
