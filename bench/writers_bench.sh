#!/usr/bin/env bash
# Times the report writers of `quillet report` over a generated Clarion-like corpus: the plain
# code page 437 text, the same text in UTF-8 and the HTML page, and prints each one's ratio to
# the plain report (target at most 1.5). A benchmark, not a test: figures depend on the machine.
#
# Usage: bench/writers_bench.sh [MEGABYTES]   (default 100; the corpus is kept under build/)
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
import glob, os, statistics, subprocess, sys, tempfile, time

quillet, corpus = sys.argv[1], sys.argv[2]
files = sorted(glob.glob(os.path.join(corpus, "*.CLA")))
total = sum(os.path.getsize(f) for f in files)
out_dir = tempfile.mkdtemp(prefix="quillet-writers-")
writers = {
    "text": [],
    "utf-8": ["--encoding=utf-8"],
    "html": ["--format=html"],
}

def command(name):
    # A real file rather than /dev/null: the HTML page is written at the end, in one go.
    return [quillet, "report", "-o", os.path.join(out_dir, name)] + writers[name] + ["--"] + files

def run(cmd):
    start = time.perf_counter()
    subprocess.run(cmd, check=True)
    return time.perf_counter() - start

def peak_memory(cmd):
    """Peak resident memory in MiB, by /usr/bin/time when it is there."""
    if not os.path.exists("/usr/bin/time"):
        return float("nan")
    done = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stderr=subprocess.PIPE,
                          check=True, text=True)
    return int(done.stderr.strip().splitlines()[-1]) / 1024

subprocess.run(["cat"] + files, stdout=subprocess.DEVNULL, check=True)  # warm the page cache
runs = 7
results = {}
for _ in range(runs):  # interleaved, so a busy moment hits every writer alike
    for name in writers:
        results.setdefault(name, []).append(run(command(name)))

print(f"corpus: {len(files)} files, {total / 1e6:.1f} MB, best and median of {runs} runs")
for name, times in results.items():
    size = os.path.getsize(os.path.join(out_dir, name))
    print(f"  {name:6} best {min(times) * 1000:7.1f} ms  median {statistics.median(times) * 1000:7.1f} ms"
          f"  output {size / 1e6:6.1f} MB  peak memory {peak_memory(command(name)):6.1f} MiB")
plain = min(results["text"])
for name in ("utf-8", "html"):
    print(f"{name} / text: {min(results[name]) / plain:.2f} (target at most 1.5)")
for name in writers:
    os.remove(os.path.join(out_dir, name))
os.rmdir(out_dir)
PY
