// The real program Kestrovane on a host of its own (a network namespace, see
// netns.h): a home and XDG folders of its own, its settings and device id
// written before its first start, run offscreen without a session bus, or in
// the test's desktop session (its X server and session bus); with the screen
// probe preloaded, a test drives its screens (screen_probe_client.h). It may
// be started again on the same home.
#pragma once

#include <memory>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <gtest/gtest.h>

#include "models/transfer_record.h"
#include "tests/support/netns.h"
#include "tests/support/screen_probe_client.h"

namespace netns_testing {

class ProgramOnHost {
 public:
  struct Setup {
    QByteArray settings = QByteArrayLiteral("{}");  // settings.json
    QString deviceId;                              // device.json; made by the program when empty
    bool probe = false;
    // The display and session bus of this process's environment, with Qt's
    // X11 platform; both must be reachable from the namespace (socket files).
    bool desktop = false;
    QStringList arguments;
    // NAME=VALUE pairs added to its environment.
    QStringList environment;
  };

  // Its home is `folder`; nothing runs before start().
  ProgramOnHost(QString host, QString folder) : _host(std::move(host)), _folder(std::move(folder)) {}
  ~ProgramOnHost() { stop(); }

  // Prepares the home (at the first start only) and starts the program; with
  // the probe, connected to it.
  ::testing::AssertionResult start(const Setup& setup);
  // SIGTERM, which quits it as Quit does; waits for the end.
  void stop();
  // Shares `paths` to it as the desktop's share target does: a second start
  // that hands them over and ends.
  ::testing::AssertionResult share(const QStringList& paths);

  QString home(const QString& relative = QString()) const;
  QString supportFolder() const { return home(QStringLiteral("data/Kestrovane")); }
  QString receiveFolder() const { return home(QStringLiteral("Downloads/Kestrovane")); }
  // The records in its history file (none while it is being replaced).
  QList<TransferRecord> storedHistory() const;
  QString transcript() const { return _node ? _node->transcript() : QString(); }

  // The TCP ports it listens on, in its host: the transfer port while the
  // browser receiver is off.
  QList<quint16> listeningPorts() const;
  QString probeSocket() const { return home(QStringLiteral("probe.socket")); }

  bool hasScreens() const { return _screens != nullptr; }
  Node& node() { return *_node; }
  probe_testing::ProgramScreens& screens() { return *_screens; }

 private:
  ::testing::AssertionResult _prepareHome(const Setup& setup);

  QString _host;
  // The `env` arguments of its start: its home and its desktop, or none.
  QStringList _environment;
  QString _folder;
  bool _prepared = false;
  std::unique_ptr<Node> _node;
  std::unique_ptr<probe_testing::ProgramScreens> _screens;
};

}  // namespace netns_testing
