#!/usr/bin/env python3
"""The interactive report run against the batch command over the same files.

Usage: interactive_bench.py QUILLET CORPUS_DIR [RUNS]

The interactive run is timed from the Enter that completes the file name and presses Ok in the
destination dialog until the viewer opens the finished report (the report written and closed,
the progress window gone); the batch command from its start to its end. Runs are interleaved,
so a busy moment hits both alike, and every interactive report is checked to be the batch
report byte for byte.
"""
import filecmp
import glob
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from tmux_harness import TmuxSession, shell_wrapped  # noqa: E402

FILE_RADIO = (17, 22)  # the destination dialog's FILE on a 25-line display


def interactive_run(quillet, corpus, report):
    """Seconds from Ok in the destination dialog until the viewer opens the report."""
    # The shell says how the program ended: "[exit N]".
    with TmuxSession(shell_wrapped([quillet], after='echo "[exit $?]"'), rows=25,
                     cwd=corpus) as tmux:
        tmux.wait_for("Quillet version 1.0", row=1)
        tmux.send_keys("Enter")
        tmux.wait_for("Tag Files for Processing")
        tmux.wait_for("BENCH001.CLA")
        tmux.send_keys("M-a")  # Tag All
        tmux.wait_for(re.compile(r"BENCH001\.CLA +/"))  # in the tagged list
        tmux.send_keys("M-o")
        tmux.wait_for("Destination:")
        tmux.click(*FILE_RADIO)
        tmux.wait_for("(•) FILE")
        tmux.send_text(report)
        start = time.perf_counter()
        tmux.send_keys("Enter")  # completes the name and presses Ok
        # The report is closed when the viewer opens it; its first sign ends the timing.
        tmux.wait_for(re.compile("This is a large file| Reading File: |Viewing: "), timeout=600)
        elapsed = time.perf_counter() - start
        # Through the viewer's notices (a large file; more lines than it loads), then Exit.
        if "This is a large file" in tmux.screen():
            tmux.send_keys("Enter")
        if "Queue is full" in tmux.wait_for(re.compile("Queue is full|Viewing: "),
                                            timeout=600).group(0):
            tmux.send_keys("Enter")
            tmux.wait_for("Viewing: ")
        tmux.send_keys("Escape")
        ended = tmux.wait_until(lambda: re.search(r"\[exit (\d+)\]", tmux.transcript()),
                                timeout=60, what="the program to end")
        if ended.group(1) != "0":
            sys.exit("the interactive run ended with status %s" % ended.group(1))
        return elapsed


def batch_run(quillet, files, report, jobs=None):
    start = time.perf_counter()
    options = ["-j", str(jobs)] if jobs else []
    subprocess.run([quillet, "report", "-o", report] + options + ["--"] + files, check=True)
    return time.perf_counter() - start


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    quillet, corpus = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    # The tag-files dialog hands over the files sorted by name.
    files = sorted(glob.glob(os.path.join(corpus, "*.CLA")))
    total = sum(os.path.getsize(f) for f in files)
    out = tempfile.mkdtemp(prefix="quillet-interactive-bench-")
    try:
        interactive_report = os.path.join(out, "i.txt")
        batch_report = os.path.join(out, "b.txt")
        batch_run(quillet, files, batch_report)  # warm the page cache
        # The interactive run scans one file at a time, so it is set against the batch command's
        # single-thread run; the default (files in parallel) is shown beside it.
        times = {"interactive": [], "batch -j 1": [], "batch": []}
        for _ in range(runs):
            times["batch"].append(batch_run(quillet, files, batch_report))
            times["batch -j 1"].append(batch_run(quillet, files, batch_report, jobs=1))
            times["interactive"].append(interactive_run(quillet, corpus, interactive_report))
            if not filecmp.cmp(interactive_report, batch_report, shallow=False):
                sys.exit("the interactive report differs from the batch report")
        report_size = os.path.getsize(batch_report)
    finally:
        shutil.rmtree(out, ignore_errors=True)

    print(f"corpus: {len(files)} files, {total / 1e6:.1f} MB; report {report_size / 1e6:.1f} MB; "
          f"best and median of {runs} runs")
    for name, values in times.items():
        print(f"  {name:12} best {min(values) * 1000:7.1f} ms  "
              f"median {statistics.median(values) * 1000:7.1f} ms")
    ratio = min(times["interactive"]) / min(times["batch -j 1"])
    print(f"interactive / batch -j 1: {ratio:.2f} (target at most 1.3)")
    print(f"interactive / batch: {min(times['interactive']) / min(times['batch']):.2f}")


if __name__ == "__main__":
    main()
