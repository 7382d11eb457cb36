#!/usr/bin/env bash
# Builds the optimised program and starts it on the sample application in examples/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
cmake --preset release -S "$top" >/dev/null
cmake --build "$top/build/release" --target quillet
cd "$top/examples"
if [ -t 0 ] && [ -t 1 ]; then
  exec "$top/build/release/quillet" "$@"
fi
# Without a terminal: the batch report of the examples, kept as a file and shown in UTF-8.
"$top/build/release/quillet" report -o "$top/build/release/examples-report.txt" -- *.CLA || true
"$top/build/release/quillet" report --encoding=utf-8 -- *.CLA || true
