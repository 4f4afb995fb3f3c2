/*
 * Builds test LANs out of Linux network namespaces by running the ip tool. Lan creates namespaces
 * under a per-process name prefix, joins them in pairs with veth links, and deletes them when it
 * is destroyed. Node runs a program inside a namespace, sends it command lines and reads its
 * stdout back as JSON lines. The prefix holds the process id, so namespaces left behind by test
 * processes that no longer exist can be found and removed. unavailableReason checks once per
 * process whether namespaces and veth links can be made, and gives an empty string when they can.
 */
#include "tests/support/netns.h"

#include <signal.h>
#include <unistd.h>

#include <stdexcept>

#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>
#include <nlohmann/json.hpp>

namespace netns_testing {

namespace {

struct Result {
  bool ok;
  QString output;
};

Result runIp(const QStringList& arguments) {
  QProcess process;
  // Merged, so the output included in an error message carries ip's stderr too.
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QStringLiteral("ip"), arguments);
  if (!process.waitForStarted(5000)) {
    return {false, QStringLiteral("ip could not be started: ") + process.errorString()};
  }
  process.waitForFinished(15000);
  const QString output = QString::fromUtf8(process.readAll()).trimmed();
  return {process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, output};
}

void mustRunIp(const QStringList& arguments) {
  const Result result = runIp(arguments);
  if (!result.ok) {
    throw std::runtime_error(("ip " + arguments.join(QLatin1Char(' ')) + ": " + result.output).toStdString());
  }
}

const QString kPrefix = QStringLiteral("kvn");

// Example: process 4242 gives "kvn4242t"; the trailing t keeps host "1" from running into the pid,
// so "kvn4242t1" is never read as process 42421.
QString prefixOfThisProcess() { return kPrefix + QString::number(::getpid()) + QLatin1Char('t'); }

void removeHost(const QString& name) {
  // Whatever still runs inside would keep the namespace alive.
  const Result pids = runIp({QStringLiteral("netns"), QStringLiteral("pids"), name});
  // ip prints one pid per line; each is killed before the namespace is deleted.
  for (const QString& pid : pids.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    ::kill(pid.trimmed().toInt(), SIGKILL);
  }
  runIp({QStringLiteral("netns"), QStringLiteral("delete"), name});
}

// Namespaces of test processes that are gone.
void removeLeftovers() {
  // Group 1 holds the pid and group 0 the namespace name; anything after the name on a listing
  // line is left out, and a pid with no /proc entry marks a process that has ended.
  static const QRegularExpression pattern(QStringLiteral("^kvn(\\d+)t\\S*"));
  const Result list = runIp({QStringLiteral("netns"), QStringLiteral("list")});
  for (const QString& line : list.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const auto match = pattern.match(line.trimmed());
    if (match.hasMatch() && !QDir(QStringLiteral("/proc/") + match.captured(1)).exists()) {
      removeHost(match.captured(0));
    }
  }
}

int hostCounter = 0;

}  // namespace

QString unavailableReason() {
  // A static local, so the probe runs once per process and later calls return the stored reason.
  static const QString reason = [] {
    if (::geteuid() != 0) {
      return QStringLiteral("creating network namespaces needs root");
    }
    removeLeftovers();
    // The probe uses this process's prefix, so if the process dies mid-probe a later
    // removeLeftovers deletes it.
    const QString probe = prefixOfThisProcess() + QStringLiteral("probe");
    const Result added = runIp({QStringLiteral("netns"), QStringLiteral("add"), probe});
    if (!added.ok) {
      return QStringLiteral("ip netns add failed: ") + added.output;
    }
    const Result veth = runIp({QStringLiteral("-n"), probe, QStringLiteral("link"), QStringLiteral("add"),
                               QStringLiteral("name"), QStringLiteral("probe0"), QStringLiteral("type"), QStringLiteral("veth"),
                               QStringLiteral("peer"), QStringLiteral("name"), QStringLiteral("probe1")});
    // The probe is removed before the veth result is checked, so it is deleted on both paths.
    removeHost(probe);
    if (!veth.ok) {
      return QStringLiteral("veth links cannot be made: ") + veth.output;
    }
    return QString();
  }();
  return reason;
}

Lan::Lan() { removeLeftovers(); }

Lan::~Lan() {
  for (const QString& host : std::as_const(_hosts)) {
    removeHost(host);
  }
}

QString Lan::addHost(const QString& label) {
  // hostCounter is shared by every Lan in the process, so host names stay unique even across
  // several Lans.
  const QString name = prefixOfThisProcess() + QString::number(++hostCounter) + label;
  mustRunIp({QStringLiteral("netns"), QStringLiteral("add"), name});
  _hosts.append(name);
  // A new namespace starts with its loopback device down.
  ip(name, {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")});
  return name;
}

void Lan::link(const QString& a, const QString& aDevice, const QString& aAddress, const QString& b,
               const QString& bDevice, const QString& bAddress) {
  // The veth pair is made inside a, and its peer is placed in b by the same command.
  ip(a, {QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("name"), aDevice, QStringLiteral("type"), QStringLiteral("veth"),
         QStringLiteral("peer"), QStringLiteral("name"), bDevice, QStringLiteral("netns"), b});
  ip(a, {QStringLiteral("addr"), QStringLiteral("add"), aAddress, QStringLiteral("dev"), aDevice});
  ip(b, {QStringLiteral("addr"), QStringLiteral("add"), bAddress, QStringLiteral("dev"), bDevice});
  ip(a, {QStringLiteral("link"), QStringLiteral("set"), aDevice, QStringLiteral("up")});
  ip(b, {QStringLiteral("link"), QStringLiteral("set"), bDevice, QStringLiteral("up")});
}

std::pair<QString, QString> Lan::addLinkedPair(const QString& aLabel, const QString& bLabel, const QString& subnet) {
  const QString a = addHost(aLabel);
  const QString b = addHost(bLabel);
  link(a, QStringLiteral("eth1"), subnet + QStringLiteral(".1/24"), b, QStringLiteral("eth1"), subnet + QStringLiteral(".2/24"));
  return {a, b};
}

void Lan::ip(const QString& host, const QStringList& arguments) {
  mustRunIp(QStringList{QStringLiteral("-n"), host} + arguments);
}

Node::Node(const QString& host, const QString& program, const QStringList& arguments)
    : _process(std::make_unique<QProcess>()) {
  // stderr goes straight to the test's own stderr; stdout stays in the process so _readLine can
  // read it.
  _process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  _process->start(QStringLiteral("ip"),
                  QStringList{QStringLiteral("netns"), QStringLiteral("exec"), host, program} + arguments);
  if (!_process->waitForStarted(5000)) {
    throw std::runtime_error("the node could not be started: " + _process->errorString().toStdString());
  }
}

Node::~Node() { kill(); }

void Node::send(const QString& command) {
  _process->write((command + QLatin1Char('\n')).toUtf8());
  _process->waitForBytesWritten(1000);
}

std::optional<Json> Node::next(const std::function<bool(const Json&)>& matches,
                               std::chrono::milliseconds timeout) {
  QDeadlineTimer deadline(timeout);
  Json line;
  // The remaining time is clamped at 0 once the deadline passes; lines that do not match are
  // dropped, though they stay in the transcript.
  while (_readLine(std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0)), line)) {
    if (matches(line)) {
      return line;
    }
  }
  return std::nullopt;
}

std::optional<Json> Node::nextEvent(const char* event, std::chrono::milliseconds timeout) {
  // A line without "event" yields "", which does not match a non-empty event name.
  return next([event](const Json& line) { return line.value("event", "") == event; }, timeout);
}

QString Node::transcript() const { return _transcript.join(QLatin1Char('\n')); }

void Node::signal(int number) {
  if (_process->state() == QProcess::Running) {
    ::kill(static_cast<pid_t>(_process->processId()), number);
  }
}

qint64 Node::processId() const { return _process->processId(); }

bool Node::waitForExit(std::chrono::milliseconds timeout) {
  // waitForFinished is called only while the process still runs.
  return _process->state() == QProcess::NotRunning || _process->waitForFinished(static_cast<int>(timeout.count()));
}

std::optional<int> Node::exitCode() const {
  // No code while the process runs or after a crash exit.
  if (_process->state() != QProcess::NotRunning || _process->exitStatus() != QProcess::NormalExit) {
    return std::nullopt;
  }
  return _process->exitCode();
}

int Node::endingSignal() const {
  const bool crashed = _process->state() == QProcess::NotRunning && _process->exitStatus() == QProcess::CrashExit;
  // 0 while the process runs or after a normal exit.
  return crashed ? _process->exitCode() : 0;
}

void Node::kill() {
  if (_process->state() != QProcess::NotRunning) {
    _process->kill();
    _process->waitForFinished(5000);
  }
}

bool Node::_readLine(std::chrono::milliseconds timeout, Json& line) {
  QDeadlineTimer deadline(timeout);
  // Waits for a whole line; gives up once the deadline passes or the process stops running,
  // leaving any partial line unread.
  while (!_process->canReadLine()) {
    if (deadline.hasExpired() || _process->state() != QProcess::Running) {
      return false;
    }
    // At least 1ms, so each pass blocks for a while instead of spinning.
    _process->waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)));
  }
  const QByteArray text = _process->readLine().trimmed();
  _transcript.append(QString::fromUtf8(text));
  // Parsing with exceptions turned off; any line that is not a JSON object is wrapped as a "text"
  // event, so next and nextEvent still see it.
  line = Json::parse(text.begin(), text.end(), nullptr, false);
  if (!line.is_object()) {
    line = Json{{"event", "text"}, {"text", text.toStdString()}};
  }
  return true;
}

}  // namespace netns_testing
