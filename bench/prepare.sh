# Sourced by the benchmark scripts: builds the optimised program and makes the generated corpus
# of SIZE megabytes once (kept under build/). Sets `top`, `corpus` and `quillet`.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
corpus="$top/build/bench-corpus-${1:-100}"
quillet="$top/build/release/quillet"

"$top/scripts/deps.sh"
cmake --preset release -S "$top" >/dev/null
cmake --build "$top/build/release" --target quillet >/dev/null
if [ ! -f "$corpus/.complete" ]; then
  rm -rf "$corpus"
  python3 "$top/bench/make_corpus.py" "$corpus" "${1:-100}"
  touch "$corpus/.complete"
fi
