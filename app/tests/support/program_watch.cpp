/*
 * Measures a program from outside. A background thread, started in the constructor, asks the probe
 * for frames in a loop and samples /proc, adding its results to shared figures under a mutex,
 * while the static helpers read /proc/<pid>/status and stat on demand. stop() raises an atomic
 * flag, joins the thread once it has finished its final round, and works out the median wait from
 * every recorded wait. The destructor calls stop(), so the thread is joined before the members it
 * uses go away.
 */
#include "tests/support/program_watch.h"

#include <unistd.h>

#include <algorithm>
#include <optional>

#include <QFile>
#include <QStringList>

#include "tests/support/screen_probe_client.h"

namespace netns_testing {

namespace {

// The pause between rounds; each round also takes as long as its frame takes to answer.
constexpr auto kBetweenFrames = std::chrono::milliseconds(20);

QByteArray procFile(pid_t process, const char* name) {
  QFile file(QStringLiteral("/proc/%1/%2").arg(process).arg(QLatin1String(name)));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A size from its status, such as "VmRSS:\t  123456 kB", in bytes.
qint64 statusBytes(pid_t process, const QByteArray& field) {
  // For "VmRSS:\t  123456 kB", the text after the field trims to "123456 kB", whose first word
  // times 1024 is 126418944 bytes. An unreadable file or a missing field gives -1.
  for (const QByteArray& line : procFile(process, "status").split('\n')) {
    if (line.startsWith(field)) {
      return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
  }
  return -1;
}

}  // namespace

qint64 ProgramWatch::residentBytes(pid_t process) { return statusBytes(process, "VmRSS:"); }

qint64 ProgramWatch::peakResidentBytes(pid_t process) { return statusBytes(process, "VmHWM:"); }

double ProgramWatch::processorSeconds(pid_t process) {
  // The fields after the command's closing parenthesis; utime and stime are
  // the 14th and 15th of the whole line.
  const QByteArray stat = procFile(process, "stat");
  // The last ')' is used because the command name in parentheses may itself contain ')' or spaces.
  // Skipping ") " makes the state the first field, so utime and stime land at indexes 11 and 12.
  // With 150 and 50 ticks at 100 ticks per second, the result is 2.0 seconds.
  const qsizetype end = stat.lastIndexOf(')');
  if (end < 0) return -1;
  const QList<QByteArray> fields = stat.mid(end + 2).split(' ');
  if (fields.size() < 13) return -1;
  return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

// The thread starts in the initializer list; `_thread` is declared last, so every member that _run
// touches is already constructed.
ProgramWatch::ProgramWatch(QString probeSocket, pid_t program)
    : _program(program), _thread([this, socket = std::move(probeSocket)] { _run(socket); }) {}

ProgramWatch::~ProgramWatch() { stop(); }

// A second call finds the thread no longer joinable and returns the same figures again.
ProgramWatch::Figures ProgramWatch::stop() {
  _stopping = true;
  if (_thread.joinable()) _thread.join();
  std::lock_guard guard(_lock);
  Figures figures = _figures;
  if (!_waits.empty()) {
    std::vector<std::chrono::milliseconds> waits = _waits;
    // nth_element works on a copy. For an even count it takes the upper of the two middle values:
    // waits of 10, 20, 30 and 40 ms give index 2, which is 30 ms.
    std::nth_element(waits.begin(), waits.begin() + std::ssize(waits) / 2, waits.end());
    figures.medianFrame = waits[waits.size() / 2];
  }
  return figures;
}

void ProgramWatch::_run(QString probeSocket) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const double processorAtStart = processorSeconds(_program);
  // A connection of its own: the test's may be in use on the other thread.
  probe_testing::ProgramScreens screens(std::move(probeSocket));
  // When connecting fails, every round still counts, but as an unanswered frame.
  const bool connected = screens.connect(std::chrono::seconds(10));
  std::optional<double> lastWorkMs;
  while (true) {
    // The flag is read before the round, so the loop ends after the first round that began with it
    // raised, and that round's figures are still recorded.
    const bool last = _stopping;
    const Clock::time_point asked = Clock::now();
    const std::optional<double> workMs = connected ? screens.frame() : std::nullopt;
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
    const qint64 resident = residentBytes(_program);
    {
      std::lock_guard guard(_lock);
      ++_figures.frames;
      if (!workMs) ++_figures.unanswered;
      // The probe reports a running total of work, so the work for a stretch is the difference
      // between two answered frames; for example 120.0 then 155.5 gives 35.5 ms. Unanswered frames
      // in between do not reset lastWorkMs.
      if (workMs && lastWorkMs) _figures.longestWorkMs = std::max(_figures.longestWorkMs, *workMs - *lastWorkMs);
      if (workMs) lastWorkMs = workMs;
      _figures.slowestFrame = std::max(_figures.slowestFrame, waited);
      _waits.push_back(waited);
      _figures.peakResidentBytes = std::max(_figures.peakResidentBytes, resident);
      // Overwritten each round, so it holds the total from the start of the watch to the latest
      // round.
      _figures.processorSeconds = processorSeconds(_program) - processorAtStart;
      _figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    if (last) break;
    std::this_thread::sleep_for(kBetweenFrames);
  }
}

}  // namespace netns_testing
