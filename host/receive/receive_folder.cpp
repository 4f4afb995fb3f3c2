#include "receive/receive_folder.h"

#include <sys/stat.h>
#include <time.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUuid>

#include "receive/file_names.h"

namespace receive {

namespace {

constexpr int kHighestNumber = 9999;

QString Join(const QString& folder, const QString& name) {
  return AppendSegments(folder, QStringList{name}, 1);
}

bool SomethingExistsAt(const QString& path) {
  struct stat status;
  return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

}  // namespace

QString ReceiveFolderPath(const QString& receiveFolderName) {
  const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  return Join(downloads, receiveFolderName);
}

QString UniqueToken() {
  const QUuid uuid = QUuid::createUuid();
  if (!uuid.isNull()) return uuid.toString(QUuid::WithoutBraces).toUpper();
  timespec sinceBoot{};
  ::clock_gettime(CLOCK_BOOTTIME, &sinceBoot);
  return QString::number(qint64(sinceBoot.tv_sec) * 1000 + sinceBoot.tv_nsec / 1000000);
}

QString TemporaryReceivePath(const QString& name, const std::function<QString()>& supportDirectory) {
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  const QString base = cache.isEmpty() ? Join(supportDirectory(), QStringLiteral("Temporary"))
                                       : Join(cache, QStringLiteral("Kestrovane"));
  QDir().mkpath(base);
  const QString token = UniqueToken();
  const QString named = token + u'-' + SanitizeFileName(name);
  // The name only helps whoever looks into the folder; the token alone is unique.
  return Join(base, named.toUtf8().size() <= kMaximumNameBytes ? named : token);
}

QString UniqueTargetName(const QString& name, const std::function<bool(const QString&)>& taken) {
  if (!taken(name)) return name;
  const StemAndExtension parts = SplitStemAndExtension(name);
  for (int n = 1; n <= kHighestNumber; ++n) {
    const QString numbered =
        FitNameToLimit(parts.stem, QStringLiteral(" (") + QString::number(n) + u')' + parts.extension);
    if (!taken(numbered)) return numbered;
  }
  return {};
}

QString UniqueTargetPath(const QString& folder, const QString& name) {
  const QString free =
      UniqueTargetName(name, [&](const QString& candidate) { return SomethingExistsAt(Join(folder, candidate)); });
  return free.isEmpty() ? QString() : Join(folder, free);
}

QList<LocatedFile> LocateReceivedFiles(const QString& receiveFolder, const QStringList& names) {
  QList<LocatedFile> found;
  for (const QString& name : names) {
    const QString safe = PublishedFileName(name);
    const QString path = Join(receiveFolder, safe);
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    found.append({path, safe, qint64(status.st_size)});
  }
  return found;
}

}  // namespace receive
