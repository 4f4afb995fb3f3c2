#include "shared/replace_file.h"

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

#include "shared/errors.h"

namespace replace_file {

void replaceFileContents(const QString& path, const QByteArray& contents) {
  const QString temporaryPath = path + QStringLiteral(".new");
  QFile temporary(temporaryPath);
  const auto failed = [&](const QString& reason) {
    temporary.close();
    QFile::remove(temporaryPath);
    throw FileSystemError(QStringLiteral("%1 could not be written: %2").arg(path, reason), path);
  };
  if (!temporary.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    failed(temporary.errorString());
  }
  if (temporary.write(contents) != contents.size() || !temporary.flush()) {
    failed(temporary.errorString());
  }
  if (::fsync(temporary.handle()) != 0) {
    failed(QStringLiteral("the data did not reach the disk"));
  }
  temporary.close();
  if (std::rename(QFile::encodeName(temporaryPath).constData(), QFile::encodeName(path).constData()) != 0) {
    failed(QStringLiteral("the new file could not take its place"));
  }
  // The rename itself lasts only once the folder is on disk too.
  const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
}

}  // namespace replace_file
