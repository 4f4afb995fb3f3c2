/*
 * Keeps one instance per user. InstanceFolder picks a private folder, SingleInstanceLock holds an
 * exclusive flock on a file in it, and the lock holder listens on a local socket beside it. Later
 * starts connect through HandOffToRunningInstance. Each accepted socket gets a HandOffConnection,
 * which reads records (a header whose first 8 bytes are the tag and next 4 the length,
 * little-endian, then the payload), sends each record to the main window as an event and answers
 * one byte. Acquire must succeed before Listen, because Listen deletes any socket file in its
 * place.
 */
#include "startup/single_instance.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QWidget>
#include <QtEndian>

#include "base/host_log.h"
#include "base/main_window.h"
#include "base/share_handoff.h"

QString InstanceFolder(const QString& fallbackBase) {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (runtime.startsWith('/')) {
    return QFile::decodeName(runtime);
  }
  const QByteArray folder =
      QFile::encodeName(fallbackBase) + "/Kestrovane-" + QByteArray::number(getuid());
  // An existing entry is accepted here and checked next; lstat does not follow a symlink, so a
  // link placed at this path fails the folder test.
  if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) {
    return QString();
  }
  struct stat status {};
  if (::lstat(folder.constData(), &status) != 0 || !S_ISDIR(status.st_mode) ||
      status.st_uid != getuid()) {
    return QString();
  }
  if ((status.st_mode & 077) != 0 && ::chmod(folder.constData(), 0700) != 0) {
    return QString();
  }
  return QFile::decodeName(folder);
}

SingleInstanceLock::SingleInstanceLock(QString folder) : folder_(std::move(folder)) {}

SingleInstanceLock::~SingleInstanceLock() { Release(); }

QString SingleInstanceLock::lockPath() const {
  return folder_ + QLatin1Char('/') + QLatin1String(kInstanceName) + QLatin1String(".lock");
}

QString SingleInstanceLock::socketPath() const {
  return folder_ + QLatin1Char('/') + QLatin1String(kInstanceName) + QLatin1String(".socket");
}

SingleInstanceLock::State SingleInstanceLock::Acquire() {
  // Drops any lock already held, so calling Acquire twice keeps a single descriptor.
  Release();
  if (folder_.isEmpty()) {
    return State::unavailable;
  }
  // Close-on-exec: a program we start must not keep holding the lock.
  const int fd = ::open(QFile::encodeName(lockPath()).constData(),
                        O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    return State::unavailable;
  }
  // Non-blocking: EWOULDBLOCK means another process holds the lock, and any other failure makes it
  // unavailable. The kernel drops a flock when its descriptor closes, so a file left behind by a
  // dead instance does not block.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    return error == EWOULDBLOCK ? State::alreadyRunning : State::unavailable;
  }
  fd_ = fd;
  return State::acquired;
}

void SingleInstanceLock::Release() {
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
  }
}

namespace {

// One second start's connection: reads records with a size cap and a time
// limit, answers each, and restores the main window when the peer closes.
class HandOffConnection : public QObject {
 public:
  // Parented to the socket, so the socket's deleteLater also removes this object.
  HandOffConnection(QLocalSocket* socket, QPointer<QWidget> mainWindow)
      : QObject(socket), socket_(socket), mainWindow_(std::move(mainWindow)) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { Drop("timed out"); });
    connect(socket_, &QLocalSocket::readyRead, this, [this] { Consume(); });
    connect(socket_, &QLocalSocket::disconnected, this, [this] { Finish(); });
    // The limit restarts after each answer, so it bounds the wait for each record rather than the
    // whole connection.
    timer_.start(kShareHandOffTimeoutMs);
  }

  void Consume() {
    while (!dropped_) {
      if (!haveHeader_) {
        if (socket_->bytesAvailable() < kHandOffHeaderSize) {
          return;
        }
        const QByteArray header = socket_->read(kHandOffHeaderSize);
        record_.tag = qFromLittleEndian<quint64>(header.constData());
        expected_ = qFromLittleEndian<quint32>(header.constData() + 8);
        // Checked before any payload is read, so a claimed length never grows the buffer past the
        // cap.
        if (expected_ > kMaximumHandOffPayload) {
          Drop("too large");
          return;
        }
        record_.payload.clear();
        haveHeader_ = true;
      }
      const qint64 missing = qint64(expected_) - record_.payload.size();
      if (missing > 0) {
        const QByteArray part = socket_->read(missing);
        record_.payload.append(part);
        // A partial record waits for the next readyRead, and haveHeader_ stays set so the header
        // is not read twice. For example, with 100 bytes expected and 60 arrived, 40 are missing
        // on the next call.
        if (part.size() < missing) {
          return;
        }
      }
      haveHeader_ = false;
      Answer();
    }
  }

 private:
  void Answer() {
    ShareHandOffEvent event(std::move(record_));
    record_ = ShareHandOffRecord();
    if (mainWindow_) {
      QCoreApplication::sendEvent(mainWindow_, &event);
    }
    qCDebug(lcHost) << "share hand-off" << (event.result != 0 ? "accepted" : "refused");
    // Any nonzero result becomes the byte 1, and zero becomes 0.
    const char answer = event.result != 0 ? 1 : 0;
    socket_->write(&answer, 1);
    socket_->flush();
    timer_.start(kShareHandOffTimeoutMs);
  }

  // Runs at most once; abort discards unsent data, and a dropped connection never restores the
  // window.
  void Drop(const char* reason) {
    if (dropped_) {
      return;
    }
    qCDebug(lcHost) << "share hand-off dropped:" << reason;
    dropped_ = true;
    timer_.stop();
    socket_->abort();
    socket_->deleteLater();
  }

  void Finish() {
    if (dropped_) {
      return;
    }
    // Records that arrived together with the close are still answered first; if one of them drops
    // the connection, the window is not restored.
    Consume();
    if (dropped_) {
      return;
    }
    dropped_ = true;
    timer_.stop();
    RestoreAndRaise(mainWindow_);
    socket_->deleteLater();
  }

  QLocalSocket* socket_;
  QPointer<QWidget> mainWindow_;
  QTimer timer_;
  ShareHandOffRecord record_;
  quint32 expected_ = 0;
  bool haveHeader_ = false;
  bool dropped_ = false;
};

}  // namespace

HandOffServer::HandOffServer(QString socketPath, QWidget* mainWindow, QObject* parent)
    : QObject(parent),
      socketPath_(std::move(socketPath)),
      mainWindow_(mainWindow),
      server_(new QLocalServer(this)) {
  // Only the same user may connect to the socket.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &HandOffServer::Accept);
}

HandOffServer::~HandOffServer() = default;

bool HandOffServer::Listen() {
  // Removes a socket file left by an instance that died, which is why this must run only while the
  // lock is held.
  QLocalServer::removeServer(socketPath_);
  if (!server_->listen(socketPath_)) {
    qCWarning(lcHost) << "Kestrovane cannot take hand-offs:" << server_->errorString();
    return false;
  }
  qCDebug(lcHost) << "ready for hand-offs";
  return true;
}

void HandOffServer::Accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    qCDebug(lcHost) << "hand-off connection";
    new HandOffConnection(socket, mainWindow_);
  }
}

void HandOffToRunningInstance(const QString& socketPath, const SharedContent& content) {
  QLocalSocket socket;
  socket.connectToServer(socketPath);
  if (!socket.waitForConnected(kShareHandOffTimeoutMs)) {
    return;
  }
  ForwardSharedContent(&socket, content);
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) {
    socket.waitForDisconnected(kShareHandOffTimeoutMs);
  }
}
