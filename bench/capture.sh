#!/usr/bin/env bash
# Measures the real program under Wine, in a private X display, capturing large copies: for
# 32 MB and 64 MB of code-page text (CF_TEXT only) and of Unicode text outside the code page
# (CF_UNICODETEXT only), each in a fresh start of the program: the time from the copy until
# slot A's view shows it, the longest time a no-op message sent every 20 ms waited to be served
# meanwhile, the process's peak memory, and what Wine's own read of the form the copy put costs
# a fresh process (the floor). An idle window of another process is asked the same meanwhile: how
# long Wine keeps every program waiting. Prints numbers; passes or fails nothing.
# Usage: bench/capture.sh [exe, default the one the tests use]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench-env.sh

bench_setup
exe=${1:-$(e2e_program Quintorb)}
echo "program: $exe under $WINE"
printf '%-16s %10s %14s %14s %8s   %s\n' copy capture_ms worst_wait_ms idle_window_ms peak_MB \
  "a fresh process's read of the form put"
for form in text unicode; do
  for mb in 32 64; do
    bench_start "$exe"
    out=$("$WINE" "$probe" capture $((mb << 20)) "case-$form-$mb" "$form")
    peak=$(awk '/^VmHWM/ { printf "%.0f", $2 / 1024 }' "/proc/$pid/status")
    read_ms=$("$WINE" "$probe" read-form "$form" | awk -F= '/_ms=/ { printf "%s=%s ", $1, $2 }')
    printf '%-16s %10s %14s %14s %8s   %s\n' "$mb MB $form" \
      "$(sed -n 's/^capture_ms=//p' <<<"$out")" "$(sed -n 's/^worst_wm_null_ms=//p' <<<"$out")" \
      "$(sed -n 's/^idle_window_worst_ms=//p' <<<"$out")" "$peak" "$read_ms"
    grep '^error' <<<"$out" || true
    kill "$pid"
    wait "$pid" 2>/dev/null || true
  done
done
