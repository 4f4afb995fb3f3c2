// Memory over a long day of use: the real program Kestrovane, offscreen in a
// home of its own, receives 1,200 transfers in a row with auto-accept on and
// nobody closing the received preview, each a screenshot (a 1280 x 720 PNG)
// that a kestrovane-peer process sends on a new connection, as a device that
// shares its screenshots does. The reference, in the same run, is the
// application's controller without screens (kestrovane-peer app mode)
// receiving the same transfers beside it.
//
// Prints the resident memory (VmRSS, once each has settled: the lowest of
// three readings 0.4 s apart) of both at the start and every 100 transfers,
// and how much each grew after the first 100 (aim: at most 10 MiB for the
// program), with the program's growth against the reference's as a ratio of
// each one's memory at the end to its memory after the first 100.
//
// KV_BENCH_MEMORY_TRANSFERS (1200) and KV_BENCH_MEMORY_STEP (100) set other
// counts.
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include "common/peer_runs.h"

namespace {

using Clock = std::chrono::steady_clock;

int setting(const char* name, int fallback) {
  const int value = qEnvironmentVariableIntValue(name);
  return value > 0 ? value : fallback;
}

// A screenshot-like picture: bands of colour with text and some noise, so it
// compresses as a real one does (a few hundred KiB).
bool writeScreenshot(const QString& path) {
  QImage image(1280, 720, QImage::Format_RGB32);
  QPainter painter(&image);
  for (int y = 0; y < image.height(); y += 40) {
    painter.fillRect(0, y, image.width(), 40, QColor::fromHsv((y * 7) % 360, 60, 235));
  }
  std::uint32_t x = 0x9e3779b9U;
  for (int i = 0; i < 6000; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    painter.fillRect(static_cast<int>(x % 1280), static_cast<int>((x >> 11) % 720), 3, 3, QColor::fromRgb(x));
  }
  painter.setPen(Qt::black);
  for (int y = 30; y < image.height(); y += 24) {
    painter.drawText(20, y, QStringLiteral("Screenshot of a busy afternoon, line %1").arg(y));
  }
  painter.end();
  return image.save(path, "PNG");
}

// The TCP ports a process listens on (its own sockets in its namespace's table).
QList<quint16> listeningPorts(qint64 pid) {
  const QString process = QStringLiteral("/proc/%1").arg(pid);
  QSet<QByteArray> owned;
  for (const QFileInfo& link : QDir(process + QStringLiteral("/fd")).entryInfoList(QDir::System)) {
    const QString target = link.symLinkTarget().section(QLatin1Char('/'), -1);
    if (target.startsWith(QLatin1String("socket:["))) owned.insert(target.mid(8).chopped(1).toLatin1());
  }
  QFile table(process + QStringLiteral("/net/tcp"));
  QList<quint16> ports;
  if (!table.open(QIODevice::ReadOnly)) return ports;
  // "sl local_address rem_address st ... inode": 0A is LISTEN.
  for (const QByteArray& line : table.readAll().split('\n').mid(1)) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() > 9 && fields[3] == "0A" && owned.contains(fields[9])) {
      ports.append(fields[1].split(':').value(1).toUShort(nullptr, 16));
    }
  }
  return ports;
}

// The lowest of three readings of VmRSS, in MiB: what is still held once a
// transfer's passing allocations are gone.
double settledResidentMib(qint64 pid) {
  qint64 lowest = -1;
  for (int reading = 0; reading < 3; ++reading) {
    if (reading > 0) std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const qint64 kib = bench_runs::statusKib(pid, "VmRSS");
    lowest = lowest < 0 ? kib : std::min(lowest, kib);
  }
  return static_cast<double>(lowest) / 1024.0;
}

// One receiver with the sender of its transfers.
struct Receiver {
  explicit Receiver(const char* what) : name(what) {}
  const char* name;
  QProcess process;
  quint16 port = 0;
  QString senderFolder;
  std::vector<double> curve;  // MiB: at the start, then every step
};

// The real program, in a home of its own under `home`, offscreen and
// without the machine's desktop services; auto-accept on, not announced.
bool startProgram(Receiver& receiver, const QString& program, const QString& home) {
  for (const char* folder : {"runtime", "data/Kestrovane", "config", "cache", "Downloads"}) {
    QDir(home).mkpath(QString::fromLatin1(folder));
  }
  QFile::setPermissions(home + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QFile settings(home + QStringLiteral("/data/Kestrovane/settings.json"));
  if (!settings.open(QIODevice::WriteOnly) ||
      settings.write(R"({"deviceName": "Bench", "visible": false, "autoAcceptTransfers": true})") < 0) {
    return false;
  }
  settings.close();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("HOME"), home);
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
  environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
  environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "QT_LOGGING_RULES"}) {
    environment.remove(QString::fromLatin1(name));
  }
  receiver.process.setProcessEnvironment(environment);
  receiver.process.setWorkingDirectory(QFileInfo(program).absolutePath());
  receiver.process.setStandardOutputFile(home + QStringLiteral("/program.log"));
  receiver.process.setStandardErrorFile(home + QStringLiteral("/program.log"), QIODevice::Append);
  receiver.process.start(program, {});
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < deadline && receiver.process.state() != QProcess::NotRunning) {
    const QList<quint16> ports = listeningPorts(receiver.process.processId());
    if (ports.size() == 1) {
      receiver.port = ports.first();
      return true;
    }
    receiver.process.waitForFinished(100);
  }
  return false;
}

// The controller alone: kestrovane-peer in app mode.
bool startReference(Receiver& receiver, const QString& peer, const QString& folder) {
  const QString log = folder + QStringLiteral("/reference.log");
  QDir().mkpath(folder);
  receiver.process.setStandardOutputFile(log);
  receiver.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  receiver.process.start(peer, {QStringLiteral("--folder"), folder + QStringLiteral("/receiver"),
                                QStringLiteral("--name"), QStringLiteral("Reference"), QStringLiteral("app"),
                                QStringLiteral("--auto-accept"), QStringLiteral("--hidden")});
  qint64 offset = 0;
  const auto started = bench_runs::awaitLogEvent(log, offset, QStringLiteral("started"), receiver.process);
  if (!started) return false;
  receiver.port = static_cast<quint16>(started->value(QStringLiteral("port")).toInt());
  return receiver.port != 0;
}

// One transfer of `source` to each receiver at once; false when one failed.
bool sendToEach(std::vector<Receiver*>& receivers, const QString& peer, const QString& source) {
  std::vector<std::unique_ptr<QProcess>> senders;
  for (Receiver* receiver : receivers) {
    auto sender = std::make_unique<QProcess>();
    sender->setStandardOutputFile(QProcess::nullDevice());
    sender->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sender->start(peer, {QStringLiteral("--folder"), receiver->senderFolder, QStringLiteral("send"),
                         QStringLiteral("--to"), QStringLiteral("127.0.0.1:%1").arg(receiver->port),
                         QStringLiteral("--version"), QStringLiteral("6"), source});
    senders.push_back(std::move(sender));
  }
  bool sent = true;
  for (std::size_t i = 0; i < senders.size(); ++i) {
    senders[i]->waitForFinished(bench_runs::kProcessTimeoutMs);
    if (senders[i]->exitStatus() != QProcess::NormalExit || senders[i]->exitCode() != 0) {
      std::fprintf(stderr, "a transfer to the %s failed (exit %d)\n", receivers[i]->name, senders[i]->exitCode());
      sent = false;
    }
  }
  return sent;
}

void stop(Receiver& receiver) {
  if (receiver.process.state() != QProcess::NotRunning) {
    receiver.process.terminate();
    if (!receiver.process.waitForFinished(20'000)) receiver.process.kill();
  }
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication::setAttribute(Qt::AA_Use96Dpi);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);  // for the picture's text
  const int transfers = setting("KV_BENCH_MEMORY_TRANSFERS", 1200);
  const int step = setting("KV_BENCH_MEMORY_STEP", 100);
  const QString here = QCoreApplication::applicationDirPath();
  const QString program = QDir::cleanPath(here + QStringLiteral("/../Kestrovane"));
  const QString peer = here + QStringLiteral("/kestrovane-peer");
  if (!QFileInfo(program).isExecutable() || !QFileInfo(peer).isExecutable()) {
    std::fprintf(stderr, "needs %s and %s\n", qPrintable(program), qPrintable(peer));
    return 1;
  }
  QTemporaryDir dir;
  const QString source = dir.filePath(QStringLiteral("Screenshot.png"));
  if (!dir.isValid() || !writeScreenshot(source)) {
    std::fprintf(stderr, "could not write %s\n", qPrintable(source));
    return 1;
  }

  Receiver kestrovane("program");
  Receiver reference("headless controller");
  kestrovane.senderFolder = dir.filePath(QStringLiteral("to-program"));
  reference.senderFolder = dir.filePath(QStringLiteral("to-reference"));
  if (!startProgram(kestrovane, program, dir.filePath(QStringLiteral("home")))) {
    std::fprintf(stderr, "Kestrovane did not start (its log: %s)\n", qPrintable(dir.filePath("home/program.log")));
    return 1;
  }
  if (!startReference(reference, peer, dir.filePath(QStringLiteral("reference")))) {
    std::fprintf(stderr, "the headless controller did not start\n");
    stop(kestrovane);
    return 1;
  }
  std::vector<Receiver*> receivers = {&kestrovane, &reference};
  std::printf("resident memory receiving %d screenshots (1280 x 720 PNG, %lld KiB) in a row, the received preview "
              "left open; %d processors, load %s\n",
              transfers, static_cast<long long>(QFileInfo(source).size() >> 10), QThread::idealThreadCount(),
              qPrintable(bench_runs::loadAverage()));
  // The start-up's own work (the splash, the first frames) has ended.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  for (Receiver* receiver : receivers) receiver->curve.push_back(settledResidentMib(receiver->process.processId()));
  std::printf("  transfers    program   headless controller\n");
  std::printf("  %9s %6.1f MiB   %6.1f MiB\n", "start", kestrovane.curve.back(), reference.curve.back());
  std::fflush(stdout);

  const auto start = Clock::now();
  bool failed = false;
  for (int sent = 1; sent <= transfers && !failed; ++sent) {
    failed = !sendToEach(receivers, peer, source);
    if (sent % step != 0 && sent != transfers) continue;
    for (Receiver* receiver : receivers) receiver->curve.push_back(settledResidentMib(receiver->process.processId()));
    std::printf("  %9d %6.1f MiB   %6.1f MiB   (%.0f s)\n", sent, kestrovane.curve.back(), reference.curve.back(),
                std::chrono::duration<double>(Clock::now() - start).count());
    std::fflush(stdout);
  }
  for (Receiver* receiver : receivers) stop(*receiver);
  if (failed) return 1;

  if (kestrovane.curve.size() > 2) {
    // The reading after the first step (100 transfers) against the last.
    const auto growth = [](const Receiver& r) { return r.curve.back() - r.curve[1]; };
    const auto ratio = [](const Receiver& r) { return r.curve.back() / r.curve[1]; };
    std::printf("after the first %d: program %+.1f MiB (aim: at most 10), headless controller %+.1f MiB; "
                "at the end against after %d: program %.3f, headless controller %.3f, ratio %.3f\n",
                step, growth(kestrovane), growth(reference), step, ratio(kestrovane), ratio(reference),
                ratio(kestrovane) / ratio(reference));
  }
  std::printf("load at the end %s\n", qPrintable(bench_runs::loadAverage()));
  return 0;
}
