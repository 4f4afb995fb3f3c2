#include "base/command_line.h"

#include <QFile>

#include "base/text_conversion.h"

std::vector<QByteArray> ProcessCommandLine() {
  QFile file(QStringLiteral("/proc/self/cmdline"));
  if (!file.open(QIODevice::ReadOnly)) {
    return {};
  }
  const QByteArray all = file.readAll();
  std::vector<QByteArray> elements;
  qsizetype start = 0;
  while (start < all.size()) {
    qsizetype end = all.indexOf('\0', start);
    if (end < 0) {
      end = all.size();
    }
    elements.push_back(all.mid(start, end - start));
    start = end + 1;
  }
  return elements;
}

std::vector<std::string> CollectCommandLineArguments(const std::vector<QByteArray>& commandLine) {
  std::vector<std::string> arguments;
  for (std::size_t i = 1; i < commandLine.size(); ++i) {
    const QByteArray& element = commandLine[i];
    // Through both conversions, so that an argument is checked exactly like
    // every other string that crosses to the application.
    arguments.push_back(WideToUtf8(Utf8ToWide(element.constData(), element.size())));
  }
  return arguments;
}

std::vector<std::string> CollectCommandLineArguments() {
  return CollectCommandLineArguments(ProcessCommandLine());
}

bool HasStartupOptionInAnyCase(const std::vector<QByteArray>& commandLine) {
  for (std::size_t i = 1; i < commandLine.size(); ++i) {
    if (commandLine[i].compare(kStartupOption, Qt::CaseInsensitive) == 0) {
      return true;
    }
  }
  return false;
}
