# shellcheck shell=bash
# Sourced by the scripts that run the real program (test.sh, run.sh, screenshots.sh, the
# benchmarks): what it needs around it — a 32-bit Wine, an X display with a system tray, a Wine
# prefix — started here and stopped again by e2e_stop. Two steps make the whole of it:
# e2e_build_programs, then e2e_setup. The other functions are their pieces, for callers that
# keep a display or prefix of their own (run.sh) or start another display (test.sh's screens).
# Each function checks what it needs and says which step provides it.

E2E_PIDS=()        # Xvfb, killed by PID
E2E_TRAY_PIDFILE=${E2E_TRAY_PIDFILE:-}  # trayer's PID: scripts/e2e-restart-tray.sh may replace it
E2E_OWN_PREFIX=0   # 1 when the prefix is ours, so its wineserver may be killed
E2E_OWN_TRAY=0     # 1 when this shell started the tray host: one inherited from a caller stays

# Polls a command until it succeeds or the deadline (seconds) passes.
e2e_wait_until() {
  : "${1:?e2e_wait_until needs a deadline in seconds and a command}"
  : "${2:?e2e_wait_until needs a command to poll after the deadline}"
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}

# Ends what this shell started (the display, the tray host, the prefix's wineserver) and
# nothing else; needs nothing, and does nothing when nothing was started.
e2e_stop() {
  if ((E2E_OWN_PREFIX)) && [[ -n ${WINEPREFIX:-} ]]; then
    wineserver -k 2>/dev/null || true
  fi
  local pid
  if ((E2E_OWN_TRAY)) && [[ -n $E2E_TRAY_PIDFILE && -f $E2E_TRAY_PIDFILE ]]; then
    E2E_PIDS+=("$(cat "$E2E_TRAY_PIDFILE")")
    rm -f "$E2E_TRAY_PIDFILE"
  fi
  for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${E2E_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  E2E_PIDS=()
}

# Can this machine run 32-bit Linux programs (and so the 32-bit Wine)? Some kernels are built or
# booted without ia32 emulation; there the exec fails with "Exec format error".
e2e_can_run_32bit() {
  /usr/lib/wine/wine --version >/dev/null 2>&1
}

# Builds the programs under test and chooses the Wine that runs them. Normally: the mingw preset
# (32-bit) and the 32-bit Wine. Where 32-bit code cannot run, a 64-bit build of the same sources
# under wine64 stands in, and this says so loudly: it is not the shipped 32-bit program.
# Exports the chosen build's folder as E2E_WINDOWS_BUILD: the host build takes it as
# QUINTORB_WINDOWS_BUILD, and e2e_program finds the programs in it; WINDOWS_PRESET names its
# preset, for ctest (its unit tests).
e2e_build_programs() {
  if [[ ! -f CMakePresets.json ]]; then
    echo "e2e_build_programs runs in the checkout's top folder, not in $PWD" >&2
    return 1
  fi
  cmake --preset mingw
  cmake --build --preset mingw
  if e2e_can_run_32bit; then
    export WINE=wine WINEARCH=win32 WINDOWS_PRESET=mingw E2E_WINDOWS_BUILD=$PWD/build/mingw
    return
  fi
  echo "=== This kernel cannot run 32-bit programs (ia32 emulation is off), so the 32-bit" >&2
  echo "=== Quintorb.exe cannot run under Wine here. The end-to-end tests use the 64-bit build" >&2
  echo "=== of the same sources (preset mingw64) under wine64 instead." >&2
  cmake --preset mingw64
  cmake --build --preset mingw64
  export WINE=/usr/lib/wine/wine64 WINEARCH=win64 WINDOWS_PRESET=mingw64 \
    E2E_WINDOWS_BUILD=$PWD/build/mingw64
}

# The path of a program of the chosen build (Quintorb, qdriver, win32_probe), as the build's
# programs.txt names it.
e2e_program() {
  : "${1:?e2e_program needs the name of a program}"
  : "${E2E_WINDOWS_BUILD:?e2e_program needs E2E_WINDOWS_BUILD (run e2e_build_programs first)}"
  local path
  path=$(sed -n "s/^$1=//p" "$E2E_WINDOWS_BUILD/programs.txt")
  if [[ -z $path ]]; then
    echo "$E2E_WINDOWS_BUILD/programs.txt names no $1" >&2
    return 1
  fi
  echo "$path"
}

# The installer the installer tests run, after scripts/package.sh: the shipped 32-bit one, which
# the tests find in the package folder themselves. Where 32-bit code cannot run, a 64-bit
# installer made by the same NSIS script around the 64-bit build stands in (exported as
# QUINTORB_SETUP_EXE), and this says so loudly: the shipped installer is then checked as a file
# only.
e2e_installer_under_test() {
  local need="e2e_installer_under_test needs E2E_WINDOWS_BUILD (run e2e_build_programs first)"
  : "${E2E_WINDOWS_BUILD:?$need}"
  e2e_can_run_32bit && return
  local version
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$E2E_WINDOWS_BUILD/CMakeCache.txt")
  echo "=== The installer tests run a 64-bit installer (same NSIS script, around the 64-bit" >&2
  echo "=== build, in $E2E_WINDOWS_BUILD/test-installer) under wine64: the shipped 32-bit" >&2
  echo "=== Quintorb-$version-setup.exe cannot run on this kernel." >&2
  rm -rf "$E2E_WINDOWS_BUILD/test-installer"
  (cd "$E2E_WINDOWS_BUILD" && cpack -G NSIS -B "$PWD/test-installer" >cpack.log) || {
    cat "$E2E_WINDOWS_BUILD/cpack.log" >&2
    return 1
  }
  export QUINTORB_SETUP_EXE=$E2E_WINDOWS_BUILD/test-installer/Quintorb-$version-setup.exe
}

# Japanese locale (ANSI code page 932 inside Wine) and a quiet Wine.
e2e_export_locale() {
  export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
}

# Is trayer ($1, its PID) running and docked as the panel of $DISPLAY?
e2e_trayer_docked() {
  : "${1:?e2e_trayer_docked needs the PID of trayer}"
  : "${DISPLAY:?e2e_trayer_docked needs DISPLAY (run e2e_start_display first)}"
  kill -0 "$1" 2>/dev/null && xwininfo -root -tree 2>/dev/null | grep -q '("panel" "trayer")'
}

# trayer as the XEmbed system tray of $DISPLAY, its PID in $1/trayer.pid (exported as
# E2E_TRAY_PIDFILE), so that e2e_stop ends whichever trayer runs last. Its panel has a fixed
# width, with room to spare, and the icons at its right end: a panel that grows and moves as an
# icon docks lets Wine 8.0 now and then keep the panel's old place for the icon, which then
# stays blank and takes no clicks. Its height gives each icon a place just the size of the
# window Wine makes for it (the tray icon size at $E2E_TRAY_DPI, 96 unless set, and 2 pixels
# around): an icon window that the tray resizes after Wine first painted it keeps that first
# paint beside the new one (docs/wine-tray.md).
e2e_start_tray() {
  : "${1:?e2e_start_tray needs a folder for its PID file and log}"
  : "${DISPLAY:?e2e_start_tray needs DISPLAY (run e2e_start_display first)}"
  local dir
  dir=$(cd "$1" && pwd)  # the tests run elsewhere and must find the PID file
  local icon=$(((16 * ${E2E_TRAY_DPI:-96} + 48) / 96))
  local height=$((icon + 4 + 2))  # the icon's border in Wine's window, the panel's in trayer
  trayer --edge bottom --align right --widthtype pixel --width $((height * 10 / 3)) \
    --height "$height" >>"$dir/trayer.log" 2>&1 &
  local trayer=$!
  export E2E_TRAY_PIDFILE=$dir/trayer.pid
  E2E_OWN_TRAY=1
  echo "$trayer" >"$E2E_TRAY_PIDFILE"
  if ! e2e_wait_until 20 e2e_trayer_docked "$trayer"; then
    echo "trayer did not come up in $DISPLAY; see $dir/trayer.log" >&2
    return 1
  fi
}

# A private Xvfb (it picks a free display number and writes it to fd 3 once it accepts
# clients) with trayer docked in it as the XEmbed system tray. Exports DISPLAY. The screen is
# 1024x768 unless $2 gives another size (WxH).
e2e_start_display() {
  : "${1:?e2e_start_display needs a folder for its files}"
  local dir=$1 fdfile=$1/displayfd screen=${2:-1024x768}
  mkdir -p "$dir"
  rm -f "$fdfile"
  Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$fdfile" >"$dir/xvfb.log" 2>&1 &
  E2E_PIDS+=($!)
  if ! e2e_wait_until 20 grep -q . "$fdfile"; then
    echo "Xvfb did not start; see $dir/xvfb.log" >&2
    return 1
  fi
  DISPLAY=:$(head -n1 "$fdfile")
  export DISPLAY
  e2e_start_tray "$dir" || return 1
  echo "X display $DISPLAY with trayer as system tray"
}

# A Wine prefix at $1 (an absolute path), exported as WINEPREFIX: made fresh when $2 is
# "fresh", else reused when it exists.
e2e_prefix() {
  : "${1:?e2e_prefix needs a path for the prefix}"
  : "${WINE:?e2e_prefix needs WINE (run e2e_build_programs first)}"
  : "${WINEARCH:?e2e_prefix needs WINEARCH (run e2e_build_programs first)}"
  export WINEPREFIX=$1
  E2E_OWN_PREFIX=1
  [[ ${2:-} == fresh ]] && rm -rf "$WINEPREFIX"
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    "$WINE" wineboot -i >"$WINEPREFIX.log" 2>&1
    wineserver -w
    # Wine's own fonts, or caption buttons draw as letters.
    cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
    # No window manager runs in the display: Wine draws captions and frames itself.
    "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
      >>"$WINEPREFIX.log" 2>&1
    # A double click in the tests waits between its clicks until the program has handled the
    # first; on a loaded machine that can take longer than the usual 500 ms.
    "$WINE" reg add 'HKCU\Control Panel\Mouse' /v DoubleClickSpeed /t REG_SZ /d 2500 /f \
      >>"$WINEPREFIX.log" 2>&1
    wineserver -w
  fi
  # One server for the whole run, so that each program start does not start Wine anew.
  wineserver -p
}

# The display scale of the prefix: its DPI (96 is 100 %, 144 is 150 %), which every Wine program
# reads when it starts (LogPixels). The prefix's programs, Wine's tray among them, are ended so
# that the next ones start at the new scale. A running tray host is replaced by one whose places
# fit the icons of that scale.
e2e_set_dpi() {
  : "${1:?e2e_set_dpi needs a DPI (96 is 100 %)}"
  : "${WINE:?e2e_set_dpi needs WINE (run e2e_build_programs first)}"
  : "${WINEPREFIX:?e2e_set_dpi needs WINEPREFIX (run e2e_setup first)}"
  "$WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f \
    >>"$WINEPREFIX.log" 2>&1
  wineserver -k
  wineserver -w
  wineserver -p
  export E2E_TRAY_DPI=$1
  if [[ -n $E2E_TRAY_PIDFILE && -f $E2E_TRAY_PIDFILE ]]; then
    "$(dirname "${BASH_SOURCE[0]}")/e2e-restart-tray.sh"
  fi
}

# The environment the end-to-end tests run in, around the programs e2e_build_programs built (it
# exported WINE, WINEARCH, WINDOWS_PRESET and E2E_WINDOWS_BUILD). Exports, on top:
#   LANG, LC_ALL, WINEDEBUG, WINEDLLOVERRIDES  the Japanese locale and a quiet Wine
#   DISPLAY           a private Xvfb (1024x768), its files in $1
#   E2E_TRAY_PIDFILE  the PID file of trayer, docked in it as the system tray
#   WINEPREFIX        the Wine prefix $1/prefix, made fresh when $2 is "fresh", else reused
# and sets an EXIT trap that runs e2e_stop, which ends them again.
e2e_setup() {
  : "${1:?e2e_setup needs a folder for the display and the prefix}"
  : "${WINE:?e2e_setup needs WINE (run e2e_build_programs first)}"
  : "${WINEARCH:?e2e_setup needs WINEARCH (run e2e_build_programs first)}"
  trap e2e_stop EXIT
  e2e_export_locale
  e2e_start_display "$1" || return 1
  e2e_prefix "$(cd "$1" && pwd)/prefix" "${2:-}"
}
