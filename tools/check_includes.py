#!/usr/bin/python3
"""Checks every #include "module/..." of src/ against the table of which
module may include which in docs/ARCHITECTURE.md (the rows between the
include-table markers). A file that includes a module its own may not is
named with the include and its line; exit 1 then, 0 when all keep to it.

    /usr/bin/python3 tools/check_includes.py [ROOT]"""
import os
import re
import sys

TABLE_START = "<!-- include table: tools/check_includes.py reads the rows below -->"
TABLE_END = "<!-- end of the include table -->"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z]+)/[^"]+"')


def read_table(architecture):
    with open(architecture, encoding="utf-8") as f:
        text = f.read()
    if TABLE_START not in text or TABLE_END not in text:
        raise SystemExit("check_includes: %s has no include table" % architecture)
    table = {}
    for line in text.split(TABLE_START, 1)[1].split(TABLE_END, 1)[0].splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != 2 or not cells[0].startswith("`"):
            continue
        module = cells[0].strip("`")
        table[module] = set(m.strip().strip("`") for m in cells[1].split(",") if m.strip() and m.strip() != "nothing")
    return table


def faults(root, table):
    found = []
    src = os.path.join(root, "src")
    for module in sorted(os.listdir(src)):
        folder = os.path.join(src, module)
        if not os.path.isdir(folder):
            continue
        if module not in table:
            found.append("src/%s: a module the include table does not name" % module)
            continue
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if not name.endswith((".cpp", ".h")):
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    included = match.group(1)
                    if included != module and included not in table[module]:
                        found.append("src/%s/%s:%d: %s may not include %s: %s" %
                                     (module, name, number, module, included, line.strip()))
    return found


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    found = faults(root, read_table(os.path.join(root, "docs", "ARCHITECTURE.md")))
    for line in found:
        print(line)
    if found:
        print("check_includes: %d include(s) against the order of docs/ARCHITECTURE.md" % len(found))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
