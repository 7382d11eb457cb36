#!/usr/bin/env bash
# Rewrites the golden screen dumps (testdata/*.screen) from the windows as they now draw, for a
# change of a window that is meant; review the result with `git diff` before committing it.
#
# Usage: scripts/update-golden.sh [CTEST ARGS]   (e.g. -R MainWindowTest)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cmake --preset debug -S "$top" >/dev/null
cmake --build "$top/build/debug"
cd "$top"
QUILLET_UPDATE_GOLDEN=1 ctest --preset debug --label-exclude 'e2e|browser|hostile|fuzz' "$@" >/dev/null
git -C "$top" status --short -- '*.screen'
