#!/bin/sh
# How ctest runs a Windows build's test program: `run-under-wine.sh <wine> <program> [args...]`,
# its output and exit status passed on. The output goes through a file, not straight to ctest's
# pipe: Wine's own processes that a run starts in the prefix (services, the desktop) outlive the
# program and would hold that pipe open, and ctest waits for it to close.
log=$(mktemp) || exit 1
"$@" >"$log" 2>&1
status=$?
cat "$log"
rm -f "$log"
exit "$status"
