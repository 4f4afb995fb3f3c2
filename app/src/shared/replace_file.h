// Replacing a stored file so that a crash leaves the old or the new content,
// never neither: the new bytes go to "<path>.new", are flushed to disk, and the
// file is renamed over the old one.
#pragma once

#include <QByteArray>
#include <QString>

namespace replace_file {

// Fails with a FileSystemError carrying `path`; the old file is then untouched.
void replaceFileContents(const QString& path, const QByteArray& contents);

}  // namespace replace_file
