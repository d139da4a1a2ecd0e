#!/usr/bin/env bash
# Replaces the end-to-end tests' tray host (trayer) with a new one in the same display; Wine then
# docks every icon it holds into the new one. For the tests' harness: under Wine, an icon docked
# into a running trayer now and then stays blank and takes no clicks, and one docked again by a
# new tray host does not. The new trayer outlives this script; e2e_stop ends it.
set -euo pipefail
source "$(dirname "$0")/e2e-env.sh"
pidfile=${E2E_TRAY_PIDFILE:?no tray host to replace: E2E_TRAY_PIDFILE is not set}
old=$(cat "$pidfile")
kill "$old" 2>/dev/null || true
e2e_wait_until 10 bash -c "! kill -0 $old 2>/dev/null"
e2e_start_tray "$(dirname "$pidfile")"
