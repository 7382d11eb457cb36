#!/usr/bin/env bash
# Runs one fuzz target for SECONDS, then minimises what it found, with the kept corpus, back
# into fuzz/corpus/TARGET. The log is build/fuzz/logs/TARGET.log, a crashing input
# build/fuzz/logs/TARGET-crash-*; once fixed, such an input belongs in fuzz/regressions/TARGET.
#   fuzz/run.sh TARGET SECONDS        TARGET: text_functions, text_file, embed_report, view_file,
#                                     scanner_differential, grep_differential, monkey
# JOBS (default 1) runs that many fuzzing processes in fork mode; there IGNORE_CRASHES=1 goes on
# past a crash, collecting every crashing input, instead of stopping at the first.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: fuzz/run.sh TARGET SECONDS" >&2
  exit 2
fi
target=$1
seconds=$2
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh" --fuzz
cmake --preset fuzz -S "$top" >/dev/null
cmake --build "$top/build/fuzz" --target "fuzz_$target"

binary="$top/build/fuzz/fuzz_$target"
kept="$top/fuzz/corpus/$target"
regressions="$top/fuzz/regressions/$target"  # inputs that once found a fault, kept by hand
work="$top/build/fuzz/corpus/$target"
logs="$top/build/fuzz/logs"
mkdir -p "$work" "$logs" "$kept"
# The monkey's inputs are event sequences: a few long random ones get it past the first window.
if [ "$target" = monkey ] && [ -z "$(ls -A "$work")" ]; then
  for i in $(seq 1 32); do head -c 2048 /dev/urandom >"$work/random-$i"; done
fi
flags=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$logs/$target-")
[ -f "$top/fuzz/$target.dict" ] && flags+=(-dict="$top/fuzz/$target.dict")
case $target in
  embed_report | scanner_differential) flags+=(-max_len=16384 -rss_limit_mb=4096) ;;
  text_file) flags+=(-max_len=4096) ;;
  text_functions) flags+=(-max_len=512) ;;
  # The monkey runs the program with the rights of user nobody when started as root; a crash
  # input is then written by that user.
  monkey) flags+=(-max_len=4096 -timeout=30); chmod 1777 "$logs" ;;
esac
if [ "${JOBS:-1}" -gt 1 ]; then
  flags+=(-fork="$JOBS" -ignore_crashes="${IGNORE_CRASHES:-0}")
fi
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
seeds=("$kept")
[ -d "$regressions" ] && seeds+=("$regressions")
"$binary" "${flags[@]}" "$work" "${seeds[@]}" 2>&1 | tee "$logs/$target.log" || status=$?

# Minimise: the fewest inputs that reach every edge the two corpora reach. Without counters
# (hit-count buckets) as features the kept corpus stays at tens of files.
merged=$(mktemp -d)
"$binary" -merge=1 -use_counters=0 -artifact_prefix="$logs/$target-" "$merged" "$kept" "$work" 2>&1 |
  tail -n 1 | tee -a "$logs/$target.log"
rm -f "$kept"/*
cp "$merged"/* "$kept"/
rm -rf "$merged"
echo "fuzz/run.sh: $target kept $(ls "$kept" | wc -l) inputs; log $logs/$target.log" >&2
exit "$status"
