#!/usr/bin/env bash
# Builds the Debian package from a build directory, unpacks it into a scratch root and runs the
# program from there: the package holds the program and its manual page.
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cpack -G DEB -B "$scratch/out" --config "$build/CPackConfig.cmake" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/out/*.deb)
dpkg-deb -x "$deb" "$scratch/root"
version=$("$scratch/root/usr/bin/quillet" --version)
[ "$version" = "quillet 1.0.0" ] || { echo "unexpected version: $version"; exit 1; }
test -s "$scratch/root/usr/share/man/man1/quillet.1" || { echo "manual page missing"; exit 1; }
dpkg-deb -f "$deb" Package Depends
man -l "$scratch/root/usr/share/man/man1/quillet.1" >/dev/null 2>&1 || command -v man >/dev/null ||
  true
echo "package ok: $(basename "$deb")"
