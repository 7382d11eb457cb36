#!/usr/bin/env bash
# Builds the Debian package from a build directory, checks it with lintian (any error or
# warning fails), unpacks it into a scratch root and runs the program from there.
# Arguments: the build directory and the project's version.
set -euo pipefail
build=$1
version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

cpack -G DEB -B "$scratch/out" --config "$build/CPackConfig.cmake" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/out/*.deb)
dpkg-deb -f "$deb" Package Version Depends Maintainer Section Priority

# Informational tags are shown, but only errors and warnings fail. Run as root, lintian also
# prints advice against that; it is no finding.
lintian_status=0
lintian --fail-on error,warning --display-info "$deb" >"$scratch/lintian.log" 2>&1 || lintian_status=$?
grep -v 'running with root privileges' "$scratch/lintian.log" || true
[ "$lintian_status" -eq 0 ] || fail "lintian found errors or warnings"

depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libgcc-s1 libstdc++6 libncursesw6 libtinfo6; do
  [[ $depends =~ (^|, )"$library"\ \(\>=\ [0-9] ]] || fail "Depends has no versioned $library: $depends"
done

dpkg-deb -x "$deb" "$scratch/root"
root=$scratch/root/usr
printed=$("$root/bin/quillet" --version)
[ "$(head -n 1 <<<"$printed")" = "quillet $version" ] || fail "unexpected version: $printed"
grep -qx 'Copyright (c) 2026 The Quillet authors' <<<"$printed" || fail "no copyright line: $printed"
file "$root/bin/quillet" | grep -q ', stripped' || fail "the program is not stripped"

gzip -t "$root/share/man/man1/quillet.1.gz" || fail "manual page missing or not gzipped"
man -l "$root/share/man/man1/quillet.1.gz" 2>/dev/null | grep -q "quillet $version" ||
  fail "manual page does not show version $version"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$root/share/doc/quillet/copyright" || fail "copyright file is not machine-readable"
changelog_version=$(zcat "$root/share/doc/quillet/changelog.Debian.gz" | head -n 1 |
  sed -n 's/^quillet (\([^)]*\)).*/\1/p')
[ "$changelog_version" = "$(dpkg-deb -f "$deb" Version)" ] ||
  fail "changelog.Debian.gz is at version '$changelog_version', the package at $(dpkg-deb -f "$deb" Version)"
test -s "$root/share/bash-completion/completions/quillet" || fail "bash completion missing"
echo "package ok: $(basename "$deb")"
