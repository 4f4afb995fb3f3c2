/*
 * Reads the process's own command line from /proc and turns it into the arguments handed to the
 * application and into the options the host acts on. ProcessCommandLine splits the raw bytes. The
 * other two functions take its result, skip element 0 and walk the rest once, in order.
 */
#include "base/command_line.h"

#include <algorithm>
#include <array>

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
  // A trailing NUL ends the last element, so start moves past the end and no empty element is
  // added; "a\0\0b\0" gives "a", "" and "b".
  while (start < all.size()) {
    qsizetype end = all.indexOf('\0', start);
    // Without a final NUL, the rest of the bytes form the last element.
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

namespace {

// The options that every Qt program takes (a session manager restores a
// session with -session, for one), those followed by a value and those
// without.
constexpr std::array kQtOptionsWithValue = {
    "-platform",    "-platformpluginpath", "-platformtheme", "-plugin",    "-qwindowgeometry",
    "-qwindowicon", "-qwindowtitle",       "-session",       "-display",   "-name",
    "-title",       "-geometry",           "-style",         "-stylesheet"};
constexpr std::array kQtFlags = {"-reverse", "-widgetcount"};

// Qt takes each of them with one dash or two.
QByteArray QtOptionName(const QByteArray& argument) {
  return argument.startsWith("--") ? argument.mid(1) : argument;
}

template <std::size_t n>
bool OneOf(const QByteArray& argument, const std::array<const char*, n>& names) {
  return std::any_of(names.begin(), names.end(), [&](const char* name) { return argument == name; });
}

}  // namespace

CommandLineOptions ReadCommandLineOptions(const std::vector<QByteArray>& commandLine) {
  CommandLineOptions options;
  bool optionsEnd = false;
  bool shared = false;
  // Only the first request is kept, because later calls find request no longer equal to start;
  // "--version --help" asks for version.
  auto decide = [&](CommandLineOptions::Request request) {
    if (options.request == CommandLineOptions::Request::start) {
      options.request = request;
    }
  };
  for (std::size_t i = 1; i < commandLine.size(); ++i) {
    const QByteArray& argument = commandLine[i];
    const QByteArray qtName = QtOptionName(argument);
    // The argument goes to sharedPaths once --share-target has been seen, and to paths before
    // that.
    if (optionsEnd || !argument.startsWith('-') || argument == "-") {
      (shared ? options.sharedPaths : options.paths).push_back(argument);
    } else if (argument == "--") {
      optionsEnd = true;
    } else if (argument == kShareTargetOption) {
      shared = true;
    } else if (argument.compare(kStartupOption, Qt::CaseInsensitive) == 0) {
      options.startup = true;
      options.exactStartup = options.exactStartup || argument == kStartupOption;
    } else if (argument == "--help" || argument == "-h") {
      decide(CommandLineOptions::Request::help);
    } else if (argument == "--version") {
      decide(CommandLineOptions::Request::version);
    } else if (OneOf(qtName, kQtOptionsWithValue) && i + 1 < commandLine.size()) {
      if (qtName == "-platform") {
        options.platform = commandLine[i + 1];
      }
      ++i;
    } else if (!OneOf(qtName, kQtFlags)) {
      // Only the first unknown option is recorded, and only when no help or version request came
      // before it.
      if (options.request == CommandLineOptions::Request::start) {
        options.unknownOption = argument;
      }
      decide(CommandLineOptions::Request::unknownOption);
    }
  }
  return options;
}
