/*
 * Works out the paths a received file passes through: a temporary path under the cache folder
 * while it arrives, the receive folder under Downloads, and a free final name there.
 * DownloadsFolder keeps, per thread, the last answer from QStandardPaths next to a snapshot of the
 * settings file and home path, and asks again only when that snapshot changes. UniqueTargetName
 * tries the plain name and then numbered variants against a test the caller supplies;
 * UniqueTargetPath supplies an lstat test. LocateReceivedFiles maps each requested name through
 * PublishedFileName and keeps only those that are regular files.
 */
#include "receive/receive_folder.h"

#include <sys/stat.h>
#include <time.h>

#include <optional>
#include <utility>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUuid>

#include "receive/file_names.h"

namespace receive {

namespace {

// Numbered variants run from 1 to this, so with the plain name 10,000 candidates are tried before
// giving up.
constexpr int kHighestNumber = 9999;

QString Join(const QString& folder, const QString& name) {
  return AppendSegments(folder, QStringList{name}, 1);
}

// lstat, not stat, so a dangling symbolic link counts as taken and nothing is later written
// through it.
bool SomethingExistsAt(const QString& path) {
  struct stat status;
  return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// Downloads as the user's folder settings name it. Asking Qt reads and
// parses user-dirs.dirs every time, and every received file asks; so the
// answer is kept for as long as the variables that lead to that file, and the
// file itself, stay as they were.
QString DownloadsFolder() {
  struct Source {
    QString settings;
    QString home;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool operator==(const Source& other) const {
      const auto same = [](const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
      };
      return settings == other.settings && home == other.home && exists == other.exists &&
             device == other.device && inode == other.inode && size == other.size &&
             same(modified, other.modified) && same(changed, other.changed);
    }
  };
  Source now;
  now.settings = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                 QStringLiteral("/user-dirs.dirs");
  now.home = QDir::homePath();
  struct stat status;
  // When stat fails, exists stays false and the identity fields stay zero, so a settings file that
  // appears later differs from the snapshot and forces a new lookup.
  if (::stat(QFile::encodeName(now.settings).constData(), &status) == 0) {
    now.exists = true;
    now.device = status.st_dev;
    now.inode = status.st_ino;
    now.size = status.st_size;
    now.modified = status.st_mtim;
    now.changed = status.st_ctim;
  }
  // thread_local gives each thread its own answer, so no lock is needed; the first call on any
  // thread always asks Qt.
  thread_local std::optional<std::pair<Source, QString>> known;
  // Editing the file in place changes its times or size, and replacing it by rename changes its
  // inode; either one makes the snapshots unequal.
  if (!known || !(known->first == now)) {
    known.emplace(now, QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
  }
  return known->second;
}

}  // namespace

QString ReceiveFolderPath(const QString& receiveFolderName) { return Join(DownloadsFolder(), receiveFolderName); }

QString UniqueToken() {
  const QUuid uuid = QUuid::createUuid();
  // Without a UUID the fallback is milliseconds since boot: for example, 12 s and 345,000,000 ns
  // give "12345".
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
  // The token comes first so that names stay unique whatever the sanitized part holds.
  const QString named = token + u'-' + SanitizeFileName(name);
  // The name only helps whoever looks into the folder; the token alone is unique.
  return Join(base, named.toUtf8().size() <= kMaximumNameBytes ? named : token);
}

QString UniqueTargetName(const QString& name, const std::function<bool(const QString&)>& taken) {
  if (!taken(name)) return name;
  const StemAndExtension parts = SplitStemAndExtension(name);
  for (int n = 1; n <= kHighestNumber; ++n) {
    // With stem "photo" and extension ".jpg", n = 2 passes the suffix " (2).jpg" to FitNameToLimit
    // along with the stem.
    const QString numbered =
        FitNameToLimit(parts.stem, QStringLiteral(" (") + QString::number(n) + u')' + parts.extension);
    if (!taken(numbered)) return numbered;
  }
  // Empty means every candidate was taken; UniqueTargetPath passes this on as an empty path.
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
    // stat follows links, so a link to a regular file is listed with its target's size; a missing
    // or non-regular entry is skipped without breaking the request order of the rest.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    found.append({path, safe, qint64(status.st_size)});
  }
  return found;
}

}  // namespace receive
