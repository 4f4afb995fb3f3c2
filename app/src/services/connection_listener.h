// A listening TCP socket on the IPv4 any-address at a port the system picks,
// handing on each connection it accepts. Qt's own server tries a failing
// accept again at once; when the process has no file descriptor left, the
// connection stays queued and that is a busy loop at a full core. This one
// accepts by itself and, after an accept that fails, waits a moment before
// the next. It takes a few connections per turn of the event loop, however
// many wait: under a flood the rest of the program gets its turns, and the
// system's queue, bounded, drops what comes faster than that.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <QString>
#include <QTcpServer>
#include <QTimer>

#include "shared/logging.h"

class QSocketNotifier;
class QTcpSocket;

class ConnectionListener {
 public:
  // Called with each accepted socket, which it then owns.
  using Handler = std::function<void(QTcpSocket* socket)>;

  ConnectionListener(Handler handler, std::chrono::milliseconds pause, logging::Category category);
  ~ConnectionListener();
  ConnectionListener(const ConnectionListener&) = delete;
  ConnectionListener& operator=(const ConnectionListener&) = delete;

  bool listen();
  bool isListening() const { return _server.isListening(); }
  quint16 port() const { return _server.serverPort(); }
  QString errorString() const { return _server.errorString(); }
  void close();

 private:
  void acceptSome();

  Handler _handler;
  logging::Category _category;
  QTcpServer _server;  // binds and listens; the accepts are ours
  std::unique_ptr<QSocketNotifier> _notifier;
  QTimer _pause;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
