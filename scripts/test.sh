#!/usr/bin/env bash
# Builds the sanitizer test build and runs every test (unit, fixture, headless-window and tmux
# end-to-end), the end-to-end tests on the optimised build, then the Windows build and its
# tests under Wine.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh" --test
cmake --preset debug -S "$top" >/dev/null
cmake --build "$top/build/debug"
# The optimised build warns about other things than the debug one; it must stay clean too.
cmake --preset release -S "$top" >/dev/null
cmake --build "$top/build/release"
# The Windows program, cross-compiled, and its tests under Wine; first the pattern engine for it,
# built from the distribution's source package.
"$top/scripts/pcre2-windows.sh"
cmake --preset windows -S "$top" >/dev/null
cmake --build "$top/build/windows"
cd "$top"
ctest --preset debug "$@"
# The end-to-end tests again on the optimised program, the one users run: a test that holds
# only at the sanitizer build's speed fails here; and the commands under a limit on memory,
# which a sanitized program cannot run under.
ctest --preset release -L 'e2e|memory' "$@"
ctest --preset windows "$@"
