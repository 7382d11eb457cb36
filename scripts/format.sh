#!/usr/bin/env bash
# Rewrites every C++ source as clang-format writes it; scripts/check_format.sh checks the same.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
exec "${CLANG_FORMAT:-clang-format}" -i "${files[@]}"
