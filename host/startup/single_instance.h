// One running instance per user session: an exclusive lock on a file in the
// user's runtime folder, and beside it the local socket on which the running
// instance takes share hand-offs from later starts.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "base/shared_content.h"

class QLocalServer;
class QLocalSocket;
class QTimer;
class QWidget;

inline constexpr char kInstanceName[] = "Kestrovane-8E8D19E5-756B-4D36-B5F4-8F8FBA2C474C";

// $XDG_RUNTIME_DIR when it is set to an absolute path; otherwise a folder
// "Kestrovane-<uid>" under `fallbackBase`, created 0700, which must be a real
// folder owned by this user (looser permissions are tightened). Empty when no
// such folder can be had.
QString InstanceFolder(const QString& fallbackBase = QStringLiteral("/tmp"));

class SingleInstanceLock {
 public:
  enum class State { acquired, alreadyRunning, unavailable };

  // `folder` empty: the lock is unavailable.
  explicit SingleInstanceLock(QString folder);
  ~SingleInstanceLock();
  SingleInstanceLock(const SingleInstanceLock&) = delete;
  SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

  State Acquire();
  void Release();

  QString lockPath() const;
  QString socketPath() const;

 private:
  QString folder_;
  int fd_ = -1;
};

// Runs in the instance that holds the lock. Each record it reads goes to the
// main window as a ShareHandOffEvent, whose result is the answer byte; when a
// connection ends, the main window is restored and raised.
class HandOffServer : public QObject {
  Q_OBJECT
 public:
  HandOffServer(QString socketPath, QWidget* mainWindow, QObject* parent = nullptr);
  ~HandOffServer() override;

  // Only while holding the lock: a socket file left by a dead instance is
  // removed first.
  bool Listen();

 private:
  void Accept();

  QString socketPath_;
  QPointer<QWidget> mainWindow_;
  QLocalServer* server_;
};

// A second start: connects to the running instance, forwards `content` when
// there is any, and closes, which restores the running window. Without a
// running listener nothing is sent.
void HandOffToRunningInstance(const QString& socketPath, const SharedContent& content);
