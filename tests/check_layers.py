#!/usr/bin/env python3
"""The folders of src/ depend one way: each may include its own headers and those of the
folders on the levels below it, never one beside it or above it. Reads every #include "x/..."
of the C++ sources and fails with the offending lines. Given a folder as its argument, checks
that tree instead (the test feeds it a small tree with a wrong include to see it fail)."""
import pathlib
import re
import sys

# Top to bottom. A folder stands for all its subfolders.
LEVELS = [
    ["app"],
    ["workspace"],
    ["voice", "update"],
    ["settings"],
    ["ui"],
    ["session"],
    ["platform"],
]
LEVEL = {folder: i for i, names in enumerate(LEVELS) for folder in names}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/')


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else
                        pathlib.Path(__file__).resolve().parent.parent / "src")
    sources = sorted(p for p in root.rglob("*") if p.suffix in (".cpp", ".h"))
    if not sources:
        print(f"FAIL: no C++ source under {root}")
        return 1
    faults = []
    for source in sources:
        folder = source.relative_to(root).parts[0]
        if folder not in LEVEL:
            faults.append(f"{source.relative_to(root)}: folder {folder}/ has no level")
            continue
        for number, line in enumerate(source.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match or match.group(1) == folder:
                continue
            target = match.group(1)
            if target not in LEVEL:
                continue  # a library's own folder (QtCore/, gst/, nice/ ...)
            if LEVEL[target] <= LEVEL[folder]:
                faults.append(f"{source.relative_to(root)}:{number}: {folder}/ includes "
                              f"{target}/ ({line.strip()})")
    for fault in faults:
        print(fault)
    if faults:
        print(f"FAIL: {len(faults)} include(s) against the folder order")
        return 1
    print(f"folder order kept by {len(sources)} sources")
    return 0


if __name__ == "__main__":
    sys.exit(main())
