#!/usr/bin/env python3
"""Fails when a function of the program (not a test) is longer than a screen: more than 80
lines from its signature's first line to its closing brace, as Universal Ctags' `end:` field
gives them.

Usage: check_function_length.py [SRC_DIR]   (default: the src/ beside this script's folder)
"""
import pathlib
import shutil
import subprocess
import sys

LIMIT = 80


def is_test(path):
    return path.name.endswith(("_test.cpp", "_testing.h")) or "testing" in path.parts[:-1]


def long_functions(src):
    ctags = shutil.which("ctags")
    version = subprocess.run([ctags, "--version"], capture_output=True, text=True).stdout \
        if ctags else ""
    if "Universal Ctags" not in version:
        sys.exit("check_function_length.py: needs Universal Ctags as ctags (its end: field)")
    listing = subprocess.run(
        [ctags, "-R", "--languages=C++", "--kinds-C++=f", "--fields=+ne", "-f", "-", str(src)],
        capture_output=True, text=True, check=True).stdout
    found = []
    for line in listing.splitlines():
        fields = line.split("\t")
        if len(fields) < 4:
            continue
        path = pathlib.Path(fields[1]).relative_to(src)
        extra = dict(f.split(":", 1) for f in fields[3:] if ":" in f)
        if is_test(path) or "line" not in extra or "end" not in extra:
            continue
        length = int(extra["end"]) - int(extra["line"]) + 1
        if length > LIMIT:
            found.append((length, path, int(extra["line"]), fields[0]))
    return sorted(found, key=lambda f: (-f[0], str(f[1])))


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else
                       pathlib.Path(__file__).resolve().parent.parent / "src").resolve()
    found = long_functions(src)
    for length, path, line, name in found:
        print(f"src/{path}:{line}: {name} is {length} lines long (more than {LIMIT})")
    if found:
        print(f"{len(found)} function(s) longer than {LIMIT} lines: split them by what they do")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
