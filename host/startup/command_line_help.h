// What `Kestrovane --help`, `--version` and an unknown option print. They are
// answered before anything else, so they neither start the program nor reach
// a running copy, and need no display.
#pragma once

#include <cstdio>
#include <optional>

#include "base/command_line.h"

// The exit code when `options` asks for the help (0) or the version (0), or
// holds an unknown option (2), after printing the answer to `out` or the one
// line about the option to `err`; none for a start.
std::optional<int> AnswerCommandLineRequest(const CommandLineOptions& options, std::FILE* out, std::FILE* err);
