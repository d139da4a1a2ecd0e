#!/usr/bin/env bash
# Runs the whole end-to-end suite several times in a row under load, to find what fails only now
# and then (a tray icon docked blank or drawn shifted, a lost click): two loops run the Windows
# build of the unit tests under Wine, each in a prefix of its own, all the while (the load that
# brought out the blank icons of docs/wine-tray.md). Prints each round's failures and a summary;
# exits non-zero when any test failed. Needs what scripts/test.sh builds; a display, a tray and
# a prefix of its own are started here.
# The tests' deadlines are doubled (E2E_TIME_SCALE=2, unless it is set): the load slows every Wine
# program, and what is looked for is what goes wrong, not what is slow.
# Usage: scripts/e2e-soak.sh [rounds, default 5]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
export E2E_TIME_SCALE=${E2E_TIME_SCALE:-2}
source scripts/e2e-env.sh
e2e_build_programs >/dev/null
e2e_setup build/soak fresh >/dev/null
unit_exe=$E2E_WINDOWS_BUILD/tests/unit/unit_tests.exe
[[ -x $unit_exe ]] || { echo "no $unit_exe: build the Windows unit tests first" >&2; exit 1; }

load=()
for i in 1 2; do
  (
    # No display: a Wine on the tests' display would share its X clipboard with the program
    # under test. The reader's test, which needs one, then fails at once; for a load that is
    # no matter.
    unset DISPLAY
    export WINEPREFIX=$PWD/build/soak/load-$i
    "$WINE" wineboot -i >/dev/null 2>&1 || true
    while :; do "$WINE" "$unit_exe" >/dev/null 2>&1 || true; done
  ) &
  load+=($!)
done
stop_load() {
  kill "${load[@]}" 2>/dev/null || true
  for i in 1 2; do WINEPREFIX=$PWD/build/soak/load-$i wineserver -k 2>/dev/null || true; done
}
trap 'stop_load; e2e_stop' EXIT

failed=0
for ((r = 1; r <= rounds; r++)); do
  log=build/soak/round-$r.log
  if ctest --preset host -L e2e --output-on-failure >"$log" 2>&1; then
    echo "round $r: every test passed (load average $(cut -d' ' -f1 /proc/loadavg))"
  else
    failed=1
    echo "round $r: FAILED (load average $(cut -d' ' -f1 /proc/loadavg)):"
    grep -E '^\s*[0-9]+ - ' "$log" | sed 's/^/  /' || true
  fi
done
exit "$failed"
