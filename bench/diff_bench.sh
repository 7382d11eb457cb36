#!/usr/bin/env bash
# Times `quillet diff` of the generated corpus against a copy in which a deterministic 1% of the
# blocks is changed, 0.5% removed, 0.5% added and one procedure renamed in each of ten files,
# side by side with `quillet report` over both trees together, and prints the ratio and the
# peak memory of the whole diff and of a diff of one file pair. A benchmark, not a test.
#
# Usage: bench/diff_bench.sh [MEGABYTES]   (default 100; both trees are kept under build/)
set -euo pipefail
# shellcheck source=bench/prepare.sh
source "$(dirname "$0")/prepare.sh" "${1:-100}"
changed="$corpus-changed"
if [ ! -f "$changed/.complete" ]; then
  rm -rf "$changed"
  python3 "$top/bench/change_corpus.py" "$corpus" "$changed"
  touch "$changed/.complete"
fi

exec python3 - "$quillet" "$corpus" "$changed" <<'PY'
import glob, os, statistics, subprocess, sys, time

quillet, old, new = sys.argv[1], sys.argv[2], sys.argv[3]
old_files = sorted(glob.glob(os.path.join(old, "*.CLA")))
new_files = sorted(glob.glob(os.path.join(new, "*.CLA")))
total = sum(os.path.getsize(f) for f in old_files + new_files)
commands = {
    "report": [quillet, "report", "-o", "/dev/null", "--"] + old_files + new_files,
    "diff": [quillet, "diff", "-o", "/dev/null", "--", old, new],
}

def run(cmd):
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        done = subprocess.run(cmd, stdout=null)
        if done.returncode not in (0, 1):
            sys.exit(f"{cmd[1]} failed with status {done.returncode}")
        return time.perf_counter() - start

def peak_memory(cmd):
    """Peak resident memory in MiB, by /usr/bin/time."""
    with open(os.devnull, "wb") as null:
        done = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdout=null,
                              stderr=subprocess.PIPE, text=True)
    return int(done.stderr.strip().splitlines()[-1]) / 1024

run(["cat"] + old_files + new_files)  # warm the page cache
runs = 7
results = {}
for _ in range(runs):  # interleaved, so a busy moment hits both alike
    for name, cmd in commands.items():
        results.setdefault(name, []).append(run(cmd))

print(f"trees: {len(old_files)} + {len(new_files)} files, {total / 1e6:.1f} MB together, "
      f"best and median of {runs} runs")
for name, times in results.items():
    print(f"  {name:7} best {min(times) * 1000:7.1f} ms  median {statistics.median(times) * 1000:7.1f} ms"
          f"  peak memory {peak_memory(commands[name]):6.1f} MiB")
with open(os.devnull, "wb") as null:
    summary = subprocess.run([quillet, "diff", old, new], stdout=subprocess.PIPE, text=True).stdout
print("  diff says: " + summary.strip().splitlines()[-1])
one_pair = peak_memory([quillet, "diff", "-o", "/dev/null", old_files[0], new_files[0]])
print(f"diff / report: {min(results['diff']) / min(results['report']):.2f} (target at most 2.5)")
print(f"diff peak memory: {peak_memory(commands['diff']):.1f} MiB for the trees, "
      f"{one_pair:.1f} MiB for one file pair (target: about the same)")
PY
