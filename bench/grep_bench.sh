#!/usr/bin/env bash
# Times `quillet grep` over the generated Clarion-like corpus side by side with `grep -rn` and
# `rg` (both from the distribution, installed here when missing) on a literal and a regular
# expression: medians and bests of interleaved runs, with the hits each found. A benchmark, not
# a test: the figures depend on the machine and its load, which is printed with them. grep and
# rg search every line; quillet grep only those inside embed blocks, after scanning each file
# for its blocks.
#
# Usage: bench/grep_bench.sh [MEGABYTES]   (default 100; the corpus is kept under build/)
# QUILLET=path times another build; RUNS=n the number of interleaved runs (default 7).
set -euo pipefail
"$(dirname "$0")/../scripts/deps.sh" --bench
# shellcheck source=bench/prepare.sh
source "$(dirname "$0")/prepare.sh" "${1:-100}"

exec python3 - "${QUILLET:-$quillet}" "$corpus" "${RUNS:-7}" <<'PY'
import glob, os, statistics, subprocess, sys, tempfile, time

quillet, corpus, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
files = sorted(glob.glob(os.path.join(corpus, "*.CLA")))
total = sum(os.path.getsize(f) for f in files)
env = dict(os.environ, LC_ALL="C.UTF-8")

# A literal and a regular expression, each with case respected (quillet's -s) and ignored
# (quillet's default).
patterns = {
    "literal, case respected": ("CusPhone", ["-F"], ["-F", "-s"]),
    "literal, case ignored": ("CusPhone", ["-F", "-i"], ["-F"]),
    "regex, case respected": (r"total\w*:name\w* =", ["-P"], ["-s"]),
    "regex, case ignored": (r"total\w*:name\w* =", ["-P", "-i"], []),
}


def commands(pattern, tool_flags, quillet_flags):
    return {
        "grep -rn": ["grep", "-rn", *tool_flags, "-e", pattern, corpus],
        "rg -n": ["rg", "-n", "--no-config", *[f for f in tool_flags if f != "-P"], "-e", pattern,
                  corpus],
        "rg -n -j1": ["rg", "-n", "-j1", "--no-config", *[f for f in tool_flags if f != "-P"],
                      "-e", pattern, corpus],
        "quillet grep": [quillet, "grep", *quillet_flags, "-e", pattern, "--", corpus],
        "quillet grep -j 1": [quillet, "grep", "-j", "1", *quillet_flags, "-e", pattern, "--",
                              corpus],
    }


def run(cmd):
    start = time.perf_counter()
    done = subprocess.run(cmd, stdout=subprocess.PIPE, check=False, env=env)
    elapsed = time.perf_counter() - start
    if done.returncode > 1:
        sys.exit(f"{cmd[0]} failed with status {done.returncode}")
    return elapsed, done.stdout.count(b"\n")


print(f"corpus: {len(files)} files, {total / 1e6:.1f} MB; {os.cpu_count()} processors; "
      f"load {os.getloadavg()[0]:.2f}")
for title, (pattern, tool_flags, quillet_flags) in patterns.items():
    cmds = commands(pattern, tool_flags, quillet_flags)
    for cmd in cmds.values():
        run(cmd)  # warm the page cache
    times, hits = {}, {}
    for _ in range(runs):  # interleaved, so a busy moment hits every command alike
        for name, cmd in cmds.items():
            elapsed, lines = run(cmd)
            times.setdefault(name, []).append(elapsed)
            hits[name] = lines
    print(f"{title} '{pattern}', median and best of {runs} runs:")
    grep_median = statistics.median(times["grep -rn"])
    for name, values in times.items():
        median = statistics.median(values)
        # One thread beside one thread.
        rg_median = statistics.median(times["rg -n -j1" if "-j" in name else "rg -n"])
        print(f"  {name:18} median {median * 1000:7.1f} ms  best {min(values) * 1000:7.1f} ms  "
              f"{median / grep_median:5.2f}x grep  {median / rg_median:5.2f}x rg  "
              f"{hits[name]:7} lines")

# -o on one long line in a block: the time grows with the line, not with its matches squared.
with tempfile.TemporaryDirectory() as scratch:
    lines = {}
    for megabytes in (1, 8):
        path = os.path.join(scratch, f"LINE{megabytes}.CLA")
        with open(path, "wb") as out:
            out.write(b"P PROCEDURE\r\n  EMBED(~~~~E~~~~)\r\n  ")
            out.write(b"CusPhone = Phone; " * (megabytes * 1024 * 1024 // 18))
            out.write(b"\r\n  ENDEMBED\r\n")
        lines[megabytes] = path
    print(f"-o 'phone' on one line, median of {runs} runs:")
    medians = {}
    for megabytes, path in lines.items():
        cmds = {"grep -o": ["grep", "-o", "-i", "phone", path],
                "quillet grep -o": [quillet, "grep", "-o", "phone", path]}
        times = {}
        for _ in range(runs):
            for name, cmd in cmds.items():
                times.setdefault(name, []).append(run(cmd)[0])
        for name, values in times.items():
            medians[(name, megabytes)] = statistics.median(values)
            print(f"  {megabytes} MB {name:16} median {medians[(name, megabytes)] * 1000:8.1f} ms")
    ratio = medians[("quillet grep -o", 8)] / medians[("quillet grep -o", 1)]
    print(f"  quillet grep -o: the 8 MB line takes {ratio:.1f}x the 1 MB one")
PY
