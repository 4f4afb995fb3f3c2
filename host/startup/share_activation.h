// A share activation: the file managers' "Send to" and our Desktop Entry
// start the program as `Kestrovane --share-target PATH...` when files are
// shared to it. Every path after the option is shared content; plain
// command-line paths are not (a second start forwards only shared content).
#pragma once

#include "base/command_line.h"
#include "base/shared_content.h"

inline constexpr char kShareReadError[] = "Kestrovane could not read the shared content.";

// Empty unless paths follow the share-target option. The option alone is a
// plain start (the desktop entry's Exec from the menu, with no files); an
// activation that yields nothing usable reports kShareReadError on the log.
SharedContent ReadShareActivation(const CommandLineOptions& options);

// Reads the activation on a short-lived worker thread and waits for it.
SharedContent ReadShareActivationOnWorker(const CommandLineOptions& options);
