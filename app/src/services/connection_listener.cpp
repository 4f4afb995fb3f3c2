#include "services/connection_listener.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QSocketNotifier>
#include <QTcpSocket>

namespace {

// Fewer than a full set of handshakes, so that one just accepted gets a turn
// to read its offer before newer ones push it out.
constexpr int kAcceptsPerTurn = 8;

}  // namespace

ConnectionListener::ConnectionListener(Handler handler, std::chrono::milliseconds pause, logging::Category category)
    : _handler(std::move(handler)), _category(category) {
  _pause.setSingleShot(true);
  _pause.setInterval(pause);
  QObject::connect(&_pause, &QTimer::timeout, &_server, [this] {
    if (_notifier) {
      _notifier->setEnabled(true);
      acceptSome();
    }
  });
}

ConnectionListener::~ConnectionListener() {
  *_alive = false;
  close();
}

bool ConnectionListener::listen() {
  if (!_server.listen(QHostAddress::AnyIPv4, 0)) {
    return false;
  }
  // Qt's notifier stays off; ours does the accepting.
  _server.pauseAccepting();
  _notifier = std::make_unique<QSocketNotifier>(_server.socketDescriptor(), QSocketNotifier::Read);
  QObject::connect(_notifier.get(), &QSocketNotifier::activated, &_server, [this] { acceptSome(); });
  return true;
}

void ConnectionListener::close() {
  _pause.stop();
  if (_notifier) {
    // This may run inside the notifier's own signal.
    _notifier->setEnabled(false);
    _notifier.release()->deleteLater();
  }
  _server.close();
}

void ConnectionListener::acceptSome() {
  const std::shared_ptr<bool> alive = _alive;
  // What is left makes the notifier fire again in the next turn.
  for (int taken = 0; taken < kAcceptsPerTurn && *alive && _notifier; ++taken) {
    const int descriptor = ::accept4(int(_server.socketDescriptor()), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (descriptor < 0) {
      if (errno == EINTR || errno == ECONNABORTED) {
        continue;
      }
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        // Out of descriptors, most likely: the connection waits in the queue.
        qCDebug(_category) << "accepting pauses after a failed accept:" << std::strerror(errno);
        _notifier->setEnabled(false);
        _pause.start();
      }
      return;
    }
    auto socket = std::make_unique<QTcpSocket>();
    if (!socket->setSocketDescriptor(descriptor)) {
      ::close(descriptor);
      continue;
    }
    _handler(socket.release());
  }
}
