#!/usr/bin/env python3
"""Copies a benchmark corpus with some of its embed blocks changed, for the diff benchmark.

Usage: change_corpus.py OLD_DIR NEW_DIR

Deterministic: of the blocks, 1% gets one line changed, 0.5% is removed and after 0.5% a new
block is added; in each of the first ten files one procedure that has blocks is renamed.
"""
import os
import sys
import zlib


def pick(file_name, number, salt):
    """A fixed number in 0..999 for a block, from its place alone."""
    return zlib.crc32(f"{salt}:{file_name}:{number}".encode()) % 1000


def change_file(name, lines, rename):
    out = []
    block = 0
    in_block = False
    skipping = False
    renamed = not rename
    counts = {"changed": 0, "removed": 0, "added": 0, "renamed": 0}
    for i, line in enumerate(lines):
        stripped = line.strip()
        if not renamed and (" PROCEDURE" in line or " FUNCTION(" in line) and not line.startswith(" "):
            # The first procedure with a block in its next lines is renamed.
            following = lines[i + 1:i + 80]
            if any(l.strip().startswith("EMBED(") for l in following):
                line = "Renamed" + line
                renamed = True
                counts["renamed"] += 1
        if stripped.startswith("EMBED("):
            block += 1
            in_block = True
            roll = pick(name, block, "state")
            skipping = roll < 5
            if skipping:
                counts["removed"] += 1
                continue
            out.append(line)
            if 5 <= roll < 15:
                out.append("  ChangedLine = %d" % block)
                counts["changed"] += 1
            continue
        if in_block and stripped == "ENDEMBED":
            in_block = False
            if skipping:
                skipping = False
                continue
            out.append(line)
            if 15 <= pick(name, block, "state") < 20:
                out.append("  EMBED(~~~~Added %d~~~~)" % block)
                out.append("  AddedLine = %d" % block)
                out.append("  ENDEMBED")
                counts["added"] += 1
            continue
        if skipping:
            continue
        out.append(line)
    return out, counts, block


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    old, new = sys.argv[1], sys.argv[2]
    os.makedirs(new, exist_ok=True)
    totals = {"blocks": 0, "changed": 0, "removed": 0, "added": 0, "renamed": 0}
    for number, name in enumerate(sorted(n for n in os.listdir(old) if n.upper().endswith(".CLA"))):
        with open(os.path.join(old, name), "rb") as f:
            lines = f.read().decode("ascii").split("\r\n")
        if lines and lines[-1] == "":
            lines.pop()
        out, counts, blocks = change_file(name, lines, number < 10)
        with open(os.path.join(new, name), "wb") as f:
            f.write(("\r\n".join(out) + "\r\n").encode("ascii"))
        totals["blocks"] += blocks
        for key, value in counts.items():
            totals[key] += value
    print(", ".join(f"{v} {k}" for k, v in totals.items()) + f" in {new}")


if __name__ == "__main__":
    main()
