#!/usr/bin/env bash
# Replaces the tray host (trayer) that scripts/e2e-env.sh started with a new one in the same
# display; Wine then docks every icon it holds into the new one. scripts/screenshots.sh uses it
# when a click on the icon does nothing: an icon Wine left blank and deaf to clicks
# (docs/wine-tray.md) works once it is docked again. The new trayer outlives this script;
# e2e_stop ends it.
set -euo pipefail
source "$(dirname "$0")/e2e-env.sh"
pidfile=${E2E_TRAY_PIDFILE:?no tray host to replace: E2E_TRAY_PIDFILE is not set}
old=$(cat "$pidfile")
kill "$old" 2>/dev/null || true
e2e_wait_until 10 bash -c "! kill -0 $old 2>/dev/null"
e2e_start_tray "$(dirname "$pidfile")"
