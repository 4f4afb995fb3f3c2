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
std::vector<std::string> CollectCommandLineArguments();

// The quiet-start option. A second start compares it exactly; the first frame
// ignores letter case.
inline constexpr char kStartupOption[] = "--startup";

// Whether an argument after the program path is "--startup" in any letter
// case.
bool HasStartupOptionInAnyCase(const std::vector<QByteArray>& commandLine);
