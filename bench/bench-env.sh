# shellcheck shell=bash
# Sourced by the benchmarks of the real program: what they share around it.

source scripts/e2e-env.sh

# Installs and builds what is missing, and starts a private X display and Wine prefix, stopped
# again on exit. Sets `probe` and `qdriver`, the Win32 helpers.
bench_setup() {
  scripts/deps.sh >/dev/null
  e2e_build_programs >/dev/null
  e2e_setup build/bench >/dev/null
  probe=$(e2e_program win32_probe)
  qdriver=$(e2e_program qdriver)
}

# Starts the program (`$1`) and waits until it has started; sets `pid`.
bench_start() {
  "$WINE" "$1" &
  pid=$!
  e2e_wait_until 60 "$WINE" "$qdriver" wait TForm1 exists 1000 >/dev/null
}
