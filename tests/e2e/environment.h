// What the end-to-end tests take from around them: settings in environment variables, the
// Windows programs they run (and where those come from), the folder for their artifacts, and,
// when a test cannot run, what is missing and what provides it.
#pragma once

#include <string>
#include <vector>

#include "process.h"

namespace e2e {

// The environment variable's value, or `fallback` when it is unset or empty.
std::string EnvOr(const char* name, const std::string& fallback);

// A deadline stretched by E2E_TIME_SCALE (a number, default 1), for slow machines such as an
// emulated 32-bit Wine.
Ms Scaled(Ms base);

// The Wine that runs the programs: $WINE (scripts/e2e-env.sh chooses it), else `wine`.
std::string Wine();

// A Windows program the tests use: where it is, or why it cannot be used (what is missing and
// the command that makes it).
struct Program {
  std::string path;
  std::string missing;  // "" when the file is there
};
// The program a Windows build names `name` in its programs.txt (the top-level CMakeLists.txt
// writes it); `buildVariable` is the host build's cache variable that names that build, and
// `preset` the preset that makes it.
Program BuiltProgram(const std::string& name, const std::string& buildDir,
                     const char* buildVariable, const std::string& preset = "mingw");
// The Quintorb.exe and qdriver.exe the tests run: the file QUINTORB_EXE or QDRIVER_EXE names,
// to run the tests against a given one; else the one of the Windows build the host build was
// configured with (QUINTORB_WINDOWS_BUILD).
Program Quintorb();
Program Qdriver();
// The same program with faults of its clipboard reader switched on from outside
// (QUINTORB_TEST_SWITCHES): QUINTORB_SWITCHES_EXE, else the Windows build's.
Program QuintorbSwitches();
std::string QuintorbExe();  // Quintorb().path
std::string QdriverExe();   // Qdriver().path
std::string ArtifactDir();

// What a test that runs programs under Wine lacks, each piece with what provides it: the
// environment variables scripts/e2e-env.sh sets (DISPLAY: an X display with a system tray;
// WINEPREFIX: a Wine prefix) and the programs. "" when nothing is missing.
std::string Missing(const std::vector<std::string>& variables,
                    const std::vector<Program>& programs);

}  // namespace e2e
