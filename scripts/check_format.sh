#!/usr/bin/env bash
# Fails when a C++ source is not as clang-format (with the project's .clang-format) writes it.
# scripts/format.sh rewrites them.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
clang_format=${CLANG_FORMAT:-clang-format}
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
  mapfile -t files < <(find src fuzz bench tests -name '*.cpp' -o -name '*.h' | sort)
fi
exec "$clang_format" --dry-run --Werror "${files[@]}"
