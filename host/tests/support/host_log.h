// The host's log lines, its debug lines included, while it lives.
#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

namespace test_support {

class HostLog {
 public:
  HostLog() {
    QLoggingCategory::setFilterRules(QStringLiteral("kestrovane.host.debug=true"));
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
