#!/usr/bin/env python3
"""Checks the include order between the launcher's folders (src/README.md).

Every file under src/ belongs to one folder of LAYERS; a file may include its own folder and the
folders below it, never one above. protocol/ and engine/ include nothing of src/. Prints each
include that breaks the order (the file, its line and the include) and exits 1 when there is one.
Usage: include_layers.py <checkout>
"""
import os
import re
import sys

# Top to bottom: "" is src/ itself (main.cpp), outside src/ come engine/ and protocol/.
LAYERS = ["", "ui", "ui/signin", "ui/screen", "ui/widgets", "library", "packages", "net", "shell",
          "session", "locale", "base"]
SOURCE_SUFFIXES = (".cpp", ".hpp", ".h", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"src/([^"]+)"', re.MULTILINE)


def folder_of(path):
    """The folder of LAYERS that holds `path` (relative to src/), or None for a folder not listed.
    A folder below a listed one belongs to it; only the files directly in src/ belong to src/."""
    parent = os.path.dirname(path)
    if not parent:
        return ""
    while parent and parent not in LAYERS:
        parent = os.path.dirname(parent)
    return parent or None


def read(path):
    with open(path, encoding="utf-8") as source:
        return source.read()


def shown(folder):
    return f"src/{folder}/" if folder else "src/"


def sources(top):
    for folder, _, names in sorted(os.walk(top)):
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(folder, name)


def faults(checkout):
    """The include-order faults of the tree at `checkout`, one readable line each."""
    found = []
    src = os.path.join(checkout, "src")
    rank = {folder: i for i, folder in enumerate(LAYERS)}
    for path in sources(src):
        rel = os.path.relpath(path, src)
        own = folder_of(rel)
        if own is None:
            found.append(f"src/{rel}: in a folder missing from the layer order")
            continue
        text = read(path)
        for match in INCLUDE.finditer(text):
            line = text.count("\n", 0, match.start()) + 1
            target = folder_of(match.group(1))
            if target is None:
                found.append(f'src/{rel}:{line}: includes "src/{match.group(1)}", '
                             "which is in no folder of the layer order")
            elif rank[target] < rank[own]:
                found.append(f'src/{rel}:{line}: includes "src/{match.group(1)}": '
                             f"{shown(target)} is above {shown(own)}")
    for outside in ("engine", "protocol"):
        for path in sources(os.path.join(checkout, outside)):
            text = read(path)
            for match in INCLUDE.finditer(text):
                line = text.count("\n", 0, match.start()) + 1
                found.append(f'{os.path.relpath(path, checkout)}:{line}: includes "src/{match.group(1)}" '
                             f"(the launcher, above {outside}/)")
    return found


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    found = faults(argv[1])
    for fault in found:
        print(fault)
    if found:
        print(f"{len(found)} include(s) against the layer order of src/README.md", file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
