#!/usr/bin/env bash
# Measures the real program under Wine, in a private X display: the time from a copy until the
# active slot's view shows it, for short texts copied by another Win32 program and by an X
# program (xclip), each a while after the one before so that the copies fall anywhere within
# the program's 100 ms tick. Prints numbers; passes or fails nothing.
# Usage: bench/copy_latency.sh [copies, default 50] [exe, default the one the tests use]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench-env.sh
copies=${1:-50}

bench_setup
exe=${2:-$(e2e_program Quintorb)}
bench_start "$exe"
echo "program: $exe under $WINE"
"$WINE" "$probe" copy-latency "$copies" | sed 's/^/Win32 copy to view: /'

# X copies by xclip, timed on the clock of Wine's GetTickCount (the system's raw monotonic
# clock), read right before xclip starts.
copy_x() {
  python3 -c '
import subprocess, sys, time
start = int(time.clock_gettime(time.CLOCK_MONOTONIC_RAW) * 1000)
subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=sys.argv[1].encode(), check=True,
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print(start)' "$1"
}
all=()
for ((i = 0; i < copies; i++)); do
  tag="x latency $i"
  out=$(mktemp)
  "$WINE" "$probe" view-wait "$tag" 10000 >"$out" &
  waiter=$!
  e2e_wait_until 30 grep -q waiting=1 "$out"
  sleep "0.$((150 + i * 37 % 100))"
  start=$(copy_x "$tag")
  wait "$waiter" || { echo "X copy $i: not shown"; cat "$out"; exit 1; }
  shown=$(tr -d '\r' <"$out" | sed -n 's/^shown_tick=//p')
  all+=($((shown - start)))
  rm -f "$out"
done
pkill -x xclip || true
sorted=$(printf '%s\n' "${all[@]}" | sort -n)
echo "X copy to view: copies=$copies median_ms=$(sed -n "$((copies / 2 + 1))p" <<<"$sorted")" \
  "worst_ms=$(tail -1 <<<"$sorted") best_ms=$(head -1 <<<"$sorted") all_ms=${all[*]}"
kill "$pid"
