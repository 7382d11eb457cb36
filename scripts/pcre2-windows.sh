#!/usr/bin/env bash
# Builds PCRE2, the pattern engine of `quillet grep`, for the Windows program: statically, with
# MinGW-w64, from the distribution's own source package, so that both builds match with the
# same library. Leaves it in build/pcre2-windows/install (the Windows preset looks there).
# Quick when it is built already.
#
# `apt-get source` needs a deb-src entry: one mirroring the existing deb sources is added when
# there is none. The newest version's source may be missing from the mirror, so the versions
# listed are tried newest first, and the one taken is said.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
work="$top/build/pcre2-windows"
install="$work/install"
if [ -f "$install/lib/libpcre2-8.a" ] && [ -f "$install/include/pcre2.h" ] &&
   [ -f "$install/LICENCE" ]; then
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  echo "Adding deb-src entries beside the deb ones (for apt-get source pcre2)" >&2
  for list in /etc/apt/sources.list.d/*.sources; do
    [ -f "$list" ] || continue
    sed 's/^Types:.*$/Types: deb-src/' "$list" |
      "${sudo[@]}" tee "/etc/apt/sources.list.d/$(basename "$list" .sources)-src.sources" >/dev/null
  done
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list |
      "${sudo[@]}" tee /etc/apt/sources.list.d/quillet-deb-src.list >/dev/null
  fi
  "${sudo[@]}" apt-get update -q >&2
fi

mkdir -p "$work/source"
cd "$work/source"
versions=$(apt-cache showsrc pcre2 | awk '/^Version:/ {print $2}' | sort -ruV)
if [ -z "$versions" ]; then
  echo "pcre2-windows.sh: apt-cache knows no source package pcre2" >&2
  exit 1
fi
taken=""
for version in $versions; do
  rm -rf "$work/source"/*
  if apt-get source -q --download-only "pcre2=$version" >&2 &&
     dpkg-source -x --no-check pcre2_*.dsc tree >/dev/null 2>&1; then
    taken=$version
    break
  fi
  echo "pcre2-windows.sh: the source of pcre2 $version cannot be fetched; trying the next" >&2
done
if [ -z "$taken" ]; then
  echo "pcre2-windows.sh: no listed version of pcre2's source could be fetched" >&2
  exit 1
fi
echo "PCRE2 for Windows: building pcre2 $taken from the distribution's source package" >&2

cmake -S "$work/source/tree" -B "$work/build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$install" -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON \
  -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_PCRE2_16=OFF -DPCRE2_BUILD_PCRE2_32=OFF \
  -DPCRE2_SUPPORT_JIT=ON -DPCRE2_SUPPORT_UNICODE=ON -DPCRE2_BUILD_PCRE2GREP=OFF \
  -DPCRE2_BUILD_TESTS=OFF >/dev/null
cmake --build "$work/build" >/dev/null
cmake --install "$work/build" >/dev/null
# The library's name differs between its versions' builds; the preset takes one name.
if [ ! -f "$install/lib/libpcre2-8.a" ]; then
  for name in libpcre2-8-static.a libpcre2-8s.a; do
    if [ -f "$install/lib/$name" ]; then
      cp "$install/lib/$name" "$install/lib/libpcre2-8.a"
    fi
  done
fi
# The Windows ZIP carries the library inside quillet.exe, and so its licence beside it.
cp "$work/source/tree/LICENCE" "$install/LICENCE"
echo "$taken" >"$work/version"
