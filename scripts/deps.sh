#!/usr/bin/env bash
# Installs the Debian packages that building and running the program need, when any is
# missing; --test, --bench, --windows and --fuzz add what those runs need.
# Quick when everything is already there: it only asks dpkg.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libncurses-dev libpcre2-dev)
# The tests and benchmarks (grep and ripgrep beside quillet grep), vim for the quickfix test,
# Universal Ctags for the check of function lengths, the format check, the tmux and browser
# tests, groff for the manual page's test, and the package test (cpack's dependency list
# needs dpkg-shlibdeps and file; lintian judges the package). The Windows build: MinGW-w64,
# GoogleTest's sources built for it, and Wine to run its tests.
if [ "${1:-}" = "--test" ]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev tmux python3 chromium clang-format
    dpkg-dev file lintian man-db groff-base grep ripgrep vim universal-ctags
    g++-mingw-w64-x86-64-posix googletest wine64 wine)
fi
# The grep benchmark (bench/grep_bench.sh) times grep and ripgrep beside quillet grep.
if [ "${1:-}" = "--bench" ]; then
  packages+=(grep ripgrep)
fi
# The Windows build alone: the MinGW-w64 compiler, GoogleTest's sources built for it, Wine
# to run its tests, and groff for the manual page in the ZIP.
if [ "${1:-}" = "--windows" ]; then
  packages+=(g++-mingw-w64-x86-64-posix googletest wine64 wine groff)
fi
# The libFuzzer targets (fuzz/run.sh) need clang and its sanitizer runtimes.
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}" >&2
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q >&2
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
