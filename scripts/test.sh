#!/usr/bin/env bash
# Builds everything and runs every test: the unit tests on the host and, built for Windows, under
# Wine, then the end-to-end tests against the real program under Wine, in an X display with a
# system tray that this script starts itself and stops again on exit, then the release packages
# (scripts/package.sh) and their installer under Wine. Exits non-zero when anything failed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/e2e-env.sh

scripts/deps.sh

e2e_build_programs
# The 64-bit program, which the package tests check as a file beside the shipped one: only the
# program (where 32-bit code cannot run, e2e_build_programs has built all of that build).
cmake --preset mingw64
cmake --build --preset mingw64 --target Quintorb
cmake --preset host -DQUINTORB_WINDOWS_BUILD="$E2E_WINDOWS_BUILD"
cmake --build --preset host
# The same host build with Clang, warnings as errors: a warning either compiler gives fails here.
cmake --preset host-clang -DQUINTORB_WINDOWS_BUILD="$E2E_WINDOWS_BUILD"
cmake --build --preset host-clang
# The unit tests built by Clang under AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer: a memory error, undefined behaviour or leak that a test runs into fails it.
cmake --preset host-asan
cmake --build --preset host-asan
scripts/package.sh
e2e_installer_under_test

unit=0
ctest --preset unit || unit=1
ctest --preset unit-clang || unit=1
ctest --preset host-asan || unit=1

mkdir -p build/e2e/artifacts
echo "Starting a display with a tray, making a fresh Wine prefix ($WINEARCH) in build/e2e ..."
e2e_setup build/e2e fresh

# The same unit tests built by the Windows compiler, with the data layout and runtime of the
# program under test: one run of the whole program under Wine, in this prefix.
ctest --preset "$WINDOWS_PRESET" -L unit || unit=1

# Every test runs once: a test that fails is a fault to find, not one to try again.
e2e=0
ctest --preset host -L e2e || e2e=1

# The packages and the installer, each installer test in a fresh Wine prefix of its own.
package=0
ctest --preset host -L '^package$' || package=1

# The display scales: the DPI test again (it ran at 100 % on 1024x768 above) at 100 %, 150 % and
# 200 %, on a screen large enough for the viewer's designed place and on a 1366x768 laptop's,
# where it must be moved up; each screen in a display of its own, each scale with the prefix set
# to it (about a minute in all). The prefix stays the one above: only the display is new.
for screen in 1920x1200 1366x768; do
  e2e_stop
  e2e_start_display "build/e2e/screen-$screen" "$screen"
  e2e_prefix "$PWD/build/e2e/prefix"
  for dpi in 96 144 192; do
    e2e_set_dpi "$dpi"
    E2E_DPI=$dpi ctest --preset host -L e2e -R '^DpiTest\.' || e2e=1
  done
done

echo "unit tests: $( ((unit)) && echo FAILED || echo passed )," \
  "end-to-end tests: $( ((e2e)) && echo FAILED || echo passed )," \
  "package tests: $( ((package)) && echo FAILED || echo passed )" \
  "(screenshots in build/e2e/artifacts)"
exit $((unit || e2e || package))
