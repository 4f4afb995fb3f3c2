// The log lines while it lives, the debug lines of the host (or of the
// categories that `rules` turn on) included.
#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

namespace test_support {

class HostLog {
 public:
  explicit HostLog(const QString& rules = QStringLiteral("kestrovane.host.debug=true")) {
    QLoggingCategory::setFilterRules(rules);
    previous = qInstallMessageHandler(&HostLog::Record);
  }
  ~HostLog() {
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    lines().clear();
  }
  HostLog(const HostLog&) = delete;
  HostLog& operator=(const HostLog&) = delete;

  static QStringList& lines() {
    static QStringList recorded;
    return recorded;
  }

 private:
  static void Record(QtMsgType, const QMessageLogContext&, const QString& message) { lines().append(message); }
  QtMessageHandler previous;
};

}  // namespace test_support
