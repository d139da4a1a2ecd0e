#!/usr/bin/env bash
# Measures the real program under Wine, in a private X display: processor time while idle (with
# a 10-byte and with a 64 MB text on the clipboard), the longest time its message queue goes
# unserved while it captures and switches a 64 MB single-line text (code-page text, then Unicode
# text that the code page cannot hold), and the process's memory after each step. Prints
# numbers; passes or fails nothing.
# Usage: bench/real_exe.sh [idle-seconds, default 60] [exe, default the one the tests use]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench-env.sh
idle=${1:-60}

bench_setup
exe=${2:-$(e2e_program Quintorb)}
bench_start "$exe"

memory() {
  awk '/^VmRSS|^VmHWM/ { printf "%s %.0f MB  ", $1, $2 / 1024 }' "/proc/$pid/status"
  echo "($1)"
}
cpu() { awk '{ printf "%.2f", ($14 + $15) / 100 }' "/proc/$pid/stat"; }
idle_cpu() {
  local before after
  before=$(cpu)
  sleep "$idle"
  after=$(cpu)
  echo "idle ${idle} s, $1 on the clipboard: $(echo "$after - $before" | bc) s of processor time"
}
# Runs "$@" while a probe keeps asking the main window for a no-op message; prints the longest wait.
unserved() {
  local label=$1 out
  shift
  out=$(mktemp)
  "$WINE" "$probe" probe 8000 >"$out" &
  local p=$!
  sleep 1
  "$@" >/dev/null
  wait "$p"
  echo "$label: longest unserved message queue $(sed -n 's/^max_ms=//p' "$out") ms"
  rm -f "$out"
}

echo "program: $exe under $WINE"
"$WINE" "$probe" fill 10 >/dev/null
memory "started, 10 B copied"
idle_cpu "10 B"
unserved "capture of 64 MB" "$WINE" "$probe" fill $((64 << 20))
memory "64 MB captured"
idle_cpu "64 MB"
unserved "switch to the empty slot B" "$WINE" "$probe" chord 300
sleep 1.5
unserved "switch back to the 64 MB slot A" "$WINE" "$probe" chord 300
"$WINE" "$probe" read | sed 's/^/wine read of the clipboard (any program): /'
memory "64 MB switched away and back"
unserved "capture of 64 MB of Unicode text outside the code page" \
  "$WINE" "$probe" fill-unicode $((64 << 20))
memory "64 MB of Unicode captured"
sleep 1.5
unserved "switch to the empty slot B" "$WINE" "$probe" chord 300
sleep 1.5
unserved "switch back to the Unicode slot A" "$WINE" "$probe" chord 300
memory "64 MB of Unicode switched away and back"
kill "$pid"
