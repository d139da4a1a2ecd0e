#!/usr/bin/env bash
# Packages the last commit twice, in two folders, under different time zones and umasks, and
# fails unless Quintorb.exe, the zip and the installer come out byte for byte the same.
set -euo pipefail
dir=${1:?usage: reproducible_test.sh <scratch-folder>}
rm -rf "$dir"
(umask 022 && TZ=UTC scripts/package.sh "$dir/first" >"$dir.first.log" 2>&1) ||
  { cat "$dir.first.log" >&2; exit 1; }
(umask 077 && TZ=Pacific/Kiritimati scripts/package.sh "$dir/second-run" >"$dir.second.log" 2>&1) ||
  { cat "$dir.second.log" >&2; exit 1; }
status=0
for f in Quintorb.exe:work/source/build/mingw/Quintorb.exe \
         zip:"$(cd "$dir/first" && ls Quintorb-*-win32.zip)" \
         installer:"$(cd "$dir/first" && ls Quintorb-*-setup.exe)"; do
  name=${f%%:*} path=${f#*:}
  a=$dir/first/$path b=$dir/second-run/$path
  if cmp -s "$a" "$b"; then
    echo "same bytes: $name ($(stat -c %s "$a") bytes, $(sha256sum <"$a" | cut -c1-16)...)"
  else
    echo "DIFFERENT: $name"
    cmp "$a" "$b" | head -3 || true
    status=1
  fi
done
if ((status == 0)); then rm -rf "$dir" "$dir.first.log" "$dir.second.log"; fi
exit $status
