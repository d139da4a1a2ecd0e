#!/usr/bin/env bash
# Makes the release packages of the last commit from a clean copy of it:
#   build/package/Quintorb-<version>-win32.zip    Quintorb.exe, Readme.txt, License.txt
#   build/package/Quintorb-<version>-setup.exe    the installer (CPack, NSIS)
#   build/package/SHA256SUMS
# The same commit packaged again gives the same Quintorb.exe and zip, byte for byte: every time
# stamp comes from the commit. Usage: scripts/package.sh [output-folder]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${1:-build/package}
mkdir -p "$out"
out=$(cd "$out" && pwd)

scripts/deps.sh

commit=$(git rev-parse HEAD)
if [[ -n $(git status --porcelain --untracked-files=no) ]]; then
  echo "=== The work tree has uncommitted changes; they are NOT in the packages, which are made" >&2
  echo "=== from the last commit ($commit)." >&2
fi
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct HEAD)
export SOURCE_DATE_EPOCH

# A clean tree: exactly what the commit holds, nothing left over from earlier builds.
work=$out/work
rm -rf "$work"
mkdir -p "$work"
git archive --format=tar --prefix=source/ HEAD | tar -x -C "$work"
(
  cd "$work/source"
  cmake --preset mingw >"$work/configure.log"
  cmake --build --preset mingw -j2 --target Quintorb
)
build=$work/source/build/mingw
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
zip_name=Quintorb-$version-win32.zip
setup_name=Quintorb-$version-setup.exe

# The installer, by CPack's NSIS generator.
(cd "$build" && cpack -G NSIS -B "$work/cpack" >"$work/cpack.log") || {
  cat "$work/cpack.log" >&2
  exit 1
}

# The zip: fixed member order, modes and times (the commit's, in UTC), no extra fields.
stage=$work/zip
mkdir -p "$stage"
cp "$build/Quintorb.exe" "$build/package-files/Readme.txt" "$build/package-files/License.txt" \
  "$stage/"
chmod 0644 "$stage"/*
touch -d "@$SOURCE_DATE_EPOCH" "$stage"/*
rm -f "$out/$zip_name" "$out/$setup_name" "$out/SHA256SUMS"
(cd "$stage" && TZ=UTC zip -X -D -q "$out/$zip_name" Quintorb.exe Readme.txt License.txt)
cp "$work/cpack/$setup_name" "$out/$setup_name"
(cd "$out" && sha256sum "$zip_name" "$setup_name" >SHA256SUMS)

echo "Packages of $commit (version $version) in ${out#"$root"/}:"
(cd "$out" && ls -l "$zip_name" "$setup_name" SHA256SUMS)
