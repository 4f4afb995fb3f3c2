// The built program Kestrovane run as a real process, in a sandbox of its own
// runtime, data and config folders, with the host's debug log on.
#pragma once

#include <chrono>

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

namespace test_support {

// Folders and environment shared by all instances of one test.
class ProgramSandbox {
 public:
  ProgramSandbox();
  QString program() const;
  QString root() const { return root_.path(); }
  QProcessEnvironment environment;

 private:
  QTemporaryDir root_;
};

class KestrovaneProcess {
 public:
  KestrovaneProcess(const ProgramSandbox& sandbox, const QStringList& arguments);
  KestrovaneProcess(const ProgramSandbox& sandbox, const QStringList& arguments,
                    const QProcessEnvironment& environment);
  ~KestrovaneProcess();

  // Reads the output until it holds `text`; false when the process ended or
  // the time ran out first.
  bool WaitForOutput(const QByteArray& text, std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Keeps reading for `duration`, to see that something does not come.
  void ReadFor(std::chrono::milliseconds duration);
  // The exit code, or -1 when it did not end in time or crashed.
  int WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  void Kill();

  const QByteArray& output() const { return output_; }

 private:
  QProcess process_;
  QByteArray output_;
};

}  // namespace test_support
