#!/usr/bin/env bash
# Times `quillet extract` of the generated corpus into a new directory, with the default jobs
# and with -j 1, side by side with `cp -r` of the tree it writes (the file system's own cost of
# making as many files) and `quillet list` (the scan alone), with the peak memory of each. A
# benchmark, not a test.
#
# Usage: bench/extract_bench.sh [MEGABYTES]   (default 100; the corpus is kept under build/)
set -euo pipefail
# shellcheck source=bench/prepare.sh
source "$(dirname "$0")/prepare.sh" "${1:-100}"

exec python3 - "$quillet" "$corpus" <<'PY'
import os, shutil, statistics, subprocess, sys, tempfile, time

quillet, corpus = sys.argv[1], sys.argv[2]
scratch = tempfile.mkdtemp(prefix="quillet-extract-bench-", dir=os.path.dirname(corpus))
out = os.path.join(scratch, "out")
copy = os.path.join(scratch, "copy")
commands = {
    "extract": [quillet, "extract", "-o", out, corpus],
    "extract -j 1": [quillet, "extract", "-j", "1", "-o", out, corpus],
    "cp -r of its tree": ["cp", "-r", out + ".kept", copy],
    "list": [quillet, "list", "-o", "/dev/null", corpus],
}

def clear():
    for path in (out, copy):
        shutil.rmtree(path, ignore_errors=True)

def run(cmd):
    clear()
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        done = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdout=null,
                              stderr=subprocess.PIPE, text=True)
        elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"{cmd} failed: {done.stderr}")
    return elapsed, int(done.stderr.strip().splitlines()[-1]) / 1024

subprocess.run([quillet, "extract", "-o", out + ".kept", corpus], check=True)
files = sum(len(names) for _, _, names in os.walk(out + ".kept"))
runs = 5
results = {}
for _ in range(runs):  # interleaved, so a busy moment hits all alike
    for name, cmd in commands.items():
        results.setdefault(name, []).append(run(cmd))
clear()
shutil.rmtree(scratch)

print(f"{files} files written, best and median of {runs} runs, load {os.getloadavg()[0]:.1f}")
for name, measured in results.items():
    times = [t for t, _ in measured]
    print(f"  {name:18} best {min(times) * 1000:7.0f} ms  median "
          f"{statistics.median(times) * 1000:7.0f} ms  peak memory {max(m for _, m in measured):6.1f} MiB")
PY
