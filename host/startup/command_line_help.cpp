/*
 * Answers the command-line requests that end the program at once: help and version go to `out`
 * with exit code 0, an unknown option goes to `err` with 2, and a plain start gets no code and
 * carries on.
 */
#include "startup/command_line_help.h"

#include "base/product.h"

namespace {

constexpr char kSynopsis[] =
    "Usage: Kestrovane [--startup] [PATH...]\n"
    "       Kestrovane --share-target PATH...\n";

// The option names are padded so each description starts in the same column, and continuation
// lines are indented to match it.
constexpr char kOptions[] =
    "  PATH...          files and folders to share: Kestrovane starts with them\n"
    "                   chosen for sending (a copy that is already running only\n"
    "                   comes to the front)\n"
    "  --share-target   share the paths that follow, also with a copy that is\n"
    "                   already running (file managers' \"Send to\" starts it so)\n"
    "  --startup        start hidden in the notification area, as at login; a\n"
    "                   copy that is already running is left alone\n"
    "  --               take every argument after it as a path, even one that\n"
    "                   begins with \"-\"\n"
    "  -h, --help       show this help and exit\n"
    "  --version        show the version and exit\n";

}  // namespace

std::optional<int> AnswerCommandLineRequest(const CommandLineOptions& options, std::FILE* out, std::FILE* err) {
  switch (options.request) {
    case CommandLineOptions::Request::start:
      return std::nullopt;
    case CommandLineOptions::Request::help:
      // Help prints the synopsis, then the product summary with a period and a blank line, then
      // the options.
      std::fprintf(out, "%s%s.\n\n%s", kSynopsis, qPrintable(product::Summary()), kOptions);
      return 0;
    case CommandLineOptions::Request::version:
      std::fprintf(out, "Kestrovane %s (build %s)\n", product::Version(), product::kBuildNumber);
      return 0;
    case CommandLineOptions::Request::unknownOption:
      std::fprintf(err, "Kestrovane: unknown option %s (Kestrovane --help lists the options)\n",
                   options.unknownOption.constData());
      return 2;
  }
  // Reached only for a request value outside the listed cases; it is treated like a start.
  return std::nullopt;
}
