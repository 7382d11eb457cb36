#!/usr/bin/env python3
"""Fails when a file under src/ includes a header of a layer it must not see, or a folder's
CMakeLists.txt links a layer's library that it must not see.

The layers, each a folder of src/ and its library quillet_FOLDER: platform <- viewer <- select,
embeds <- shell. A folder may include its own headers and those of the layers below it, never
one above or beside it (select and embeds do not see each other). Only platform/ includes the
terminal library.

Usage: check_layers.py [SRC_DIR]   (default: the src/ beside this script's folder)
"""
import pathlib
import re
import sys

# What each layer may include besides itself.
BELOW = {
    "platform": set(),
    "viewer": {"platform"},
    "select": {"viewer", "platform"},
    "embeds": {"viewer", "platform"},
    "shell": {"embeds", "select", "viewer", "platform"},
}
PLATFORM_ONLY = re.compile(r"^(n?curses[a-z]*|term|ncursesw/.*)\.h$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
LINK = re.compile(r"(?:target_link_libraries|quillet_add_tests)\s*\(([^)]*)\)", re.S)
LIBRARY = re.compile(r"\bquillet_(platform|viewer|select|embeds|shell)\b")


def link_problems(src):
    found = []
    for layer, below in BELOW.items():
        lists = src / layer / "CMakeLists.txt"
        if not lists.is_file():
            continue
        for match in LINK.finditer(lists.read_text(encoding="utf-8")):
            for target in LIBRARY.findall(match.group(1)):
                if target != layer and target not in below:
                    found.append(f"{lists}: {layer}/ links quillet_{target}, "
                                 f"but {target}/ is not below {layer}/")
    return found


def problems(src):
    found = link_problems(src)
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp", ".in") or not path.is_file():
            continue
        layer = path.relative_to(src).parts[0]
        if layer not in BELOW:
            found.append(f"{path}: folder '{layer}' is not one of the layers")
            continue
        allowed = BELOW[layer] | {layer}
        lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
        for number, line in enumerate(lines, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, name = match.groups()
            where = f"{path}:{number}"
            if kind == '"' and "/" in name:
                target = name.split("/")[0]
                if target in BELOW and target not in allowed:
                    found.append(f"{where}: {layer}/ includes {name}, "
                                 f"but {target}/ is not below {layer}/")
            elif kind == "<" and PLATFORM_ONLY.match(name) and layer != "platform":
                found.append(f"{where}: only platform/ includes <{name}>")
    return found


def main():
    src = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else (
        pathlib.Path(__file__).resolve().parent.parent / "src")
    found = problems(src)
    for line in found:
        print(line, file=sys.stderr)
    if found:
        print(f"{len(found)} include(s) or link(s) against the layer order "
              "platform <- viewer <- select, embeds <- shell", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
