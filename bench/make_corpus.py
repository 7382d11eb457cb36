#!/usr/bin/env python3
"""Writes a deterministic synthetic corpus of Clarion-like source files for the benchmark.

Usage: make_corpus.py DIR [MEGABYTES]   (default 100)

The same arguments always give the same bytes: procedures and functions with data, generated
code, comments, OMIT blocks and embed blocks, CR LF line ends, files of about 1 MB.
"""
import os
import random
import sys

WORDS = ["Cus", "Ord", "Lin", "Inv", "Total", "Name", "Number", "Phone", "Price", "Quantity",
         "Record", "Key", "Table", "Screen", "Report", "Field", "Choice", "Count", "Index"]


def word(rng):
    return rng.choice(WORDS) + rng.choice(WORDS)


STATEMENTS = [
    lambda r: f"{word(r)}:{word(r)} = {r.randrange(100000)}",
    lambda r: f"IF {word(r)} = '{word(r)}' THEN {word(r)}({r.randrange(9)}).",
    lambda r: f"! {word(r)} {word(r)} {word(r)}",
    lambda r: f"SET({word(r)}:{word(r)}Key,{word(r)}:{word(r)}Key)",
    lambda r: f"LOOP UNTIL EOF({word(r)})",
    lambda r: f"DISPLAY(?{word(r)})",
    None,  # an empty line
    lambda r: f"{word(r)} += {word(r)} * {r.randrange(1000) / 10}",
]


def statement(rng, indent):
    make = STATEMENTS[rng.randrange(len(STATEMENTS))]
    return " " * indent + make(rng) if make else ""


def procedure(rng, number, lines):
    name = f"{word(rng)}{number}"
    if rng.randrange(3) == 0:
        lines.append(f"{name:<21}FUNCTION({word(rng)},{word(rng)}),STRING")
    else:
        lines.append(f"{name:<21}PROCEDURE")
    for _ in range(rng.randrange(2, 6)):
        lines.append(f"{word(rng):<21}STRING({rng.randrange(1, 80)})")
    lines.append("  CODE")
    for block in range(rng.randrange(0, 5)):
        for _ in range(rng.randrange(3, 30)):
            lines.append(statement(rng, 2 + 2 * rng.randrange(3)))
        if rng.randrange(6) == 0:
            lines.append("  OMIT('**END**')")
            for _ in range(rng.randrange(2, 10)):
                lines.append(statement(rng, 2))
            lines.append("  **END**")
        lines.append(f"  EMBED(~~~~{word(rng)} {number}.{block}~~~~)")
        for _ in range(rng.randrange(2, 17)):
            lines.append(statement(rng, 2 + 2 * rng.randrange(3)))
        lines.append("  ENDEMBED")
    for _ in range(rng.randrange(3, 20)):
        lines.append(statement(rng, 2))
    lines.append("  RETURN")
    lines.append("")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    megabytes = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    os.makedirs(out, exist_ok=True)
    rng = random.Random(20261222)
    target = megabytes * 1024 * 1024
    written = 0
    file_number = 0
    procedure_number = 0
    while written < target:
        file_number += 1
        lines = ["                     MEMBER('BENCH')"]
        size = 0
        while size < 1024 * 1024 and written + size < target:
            start = len(lines)
            procedure_number += 1
            procedure(rng, procedure_number, lines)
            size += sum(len(l) + 2 for l in lines[start:])
        data = ("\r\n".join(lines) + "\r\n").encode("ascii")
        with open(os.path.join(out, f"BENCH{file_number:03d}.CLA"), "wb") as f:
            f.write(data)
        written += len(data)
    print(f"{file_number} files, {written} bytes in {out}")


if __name__ == "__main__":
    main()
