/*
 * Keeps resume data for each transfer in its own folder under _root: state.json with the token,
 * sender, manifest fingerprint and completed paths, received.jsonl with the items already
 * published, and part files for partly received entries. Loading, saving, deleting, reading items
 * and sweeping stale folders do their file work on a QtConcurrent thread and await it as
 * coroutines. OpenResumeState keeps state.json open and appends completed paths in place by
 * rewriting the file's closing "]}" tail.
 */
#include "services/transfer/resume_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QtConcurrent/QtConcurrentRun>
#include <nlohmann/json.hpp>
#include <qcoro/qcorofuture.h>

#include "models/json_fields.h"
#include "services/sha256/sha256.h"
#include "services/transfer/file_descriptor.h"
#include "shared/errors.h"
#include "shared/file_name_limit.h"
#include "shared/logging.h"
#include "shared/replace_file.h"

namespace transfer_detail {

namespace {

// Removes a folder tree; a missing folder is no failure.
std::optional<QString> removeTree(const QString& path) {
  QDir folder(path);
  if (!folder.exists() || folder.removeRecursively()) {
    return std::nullopt;
  }
  return QStringLiteral("The resume folder %1 could not be deleted.").arg(path);
}

}  // namespace

QByteArray ResumeState::toJsonText() const {
  Json json = Json::object();
  json["token"] = json_fields::text(token);
  json["senderId"] = json_fields::text(senderId);
  json["manifestFingerprint"] = json_fields::text(manifestFingerprint);
  json["completedPaths"] = json_fields::textList(completedPaths);
  return QByteArray::fromStdString(json.dump());
}

// Parse errors become a FormatError, so callers catch one AppError family; token, senderId and
// manifestFingerprint are required, while completedPaths may be absent and then stays empty.
ResumeState ResumeState::fromJsonText(const QByteArray& text) {
  Json json;
  try {
    json = Json::parse(text.begin(), text.end());
  } catch (const Json::exception&) {
    throw FormatError(QStringLiteral("The resume state is not JSON."));
  }
  const Json& map = json_fields::requireObject(json);
  ResumeState state;
  state.token = json_fields::requireText(map, "token");
  state.senderId = json_fields::requireText(map, "senderId");
  state.manifestFingerprint = json_fields::requireText(map, "manifestFingerprint");
  if (json_fields::find(map, "completedPaths") != nullptr) {
    state.completedPaths = json_fields::textItems(json_fields::requireList(map, "completedPaths"));
  }
  return state;
}

namespace {

// The two bytes state.json must end with, closing the completed-path list and the object.
constexpr char kListClose[] = "]}";
constexpr qint64 kListCloseLength = 2;
constexpr char kReceivedItemsName[] = "received.jsonl";

// Reads errno when it throws, so callers set errno first to give a reason of their own, such as
// EINVAL below.
[[noreturn]] void failOn(const QString& path, const char* what) {
  throw FileSystemError(QStringLiteral("The resume state %1: %2").arg(QLatin1String(what),
                                                                     QString::fromLocal8Bit(std::strerror(errno))),
                        path);
}

}  // namespace

// O_NOFOLLOW refuses a symbolic link at path. For a 120-byte file ending in "]}", _listEnd becomes
// 118, the offset where the next path is written.
OpenResumeState::OpenResumeState(const QString& path, const ResumeState& state)
    : _path(path), _listEmpty(state.completedPaths.isEmpty()) {
  _descriptor = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (_descriptor < 0) {
    failOn(path, "could not be opened");
  }
  struct stat status {};
  char tail[kListCloseLength] = {};
  // A file shorter than two bytes fails before pread, by short-circuit.
  if (::fstat(_descriptor, &status) != 0 || status.st_size < kListCloseLength ||
      ::pread(_descriptor, tail, kListCloseLength, status.st_size - kListCloseLength) != kListCloseLength) {
    ::close(_descriptor);
    failOn(path, "could not be read");
  }
  if (std::memcmp(tail, kListClose, kListCloseLength) != 0) {
    ::close(_descriptor);
    errno = EINVAL;
    failOn(path, "does not end with its list");
  }
  _listEnd = status.st_size - kListCloseLength;
}

OpenResumeState::~OpenResumeState() { ::close(_descriptor); }

// The item line is written before its path; if writing stops between the two, the line has no
// completed path, and receivedItems returns only items whose path is completed.
void OpenResumeState::addCompletedItem(const QString& path, const ReceivedFile& item) {
  const QString itemsPath = QFileInfo(_path).absolutePath() + QLatin1Char('/') + QLatin1String(kReceivedItemsName);
  const auto append = [&](const std::string& text) {
    if (const int error = appendAll(_items.get(), text.data(), text.size()); error != 0) {
      errno = error;
      failOn(itemsPath, "items could not be extended");
    }
  };
  // The items file is opened on the first item only, with O_APPEND so every write lands at its
  // end, and created with mode 0600.
  if (!_items.valid()) {
    _items = FileDescriptor(
        ::open(QFile::encodeName(itemsPath).constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!_items.valid()) {
      failOn(itemsPath, "items could not be opened");
    }
    // A line that an earlier session left cut short is ended, so that it
    // stays the only one lost.
    struct stat status {};
    char last = '\n';
    // If fstat fails, the file is empty or pread fails, last stays '\n' and no newline is added.
    if (::fstat(_items.get(), &status) == 0 && status.st_size > 0 &&
        ::pread(_items.get(), &last, 1, status.st_size - 1) != 1) {
      last = '\n';
    }
    if (last != '\n') {
      append("\n");
    }
  }
  // One JSON object per line, the form receivedItems reads back line by line.
  append(item.toJson().dump() + '\n');
  addCompletedPath(path);
}

// Overwrites the old "]}" at _listEnd with an optional comma, the quoted path and a new "]}": with
// ["a"] closing at 118, writing ,"b"]} gives ["a","b"]} and moves _listEnd by 4 to 122.
void OpenResumeState::addCompletedPath(const QString& path) {
  std::string text = _listEmpty ? std::string() : std::string(",");
  text += Json(json_fields::text(path)).dump();
  text += kListClose;
  const ssize_t written = ::pwrite(_descriptor, text.data(), text.size(), _listEnd);
  if (written != static_cast<ssize_t>(text.size())) {
    // A short write that sets no errno is reported as ENOSPC.
    const int reason = written < 0 ? errno : ENOSPC;
    // What a short write left goes again: the list closes where it did.
    if (written > 0) {
      // ftruncate drops any bytes the partial write left past the restored close; both results are
      // ignored because the first failure is thrown either way.
      [[maybe_unused]] const ssize_t closed = ::pwrite(_descriptor, kListClose, kListCloseLength, _listEnd);
      [[maybe_unused]] const int cut = ::ftruncate(_descriptor, _listEnd + kListCloseLength);
    }
    errno = reason;
    failOn(_path, "could not be extended");
  }
  // Advances only after the whole text was written, so a failed call leaves the offsets as they
  // were.
  _listEnd += static_cast<qint64>(text.size()) - kListCloseLength;
  _listEmpty = false;
}

QString ResumeStore::_resumeDirectory(const QString& transferId) const {
  return _root + QLatin1Char('/') + transfer_protocol::_safeTransferId(transferId);
}

QString ResumeStore::statePath(const QString& transferId) const {
  return _resumeDirectory(transferId) + QStringLiteral("/state.json");
}

QString ResumeStore::receivedItemsPath(const QString& transferId) const {
  return _resumeDirectory(transferId) + QLatin1Char('/') + QLatin1String(kReceivedItemsName);
}

// Only the last segment gets ".part"; a segment that does not fit with its suffix becomes "long:"
// plus the SHA-256 of its UTF-8 bytes. For example, "docs/x.txt" maps to parts/docs/x.txt.part.
QString ResumeStore::partPath(const QString& transferId, const QString& path) const {
  QStringList segments = path.split(QLatin1Char('/'));
  for (qsizetype i = 0; i < segments.size(); ++i) {
    const QString suffix = i + 1 == segments.size() ? QStringLiteral(".part") : QString();
    if (!file_name_limit::fits(segments[i] + suffix)) {
      // No entry's segment holds a ":", so no stand-in meets a real name.
      segments[i] = QStringLiteral("long:") + sha256::sha256Bytes(segments[i].toUtf8());
    }
    segments[i] += suffix;
  }
  return _resumeDirectory(transferId) + QStringLiteral("/parts/") + segments.join(QLatin1Char('/'));
}

QCoro::Task<std::optional<ResumeState>> ResumeStore::_loadResumeState(QString transferId) const {
  const QString folder = _resumeDirectory(transferId);
  const QString path = statePath(transferId);
  // The worker captures copies of the paths, not this, so it touches no member of the store.
  auto load = [folder, path]() -> std::optional<ResumeState> {
    QFile file(path);
    // A missing file gives none and removes nothing; only an unreadable or invalid state also
    // takes its folder away.
    if (!file.exists()) {
      return std::nullopt;
    }
    try {
      if (!file.open(QIODevice::ReadOnly)) {
        throw FileSystemError(file.errorString(), path);
      }
      return ResumeState::fromJsonText(file.readAll());
    } catch (const AppError&) {
      // An unreadable state counts as none, and its folder goes with it.
      logging::passedOver(lcTransfer, "reading a saved resume state");
      // A failed removal is ignored here; the folder stays until removeStaleStates finds it.
      removeTree(folder);
      return std::nullopt;
    }
  };
  auto state = co_await QtConcurrent::run(load);
  co_return state;
}

QCoro::Task<void> ResumeStore::_saveResumeState(QString transferId, ResumeState state) const {
  const QString folder = _resumeDirectory(transferId);
  const QString path = statePath(transferId);
  const QByteArray text = state.toJsonText();
  // The worker returns a message instead of throwing, and the FileSystemError is thrown from the
  // coroutine after the await.
  auto save = [folder, path, text]() -> std::optional<QString> {
    if (!QDir().mkpath(folder)) {
      return QStringLiteral("The resume folder %1 could not be created.").arg(folder);
    }
    try {
      replace_file::replaceFileContents(path, text);
    } catch (const AppError& error) {
      return error.message();
    }
    return std::nullopt;
  };
  const std::optional<QString> failure = co_await QtConcurrent::run(save);
  if (failure) {
    throw FileSystemError(*failure, path);
  }
}

QCoro::Task<void> ResumeStore::_deleteResumeState(QString transferId) const {
  const QString folder = _resumeDirectory(transferId);
  auto remove = [folder] { return removeTree(folder); };
  const std::optional<QString> failure = co_await QtConcurrent::run(remove);
  if (failure) {
    throw FileSystemError(*failure, folder);
  }
}

QCoro::Task<QList<ReceivedFile>> ResumeStore::receivedItems(QString transferId, QStringList completedPaths) const {
  const QString path = receivedItemsPath(transferId);
  // A missing file gives an empty list. Items come out in completedPaths order, a path with no
  // line is skipped, and lines that fail to parse or lack a relative path are dropped.
  auto read = [path, completedPaths]() {
    QHash<QString, ReceivedFile> byPath;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
      while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        const std::optional<Json> json = json_fields::parse(line.constData(), line.constData() + line.size());
        if (!json) {
          continue;  // cut short by an end in the middle of its write
        }
        try {
          const ReceivedFile item = ReceivedFile::fromJson(*json);
          // An entry published twice (its path saved the second time) is the later one.
          if (item.relativePath) {
            byPath.insert(*item.relativePath, item);
          }
        } catch (const AppError&) {
          logging::passedOver(lcTransfer, "reading a received item of a resume state");
        }
      }
    }
    QList<ReceivedFile> items;
    for (const QString& completed : completedPaths) {
      if (const auto it = byPath.constFind(completed); it != byPath.constEnd()) {
        items.append(*it);
      }
    }
    return items;
  };
  auto items = co_await QtConcurrent::run(read);
  co_return items;
}

QCoro::Task<void> ResumeStore::removeStaleStates(std::chrono::seconds age) const {
  if (_root.isEmpty()) {
    co_return;  // no store (an empty path would be the working folder)
  }
  // Finding them is quick and done at once; removing their part files may
  // take a while and is not.
  struct Stale {
    QString folder;
    QDateTime changed;
  };
  QList<Stale> stale;
  // A folder is stale when its state.json, or the folder itself when it has none, was last changed
  // before now minus age.
  const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-age.count());
  // NoSymLinks keeps linked folders out of the list, so nothing is removed through a link.
  for (const QFileInfo& folder :
       QDir(_root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks)) {
    const QFileInfo state(folder.filePath() + QStringLiteral("/state.json"));
    const QDateTime changed = state.exists() ? state.lastModified() : folder.lastModified();
    if (changed.toUTC() < before) {
      stale.append({folder.filePath(), changed});
    }
  }
  if (stale.isEmpty()) {
    co_return;
  }
  auto remove = [stale] {
    for (const Stale& folder : stale) {
      // removeTree returns a message only on failure, so a value here is a folder left in place,
      // logged at debug level and skipped.
      if (removeTree(folder.folder)) {
        qCDebug(lcTransfer).noquote() << QStringLiteral("Kestrovane could not remove the stale resume folder ") +
                                             folder.folder;
        continue;
      }
      qCInfo(lcTransfer).noquote() << QStringLiteral("Kestrovane removed the resume folder %1, unchanged since %2")
                                          .arg(folder.folder, folder.changed.toString(Qt::ISODate));
    }
  };
  co_await QtConcurrent::run(remove);
}

// Returns one offset per entry, in order: the full size for a completed entry, 0 for a directory,
// and otherwise the size of its part file or 0 when there is none. With an entry of 1000 bytes, a
// 400-byte part gives 400, while a 1200-byte part is deleted and gives 0.
QList<qint64> ResumeStore::grantedOffsets(const QString& transferId,
                                          const QList<transfer_protocol::ManifestEntry>& entries,
                                          const ResumeState& state) const {
  QList<qint64> offsets;
  offsets.reserve(entries.size());
  for (const auto& entry : entries) {
    if (state.completedPaths.contains(entry.path)) {
      offsets.append(entry.size);
      continue;
    }
    if (entry.kind == ShareEntryKind::directory) {
      offsets.append(0);
      continue;
    }
    const QString part = partPath(transferId, entry.path);
    const QFileInfo info(part);
    qint64 offset = info.exists() ? info.size() : 0;
    if (offset > entry.size) {
      if (!QFile::remove(part)) {
        throw FileSystemError(QStringLiteral("A stale part file could not be deleted."), part);
      }
      offset = 0;
    }
    offsets.append(offset);
  }
  return offsets;
}

QString ResumeStore::_randomToken() {
  // 32 bytes from the system generator, filled as eight 32-bit words; base64url without padding
  // turns them into 43 characters.
  QByteArray bytes(32, Qt::Uninitialized);
  QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(bytes.data()),
                                       reinterpret_cast<quint32*>(bytes.data() + bytes.size()));
  return QString::fromLatin1(
      bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Hashes the JSON text of the purpose and the entries in their order, so a change to any entry, to
// their order or to the purpose changes the hashed text.
QString ResumeStore::_manifestFingerprint(const QList<transfer_protocol::ManifestEntry>& entries,
                                          TransferPurpose purpose) {
  Json list = Json::array();
  for (const auto& entry : entries) {
    list.push_back(entry.toJson());
  }
  Json json = Json::object();
  json["purpose"] = json_fields::enumValue(purpose);
  json["entries"] = std::move(list);
  const std::string text = json.dump();
  return sha256::sha256Bytes(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

}  // namespace transfer_detail
