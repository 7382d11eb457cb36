#!/usr/bin/env python3
"""Key-to-screen time of the terminal back end: from tmux send-keys to a capture that shows
the program's answer, through terminal_demo in tmux.

    python3 bench/key_latency.py build/release/terminal_demo [ROUNDS]
"""

import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from tmux_harness import TmuxSession  # noqa: E402


def main():
    demo = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 50
    times = []
    with TmuxSession([demo]) as tmux:
        tmux.wait_for("ready")
        for count in range(1, rounds + 1):
            key = "a" if count % 2 else "b"
            started = time.monotonic()
            tmux.send_keys(key)
            tmux.wait_for("#%d key 0x%03X" % (count, ord(key)), row=20)
            times.append((time.monotonic() - started) * 1000)
    times.sort()
    print("key to screen over %d keys: median %.1f ms, 90th percentile %.1f ms, max %.1f ms"
          % (rounds, statistics.median(times), times[int(len(times) * 0.9) - 1], times[-1]))


if __name__ == "__main__":
    main()
