#!/usr/bin/env bash
# Times the interactive report run over the generated corpus, driven in tmux as a person would
# (Main, Tag All, FILE with a typed name, Ok), side by side with `quillet report` over the same
# files, and prints the ratio. A benchmark, not a test: the figures depend on the machine.
#
# Usage: bench/interactive_bench.sh [MEGABYTES]   (default 100; the corpus is kept under build/)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
size=${1:-100}
corpus="$top/build/bench-corpus-$size"

"$top/scripts/deps.sh"
cmake --preset release -S "$top" >/dev/null
cmake --build "$top/build/release" --target quillet >/dev/null
if [ ! -f "$corpus/.complete" ]; then
  rm -rf "$corpus"
  python3 "$top/bench/make_corpus.py" "$corpus" "$size"
  touch "$corpus/.complete"
fi

exec python3 "$top/bench/interactive_bench.py" "$top/build/release/quillet" "$corpus"
