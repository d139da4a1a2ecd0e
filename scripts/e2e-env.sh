# shellcheck shell=bash
# Sourced by test.sh and run.sh: what the real program needs around it — a 32-bit Wine, an X
# display with a system tray, a Wine prefix — started here and stopped again by e2e_stop.

E2E_PIDS=()        # Xvfb, killed by PID
E2E_TRAY_PIDFILE=${E2E_TRAY_PIDFILE:-}  # trayer's PID: scripts/e2e-restart-tray.sh may replace it
E2E_OWN_PREFIX=0   # 1 when the prefix is ours, so its wineserver may be killed
E2E_OWN_TRAY=0     # 1 when this shell started the tray host: one inherited from a caller stays

# Polls a command until it succeeds or the deadline (seconds) passes.
e2e_wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}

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

e2e_trayer_docked() {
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

# A Wine prefix at $1: made fresh when $2 is "fresh", else reused when it exists.
e2e_prefix() {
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
