// Prints a program path as the first word of a Desktop Entry's Exec value,
// quoted and escaped as the program writes its own autostart entry:
//   kv_desktop_exec PROGRAM
// The install step runs it for entries that must name the program in full.
#include <cstdio>

#include <QString>

#include "os/desktop_entry_values.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PROGRAM\n", argv[0]);
    return 2;
  }
  std::fputs(os::DesktopExecProgram(QString::fromLocal8Bit(argv[1])).toUtf8().constData(), stdout);
  return 0;
}
