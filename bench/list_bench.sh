#!/usr/bin/env bash
# Times `quillet list` over a tree of ten copies of the generated corpus (links to its files,
# ten directories; about 1 GB for the default 100 MB) beside the report that prints every block
# line and `quillet grep -c`, which finds the same blocks: medians of interleaved runs, with
# several numbers of jobs, output to a file. A benchmark, not a test: the figures depend on the
# machine and its load, which is printed with them.
#
# Usage: bench/list_bench.sh [MEGABYTES]   (default 100; the corpus and tree are kept under build/)
# QUILLET=path times another build; RUNS=n the number of interleaved runs (default 7).
set -euo pipefail
# shellcheck source=bench/prepare.sh
source "$(dirname "$0")/prepare.sh" "${1:-100}"
tree="$corpus-tree"
if [ ! -f "$tree/.complete" ]; then
  rm -rf "$tree"
  for copy in 0 1 2 3 4 5 6 7 8 9; do
    mkdir -p "$tree/copy$copy"
    for file in "$corpus"/*.CLA; do ln -s "$file" "$tree/copy$copy/$(basename "$file")"; done
  done
  touch "$tree/.complete"
fi

exec python3 - "${QUILLET:-$quillet}" "$tree" "${RUNS:-7}" <<'PY'
import os, statistics, subprocess, sys, tempfile, time

quillet, tree, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
jobs = os.cpu_count() or 1
commands = {
    "list -r": [quillet, "list", "-r", tree],
    "list -r -j 1": [quillet, "list", "-r", "-j", "1", tree],
    f"list -r -j {jobs}": [quillet, "list", "-r", "-j", str(jobs), tree],
    "report -r": [quillet, "report", "-r", tree],
    "report -r -j 1": [quillet, "report", "-r", "-j", "1", tree],
    "grep -c -r": [quillet, "grep", "-c", "-r", "-F", "-s", "CusPhone", tree],
}
out = tempfile.NamedTemporaryFile(delete=False)
out.close()


def run(cmd):
    with open(out.name, "wb") as sink:
        start = time.perf_counter()
        done = subprocess.run(cmd, stdout=sink, check=False)
        elapsed = time.perf_counter() - start
    if done.returncode > 1:
        sys.exit(f"{' '.join(cmd)} failed with status {done.returncode}")
    return elapsed


print(f"tree: {tree}; {jobs} processors; load {os.getloadavg()[0]:.2f}")
for cmd in commands.values():
    run(cmd)  # warm the page cache
times = {}
for _ in range(runs):
    for name, cmd in commands.items():
        times.setdefault(name, []).append(run(cmd))
report = statistics.median(times["report -r"])
for name, values in times.items():
    median = statistics.median(values)
    print(f"  {name:18} median {median * 1000:7.1f} ms  best {min(values) * 1000:7.1f} ms  "
          f"{median / report:5.2f}x report -r")
os.unlink(out.name)
PY
