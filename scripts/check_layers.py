#!/usr/bin/env python3
"""Fails when a file under src/ includes a header of a layer it must not see, or a
CMakeLists.txt links a library of a layer it must not see.

The layers are the sub-folders of src/ (platform/base, embeds/scan, shell/batch, ...; viewer/
and select/ are one layer each, and shell/main.cpp is the top). Each may include its own
headers and those of the layers it stands on (MAY_USE, followed through), never one above or
beside it. Tests and test helpers (*_test.cpp, *_testing.h, anything in a testing/ folder) may
also include any test helper. The batch core never includes window code, whatever MAY_USE
says, and only platform/display includes the terminal library.

Usage: check_layers.py [SRC_DIR]   (default: the src/ beside this script's folder)
"""
import pathlib
import re
import sys

# What each layer stands on directly; the rest follows through.
MAY_USE = {
    "platform/base": set(),
    "platform/os": {"platform/base"},
    "platform/files": {"platform/os"},
    "platform/output": {"platform/files"},
    "platform/display": {"platform/os"},
    "platform/screen": {"platform/display", "platform/files"},
    "platform/testing": {"platform/screen", "platform/output"},
    "viewer": {"platform/screen", "platform/output"},
    "select": {"viewer"},
    "embeds/clarion": {"platform/files"},
    "embeds/text": {"platform/output"},
    "embeds/writers": {"embeds/clarion", "embeds/text"},
    "embeds/scan": {"embeds/writers"},
    "embeds/run": {"embeds/scan"},
    "embeds/diff": {"embeds/run"},
    "embeds/extract": {"embeds/run"},
    "embeds/search": {"embeds/run"},
    "embeds/destination": {"viewer", "embeds/clarion"},
    "embeds/interactive": {"embeds/destination", "embeds/run"},
    "shell/cli": {"platform/os"},
    "shell/batch": {"shell/cli", "embeds/diff", "embeds/extract", "embeds/search"},
    "shell/interactive": {"shell/cli", "embeds/interactive", "select"},
    "shell": {"shell/batch", "shell/interactive"},
}
# What the batch commands are built from: none of it may reach a display, a window or a dialog.
BATCH_CORE = {
    "platform/base", "platform/os", "platform/files", "platform/output",
    "embeds/clarion", "embeds/text", "embeds/writers", "embeds/scan", "embeds/run",
    "embeds/diff", "embeds/extract", "embeds/search", "shell/cli", "shell/batch",
}
WINDOW_CODE = {
    "platform/display", "platform/screen", "viewer", "select", "embeds/destination",
    "embeds/interactive", "shell/interactive",
}
# The libraries of the layers; an aggregate stands for every layer it gathers.
LIBRARIES = {
    "quillet_platform_base": {"platform/base"},
    "quillet_platform_os": {"platform/os"},
    "quillet_platform_files": {"platform/files"},
    "quillet_platform_output": {"platform/output"},
    "quillet_platform_display": {"platform/display"},
    "quillet_platform_screen": {"platform/screen"},
    "quillet_platform": {"platform/screen", "platform/output"},
    "quillet_viewer": {"viewer"},
    "quillet_select": {"select"},
    "quillet_embeds_clarion": {"embeds/clarion"},
    "quillet_embeds_text": {"embeds/text"},
    "quillet_embeds_writers": {"embeds/writers"},
    "quillet_embeds_scan": {"embeds/scan"},
    "quillet_plain_scanner": {"embeds/scan"},
    "quillet_embeds_run": {"embeds/run"},
    "quillet_embeds_diff": {"embeds/diff"},
    "quillet_embeds_extract": {"embeds/extract"},
    "quillet_embeds_search": {"embeds/search"},
    "quillet_embeds_destination": {"embeds/destination"},
    "quillet_embeds_interactive": {"embeds/interactive"},
    "quillet_embeds": {"embeds/diff", "embeds/extract", "embeds/search", "embeds/interactive"},
    "quillet_shell_cli": {"shell/cli"},
    "quillet_shell_batch": {"shell/batch"},
    "quillet_shell_interactive": {"shell/interactive"},
    "quillet_shell": {"shell/batch", "shell/interactive"},
    "quillet": {"shell"},
    "completion_tables": {"shell"},
    "terminal_demo": {"platform/display"},
    "view_file_demo": {"viewer"},
}
# Gatherings of a subsystem's libraries for the layers above; they link no layer of their own.
AGGREGATES = {"quillet_platform", "quillet_embeds", "quillet_shell"}
SUBSYSTEMS_WITH_ROOMS = {"platform", "embeds", "shell"}
TERMINAL_LIBRARY = re.compile(r"^(n?curses[a-z]*|term|ncursesw/.*)\.h$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
LINK = re.compile(r"target_link_libraries\s*\(\s*(\w+)([^)]*)\)", re.S)
NAME = re.compile(r"\b[a-z_]+\b")


def reachable():
    """Each layer with every layer it may use, followed through."""
    result = {}
    for layer in MAY_USE:
        seen, todo = set(), list(MAY_USE[layer])
        while todo:
            below = todo.pop()
            if below not in seen:
                seen.add(below)
                todo.extend(MAY_USE[below])
        result[layer] = seen
    return result


def layer_of(relative):
    """The layer of a path relative to src/ ("embeds/scan/scanner.h"), or None."""
    parts = pathlib.PurePosixPath(relative).parts
    if len(parts) >= 3 and "/".join(parts[:2]) in MAY_USE:
        return "/".join(parts[:2])
    if len(parts) >= 2 and parts[0] in MAY_USE and parts[0] not in SUBSYSTEMS_WITH_ROOMS:
        return parts[0]
    if len(parts) == 2 and parts[0] == "shell":
        return "shell"
    return None


def is_test_helper(relative):
    parts = pathlib.PurePosixPath(relative).parts
    return "testing" in parts[:-1] or parts[-1].endswith(("_testing.h", "_test.cpp"))


def include_problems(src, uses):
    found = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp", ".in") or not path.is_file():
            continue
        relative = path.relative_to(src).as_posix()
        layer = layer_of(relative)
        if layer is None:
            found.append(f"{path}: not inside a layer's folder")
            continue
        allowed = uses[layer] | {layer}
        lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
        for number, line in enumerate(lines, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, name = match.groups()
            where = f"{path}:{number}"
            if kind == "<":
                if TERMINAL_LIBRARY.match(name) and layer != "platform/display":
                    found.append(f"{where}: only platform/display/ includes <{name}>")
                continue
            target = layer_of(name)
            if target is None:
                continue
            if layer in BATCH_CORE and target in WINDOW_CODE:
                found.append(f"{where}: the batch core ({layer}/) includes {name}, "
                             f"window code ({target}/)")
            elif target not in allowed and not (is_test_helper(relative)
                                                 and is_test_helper(name)):
                found.append(f"{where}: {layer}/ includes {name}, "
                             f"but {target}/ is not below {layer}/")
    return found


def link_problems(src, uses):
    found = []
    for lists in sorted(src.rglob("CMakeLists.txt")):
        for match in LINK.finditer(lists.read_text(encoding="utf-8")):
            target, rest = match.groups()
            if target not in LIBRARIES or target in AGGREGATES:
                continue
            for layer in LIBRARIES[target]:
                allowed = uses[layer] | {layer}
                for linked in NAME.findall(rest):
                    for below in LIBRARIES.get(linked, ()):
                        if layer in BATCH_CORE and below in WINDOW_CODE:
                            found.append(f"{lists}: {target} (batch core) links {linked}, "
                                         "window code")
                        elif below not in allowed:
                            found.append(f"{lists}: {target} links {linked}, "
                                         f"but {below}/ is not below {layer}/")
    return found


def problems(src):
    uses = reachable()
    return link_problems(src, uses) + include_problems(src, uses)


def main():
    src = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else (
        pathlib.Path(__file__).resolve().parent.parent / "src")
    found = problems(src)
    for line in found:
        print(line, file=sys.stderr)
    if found:
        print(f"{len(found)} include(s) or link(s) against the layer order "
              "(scripts/check_layers.py, docs/ARCHITECTURE.md)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
