#!/usr/bin/env bash
# Measures the real program under Wine, in a private X display: the time from letting a bare
# Ctrl+Shift go until the clipboard gives the other slot's text (a Ctrl+V typed right then would
# paste it), over 50 chords between two slots of 64 KB each. Prints numbers; passes or fails
# nothing.
# Usage: bench/chord_latency.sh [chords, default 50] [exe, default the one the tests use]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench-env.sh
chords=${1:-50}

bench_setup
exe=${2:-$(e2e_program Quintorb)}
bench_start "$exe"

# Slot A and slot B, 64 KB each, told apart by their last byte.
"$WINE" "$probe" fill 65535 >/dev/null
sleep 0.5
"$WINE" "$probe" chord 200 >/dev/null
sleep 0.5
"$WINE" "$probe" fill 65534 >/dev/null
sleep 0.5

echo "program: $exe under $WINE"
"$WINE" "$probe" chord-latency "$chords" 200 | sed 's/^/release to clipboard: /'
kill "$pid"
