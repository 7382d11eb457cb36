#!/usr/bin/env bash
# Times `quillet report -o /dev/null` over a generated Clarion-like corpus side by side with
# cat (reading alone) and sed (collecting embed blocks by hand): one thread (-j 1) and the
# default number of jobs, on every core and pinned to two cores (taskset -c 0,1), with the
# ratios and the peak memory. A benchmark, not a test: the figures depend on the machine and on
# its load, which is printed with them.
#
# Usage: bench/report_bench.sh [MEGABYTES]   (default 100; the corpus is kept under build/)
# QUILLET=path times another build of the program (one without -j is timed as one thread);
# BEFORE=path times an earlier build beside it in the same runs, as "before" rows;
# RUNS=n sets the number of interleaved runs (default 7); CALLGRIND=1 also counts the
# instructions of a one-thread run over a tenth of the corpus (needs valgrind).
set -euo pipefail
# shellcheck source=bench/prepare.sh
source "$(dirname "$0")/prepare.sh" "${1:-100}"

exec python3 - "${QUILLET:-$quillet}" "$corpus" "${RUNS:-7}" "${CALLGRIND:-0}" "${BEFORE:-}" <<'PY'
import glob, os, re, shutil, statistics, subprocess, sys, time

quillet, corpus, runs, callgrind = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4] == "1"
before = sys.argv[5]
files = sorted(glob.glob(os.path.join(corpus, "*.CLA")))
total = sum(os.path.getsize(f) for f in files)


def takes_jobs(program):
    return subprocess.run([program, "report", "--help"], capture_output=True,
                          text=True).stdout.find("--jobs") >= 0


has_jobs = takes_jobs(quillet)
report = [quillet, "report", "-o", "/dev/null"]
commands = {
    "cat": ["cat"] + files,
    "sed": ["sed", "-n", "/EMBED(/,/ENDEMBED/p"] + files,
    "quillet -j 1": report + (["-j", "1"] if has_jobs else []) + ["--"] + files,
}
if has_jobs:
    commands["quillet"] = report + ["--"] + files
if before:
    old = [before, "report", "-o", "/dev/null"]
    if takes_jobs(before):
        commands["before -j 1"] = old + ["-j", "1", "--"] + files
        commands["before"] = old + ["--"] + files
    else:
        commands["before -j 1"] = old + ["--"] + files
sed_env = dict(os.environ, LC_ALL="C")
pin = ["taskset", "-c", "0,1"] if shutil.which("taskset") else None


def run(cmd):
    """Wall time of one run in seconds."""
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        subprocess.run(cmd, stdout=null, check=True, env=sed_env)
        return time.perf_counter() - start


def peak_memory(cmd):
    """Peak resident memory of one run in MiB, measured by /usr/bin/time (a small C program:
    the peak of a child forked from this interpreter would count the interpreter too)."""
    if not os.path.exists("/usr/bin/time"):
        return float("nan")
    with open(os.devnull, "wb") as null:
        done = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdout=null,
                              stderr=subprocess.PIPE, check=True, text=True, env=sed_env)
    return int(done.stderr.strip().splitlines()[-1]) / 1024


def table(title, prefix):
    run(commands["cat"])  # warm the page cache
    results = {}
    for _ in range(runs):  # interleaved, so a busy moment hits every command alike
        for name, cmd in commands.items():
            results.setdefault(name, []).append(run(prefix + cmd))
    print(f"{title}, best and median of {runs} runs:")
    best = {name: min(times) for name, times in results.items()}
    for name, times in results.items():
        print(f"  {name:13} best {best[name] * 1000:7.1f} ms  median "
              f"{statistics.median(times) * 1000:7.1f} ms  {best[name] / best['cat']:5.2f}x cat"
              f"  peak memory {peak_memory(prefix + commands[name]):6.1f} MiB")
    for name in [n for n in commands if n.startswith(("quillet", "before"))]:
        print(f"  sed / {name}: {best['sed'] / best[name]:.1f}")


print(f"corpus: {len(files)} files, {total / 1e6:.1f} MB; load average "
      f"{' '.join(f'{x:.1f}' for x in os.getloadavg())} on {os.cpu_count()} CPUs")
lines = subprocess.run(["cat"] + files, capture_output=True).stdout.count(b"\n")
out = subprocess.run([x for x in commands["quillet -j 1"] if x != "/dev/null" and x != "-o"],
                     capture_output=True).stdout
out_lines = out.count(b"\n")
print(f"report: {len(out) / 1e6:.1f} MB, {out_lines} lines for {lines} source lines "
      f"({out_lines / lines:.2f})")
table("every core", [])
if pin:
    table("pinned to two cores (taskset -c 0,1)", pin)
print("targets: -j 1 at most 1.7x cat; default at most 0.6x cat and sed / quillet at least 8;"
      " pinned default at most 1.1x cat; peak memory under 32 MiB")
if callgrind and shutil.which("valgrind"):
    tenth = files[: max(1, len(files) // 10)]
    done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"]
                          + report + (["-j", "1"] if has_jobs else []) + ["--"] + tenth,
                          capture_output=True, text=True)
    found = re.search(r"Collected : (\d+)", done.stderr)
    if found:
        print(f"callgrind, one thread over {len(tenth)} files: {int(found.group(1)):,} instructions")
PY
