// A share activation: our Desktop Entry starts the program as
// `Kestrovane --share-target PATH...` when files are shared to it. Every
// argument after the option is shared content; plain command-line paths are
// not (a second start forwards only shared content).
#pragma once

#include <string>
#include <vector>

#include "base/shared_content.h"

inline constexpr char kShareTargetOption[] = "--share-target";
inline constexpr char kShareReadError[] = "Kestrovane could not read the shared content.";

// Empty unless the arguments hold the share-target option. The option alone
// is a plain start (the desktop entry's Exec from the menu, with no files); an
// activation that yields nothing usable reports kShareReadError on the log.
SharedContent ReadShareActivation(const std::vector<std::string>& arguments);

// Reads the activation on a short-lived worker thread and waits for it.
SharedContent ReadShareActivationOnWorker(const std::vector<std::string>& arguments);
