// qdriver: a small Win32 console program that the end-to-end and package tests run under Wine
// beside the program under test. It does what only a process inside Wine can do: read exit
// codes through GetExitCodeProcess, find and read windows, send them messages, press keys
// system-wide, use the clipboard byte for byte, and read what an install leaves (version
// resources, shortcuts, the uninstall entry) as Windows reads it. Results are printed as
// key=value lines (UTF-8); a `title` or `text` field runs to the end of its line. Exit status 0
// on success, 1 on failure or when the thing asked for is not there, 2 on bad usage.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "qdriver.h"

namespace {

using namespace qdriver;

const std::span<const Command> kAreas[] = {WindowCommands(), ClipboardCommands(),
                                           PackageCommands(), DisplayCommands()};

void Usage() {
  std::fputs("usage: qdriver <command> ...\n", stderr);
  for (auto area : kAreas)
    for (const Command& c : area)
      std::fprintf(stderr, "  %s%s%s\n", c.name, *c.args ? " " : "", c.args);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Binary mode: the host reads our lines, and the text mode would add CR before each LF.
  _setmode(_fileno(stdout), _O_BINARY);
  BeDpiAware();
  int rc = kUsage;
  if (argc >= 2) {
    const std::string name = Utf8(argv[1]);
    for (auto area : kAreas)
      for (const Command& c : area)
        if (name == c.name) rc = c.run(argc - 2, argv + 2);
  }
  if (rc == kUsage) Usage();
  return rc;
}
