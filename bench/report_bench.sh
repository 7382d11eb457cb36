#!/usr/bin/env bash
# Times `quillet report -o /dev/null` over a generated Clarion-like corpus side by side with
# cat (reading alone) and sed (collecting embed blocks by hand), and prints the ratios and the
# peak memory. A benchmark, not a test: the figures depend on the machine.
#
# Usage: bench/report_bench.sh [MEGABYTES]   (default 100; the corpus is kept under build/)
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

exec python3 - "$top/build/release/quillet" "$corpus" <<'PY'
import glob, os, statistics, subprocess, sys, time

quillet, corpus = sys.argv[1], sys.argv[2]
files = sorted(glob.glob(os.path.join(corpus, "*.CLA")))
total = sum(os.path.getsize(f) for f in files)
commands = {
    "quillet": [quillet, "report", "-o", "/dev/null", "--"] + files,
    "cat": ["cat"] + files,
    "sed": ["sed", "-n", "/EMBED(/,/ENDEMBED/p"] + files,
}

def run(cmd):
    """Wall time of one run in seconds."""
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        subprocess.run(cmd, stdout=null, check=True)
        return time.perf_counter() - start

def peak_memory(cmd):
    """Peak resident memory of one run in MiB, measured by /usr/bin/time (a small C program:
    the peak of a child forked from this interpreter would count the interpreter too)."""
    if not os.path.exists("/usr/bin/time"):
        return float("nan")
    with open(os.devnull, "wb") as null:
        done = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdout=null, stderr=subprocess.PIPE,
                              check=True, text=True)
    return int(done.stderr.strip().splitlines()[-1]) / 1024

run(commands["cat"])  # warm the page cache
runs = 7
results = {}
for _ in range(runs):  # interleaved, so a busy moment hits every command alike
    for name, cmd in commands.items():
        results.setdefault(name, []).append(run(cmd))

print(f"corpus: {len(files)} files, {total / 1e6:.1f} MB, best and median of {runs} runs")
best = {}
for name, times in results.items():
    best[name] = min(times)
    print(f"  {name:8} best {min(times) * 1000:7.1f} ms  median {statistics.median(times) * 1000:7.1f} ms"
          f"  peak memory {peak_memory(commands[name]):6.1f} MiB")
small = peak_memory([quillet, "report", "-o", "/dev/null", "--"] + files[:2])
print(f"quillet / cat: {best['quillet'] / best['cat']:.2f} (target at most 2)")
print(f"sed / quillet: {best['sed'] / best['quillet']:.2f} (target at least 8)")
print(f"quillet peak memory: {peak_memory(commands['quillet']):.1f} MiB for the corpus, "
      f"{small:.1f} MiB for 2 files (target under 10 MiB, not growing)")
PY
