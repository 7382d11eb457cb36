#!/usr/bin/env bash
# Builds the optimised program and starts it on the sample application in examples/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
cmake --preset release -S "$top" >/dev/null
cmake --build "$top/build/release" --target quillet
cd "$top/examples"
if [ -t 0 ] && [ -t 1 ] && "$top/build/release/quillet" --help 2>/dev/null | grep -q '^Usage: quillet \[DIR\]'; then
  exec "$top/build/release/quillet" "$@"
fi
"$top/build/release/quillet" report -o "$top/build/release/examples-report.txt" -- *.CLA || true
if [ -t 1 ] && command -v less >/dev/null; then
  exec less -R "$top/build/release/examples-report.txt"
fi
cat "$top/build/release/examples-report.txt"
