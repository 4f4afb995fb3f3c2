// The four state files: reading them at start-up and writing them, each
// through its own chain and always by replacing the file whole.
#include <QFile>
#include <QFileInfo>

#include "controllers/kestrovane_controller.h"
#include "controllers/state_file_rules.h"
#include "shared/errors.h"
#include "shared/logging.h"
#include "shared/replace_file.h"

namespace {

// The file's bytes; none when it does not exist or cannot be read.
std::optional<QByteArray> readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return std::nullopt;
  }
  return file.readAll();
}

std::function<void()> replaceWith(QString path, QByteArray contents) {
  return
      [path = std::move(path), contents = std::move(contents)] { replace_file::replaceFileContents(path, contents); };
}

// The records of a stored list; none when it is missing or cannot be read.
template <class T>
QList<T> readStoredList(const QString& path, QList<T> (*read)(const QByteArray&)) {
  if (!QFileInfo::exists(path)) {
    return {};
  }
  try {
    const std::optional<QByteArray> text = readFile(path);
    if (!text) {
      throw FileSystemError(QStringLiteral("The file could not be read."), path);
    }
    return read(*text);
  } catch (const AppError&) {
    logging::passedOver(lcController, "reading a stored list");
  }
  return {};
}

}  // namespace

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
  const std::optional<QByteArray> text = QFileInfo::exists(path) ? readFile(path) : std::nullopt;
  _settings = state_files::readSettings(text, hostDeviceName);
  co_return;
}

QCoro::Task<void> KestrovaneController::_loadHistory() {
  _history += readStoredList<TransferRecord>(_supportPath(state_files::historyFile), state_files::readHistory);
  co_return;
}

QCoro::Task<void> KestrovaneController::_loadQueue() {
  _outgoingQueue += readStoredList<QueuedTransfer>(_supportPath(state_files::queueFile), state_files::readQueue);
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
    const std::optional<QByteArray> text = readFile(path);
    if (!text) {
      throw FileSystemError(QStringLiteral("The device id could not be read."), path);
    }
    co_return state_files::readDeviceId(*text);
  }
  const QString id = _randomId();
  co_await runOffLoop(replaceWith(path, state_files::encodeDeviceId(id)));
  co_return id;
}

QCoro::Task<void> KestrovaneController::_saveHistory() {
  if (!_supportDirectory || _disposed) {
    co_return;
  }
  // Encoded now: later changes belong to later writes.
  const QByteArray text = state_files::encodeHistory(state_files::historyToSave(_history, _outgoingQueue));
  co_await _historyWriteChain.enqueue(replaceWith(_supportPath(state_files::historyFile), text));
}

QCoro::Task<void> KestrovaneController::_saveQueue() {
  if (!_supportDirectory || _disposed) {
    co_return;
  }
  const QByteArray text = state_files::encodeQueue(_outgoingQueue);
  co_await _queueWriteChain.enqueue(replaceWith(_supportPath(state_files::queueFile), text));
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
  const QByteArray text = state_files::encodeSettings(_settings);
  bool saved = true;
  try {
    co_await _settingsWriteChain.enqueue(replaceWith(_supportPath(state_files::settingsFile), text));
  } catch (const AppError&) {
    logging::passedOver(lcController, "saving the settings");
    saved = false;
  }
  if (!saved && _alive(self)) {
    _errorMessage = QStringLiteral("Your settings could not be saved.");
    _notify();
  }
}
