// The process's command line, read again wherever it is needed (start-up, the
// first frame, command-line shares) instead of being passed around.
#pragma once

#include <string>
#include <vector>

#include <QByteArray>

// Every element including the program path (element 0), as the bytes the
// process was started with; empty when the command line cannot be read.
std::vector<QByteArray> ProcessCommandLine();

// The arguments after the program path, in order, as UTF-8: an argument that is
// not valid UTF-8 keeps its place as an empty string.
std::vector<std::string> CollectCommandLineArguments(const std::vector<QByteArray>& commandLine);

// The quiet-start option. A second start compares it exactly; the first frame
// ignores letter case.
inline constexpr char kStartupOption[] = "--startup";
// The paths after it are shared content, which a second start hands over to
// the running instance (the file managers' "Send to" and the desktop entry
// start the program so).
inline constexpr char kShareTargetOption[] = "--share-target";

// What a command line asks for. Options are read up to "--"; every argument
// after it, and every one before it that does not begin with "-" (or is "-"
// alone), is a path. Qt's own options are left to Qt, with their values.
struct CommandLineOptions {
  enum class Request { start, help, version, unknownOption };
  // The first of --help, -h, --version or an unknown option decides.
  Request request = Request::start;
  QByteArray unknownOption;
  // "--startup" in any letter case, and whether one was written exactly so.
  bool startup = false;
  bool exactStartup = false;
  // The paths before kShareTargetOption, and those after it.
  std::vector<QByteArray> paths;
  std::vector<QByteArray> sharedPaths;
  // The last "-platform NAME" (or "--platform NAME"); empty without one.
  QByteArray platform;
};

// `commandLine` includes the program path (element 0).
CommandLineOptions ReadCommandLineOptions(const std::vector<QByteArray>& commandLine);
