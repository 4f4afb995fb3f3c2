// The four state files: reading them at start-up and writing them, each
// through its own chain and always by replacing the file whole. A file that
// could not be read whole is not lost: it is kept beside as
// "<name>.unreadable" (one copy, the latest), for the user to recover by hand;
// the settings and the device id, of which nothing is used, at once, and a
// list, whose records before the damage are used, by its first write.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

#include "controllers/kestrovane_controller.h"
#include "controllers/logged_task.h"
#include "controllers/state_file_rules.h"
#include "shared/errors.h"
#include "shared/logging.h"
#include "shared/replace_file.h"

namespace {

const QString unreadableSuffix = QStringLiteral(".unreadable");

// The file's bytes; none when it does not exist or cannot be read to its end.
// Only a regular file is read, and opening never waits (a FIFO would).
std::optional<QByteArray> readFile(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return std::nullopt;
  }
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    return std::nullopt;
  }
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    return std::nullopt;
  }
  return bytes;
}

// The records of a stored list; none when it is missing or cannot be read.
// `whole` becomes false when the file is there but gave less than all of it.
template <class T>
QList<T> readStoredList(const QString& path, QList<T> (*read)(const QByteArray&, bool*), bool& whole) {
  if (!QFileInfo::exists(path)) {
    return {};
  }
  try {
    const std::optional<QByteArray> text = readFile(path);
    if (!text) {
      throw FileSystemError(QStringLiteral("The file could not be read."), path);
    }
    return read(*text, &whole);
  } catch (const AppError&) {
    whole = false;
    logging::passedOver(lcController, "reading a stored list");
  }
  return {};
}

// Replaces the file at `path` with what `encode` gives; a file that could not
// be read whole (`pending` set) is kept aside first.
std::function<void()> replaceStateFile(QString path, std::shared_ptr<std::atomic<bool>> pending,
                                       std::function<QByteArray()> encode) {
  return [path = std::move(path), encode = std::move(encode), pending = std::move(pending)] {
    const QByteArray contents = encode();
    const bool keep = pending && pending->exchange(false);
    try {
      replace_file::replaceFileContents(path, contents, keep ? path + unreadableSuffix : QString());
    } catch (...) {
      if (keep) {
        pending->store(true);  // the next write keeps it instead
      }
      throw;
    }
    if (keep) {
      qCDebug(lcController).noquote() << QStringLiteral("Kestrovane kept the unreadable %1 as %1%2")
                                             .arg(QFileInfo(path).fileName(), unreadableSuffix);
    }
  };
}

}  // namespace

void KestrovaneController::_keepAside(const QString& name, const QString& reason, const QString& consequence) {
  const QString path = _supportPath(name);
  // rename() replaces an older copy, as the first write's keeping does.
  const bool kept =
      std::rename(QFile::encodeName(path).constData(), QFile::encodeName(path + unreadableSuffix).constData()) == 0;
  const QString where = kept ? QStringLiteral("It is kept as %1%2").arg(name, unreadableSuffix)
                             : QStringLiteral("It could not be kept aside now (%1); its first write keeps it")
                                   .arg(QString::fromLocal8Bit(std::strerror(errno)));
  qCDebug(lcController).noquote()
      << QStringLiteral("Kestrovane %1 is unavailable: %2 %3; %4.").arg(name, reason, where, consequence);
  if (!kept) {
    _markUnreadable(name);
  }
}

void KestrovaneController::_markUnreadable(const QString& name) {
  std::shared_ptr<std::atomic<bool>>& pending = _unreadableFiles[name];
  if (!pending) {
    pending = std::make_shared<std::atomic<bool>>();
  }
  pending->store(true);
}

KestrovaneController::StateFileWrite KestrovaneController::_stateFileWrite(const QString& name) {
  const auto found = _unreadableFiles.find(name);
  std::shared_ptr<std::atomic<bool>> pending = found == _unreadableFiles.end() ? nullptr : found->second;
  return [path = _supportPath(name), pending = std::move(pending)](std::function<QByteArray()> encode) {
    return replaceStateFile(path, pending, std::move(encode));
  };
}

std::function<QByteArray()> KestrovaneController::_historyEncoding(QList<TransferRecord> history,
                                                                   QList<QueuedTransfer> queue) {
  return [history = std::move(history), queue = std::move(queue)] {
    return state_files::encodeHistory(state_files::historyToSave(history, queue));
  };
}

QCoro::Task<void> KestrovaneController::_loadAppVersion() {
  QPointer self(this);
  try {
    const AppVersion version = co_await _platform->appVersion();
    if (self) {
      _appVersion = version;
    }
  } catch (...) {
    qCDebug(lcController).noquote() << QStringLiteral("Kestrovane version information is unavailable: ") +
                                           logging::describe(std::current_exception());
  }
}

QCoro::Task<void> KestrovaneController::_loadSettings(QString hostDeviceName) {
  const QString path = _supportPath(state_files::settingsFile);
  const bool exists = QFileInfo::exists(path);
  const std::optional<QByteArray> text = exists ? readFile(path) : std::nullopt;
  bool whole = true;
  const KestrovaneSettings settings = state_files::readSettings(text, hostDeviceName, &whole);
  if (exists && (!text || !whole)) {
    _keepAside(state_files::settingsFile,
               text ? QStringLiteral("The file holds no settings.") : QStringLiteral("The file could not be read."),
               QStringLiteral("the defaults apply"));
  }
  _settings = settings;
  co_return;
}

QCoro::Task<void> KestrovaneController::_loadHistory() {
  bool whole = true;
  _history += state_files::withInterruptedReceivesEnded(
      readStoredList<TransferRecord>(_supportPath(state_files::historyFile), state_files::readHistory, whole),
      kAwaitedResumeMessage);
  if (!whole) {
    _markUnreadable(state_files::historyFile);
  }
  co_return;
}

QCoro::Task<void> KestrovaneController::_loadQueue() {
  bool whole = true;
  _outgoingQueue +=
      readStoredList<QueuedTransfer>(_supportPath(state_files::queueFile), state_files::readQueue, whole);
  if (!whole) {
    _markUnreadable(state_files::queueFile);
  }
  co_return;
}

QCoro::Task<void> KestrovaneController::_restoreLaunchAtStartupSetting() {
  QPointer self(this);
  try {
    const bool enabled = co_await _platform->launchAtStartupEnabled();
    if (self) {
      _settings = _settings.copyWith({.launchAtStartup = enabled});
    }
  } catch (...) {
    qCDebug(lcController).noquote() << QStringLiteral("Kestrovane startup setting is unavailable: ") +
                                           logging::describe(std::current_exception());
  }
}

QCoro::Task<QString> KestrovaneController::_loadOrCreateDeviceId() {
  const QString path = _supportPath(state_files::deviceFile);
  if (QFileInfo::exists(path)) {
    // One that cannot be read is made again, as a missing one is: a start
    // that stopped here would stop every later start too.
    QString reason;
    try {
      const std::optional<QByteArray> text = readFile(path);
      if (!text) {
        throw FileSystemError(QStringLiteral("The file could not be read."), path);
      }
      co_return state_files::readDeviceId(*text);
    } catch (const AppError& error) {
      reason = error.message();
    }
    _keepAside(state_files::deviceFile, reason, QStringLiteral("a new device id is made"));
  }
  const QString id = _randomId();
  auto encode = [id] { return state_files::encodeDeviceId(id); };
  co_await runOffLoop(_stateFileWrite(state_files::deviceFile)(std::move(encode)));
  co_return id;
}

QCoro::Task<void> KestrovaneController::_saveHistory() {
  if (!_supportDirectory || _disposed) {
    co_return;
  }
  // The lists as they are now (copies share their items), chosen and encoded
  // off the event loop: a long history, or a record of many received items,
  // costs the loop nothing.
  co_await _historyWriteChain.enqueue(
      _stateFileWrite(state_files::historyFile)(_historyEncoding(_history, _outgoingQueue)));
}

QCoro::Task<void> KestrovaneController::_saveQueue() {
  if (!_supportDirectory || _disposed) {
    co_return;
  }
  auto encode = [queue = _outgoingQueue] { return state_files::encodeQueue(queue); };
  co_await _queueWriteChain.enqueue(_stateFileWrite(state_files::queueFile)(std::move(encode)));
}

void KestrovaneController::_startHistorySave() {
  startLogged(_saveHistory(), state_files::historyWriteFailed);
}

void KestrovaneController::_startQueueSave() {
  startLogged(_saveQueue(), state_files::queueWriteFailed);
}

void KestrovaneController::_retryFailedWrites() {
  if (!_supportDirectory || _disposed) {
    return;
  }
  const std::pair<WriteChain*, const QString*> chains[] = {
      {&_historyWriteChain, &state_files::historyWriteFailed},
      {&_queueWriteChain, &state_files::queueWriteFailed},
      {&_settingsWriteChain, &state_files::settingsWriteFailed},
  };
  for (const auto& [chain, failure] : chains) {
    if (chain->failed()) {
      startLogged(chain->retry(), *failure);
    }
  }
}

QCoro::Task<void> KestrovaneController::_saveHistoryAndQueue() {
  QCoro::Task<void> history = _saveHistory();
  QCoro::Task<void> queue = _saveQueue();
  std::exception_ptr failure;
  try {
    co_await std::move(history);
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    co_await std::move(queue);
  } catch (...) {
    if (!failure) {
      failure = std::current_exception();
    }
  }
  if (failure) {
    std::rethrow_exception(failure);
  }
}

QCoro::Task<void> KestrovaneController::_persistSettings() {
  if (!_supportDirectory || _disposed) {
    co_return;
  }
  QPointer self(this);
  auto encode = [settings = _settings] { return state_files::encodeSettings(settings); };
  bool saved = true;
  try {
    co_await _settingsWriteChain.enqueue(_stateFileWrite(state_files::settingsFile)(std::move(encode)));
  } catch (const AppError&) {
    logging::passedOver(lcController, "saving the settings");
    saved = false;
  }
  if (!saved && _alive(self)) {
    _errorMessage = QStringLiteral("Your settings could not be saved.");
    _notify(false);
  }
}
