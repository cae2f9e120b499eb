#!/usr/bin/python3
"""Rebuilds every picture, shape file, layout file and the font of the game.

    /usr/bin/python3 assets/visual/build.py [OUTPUT_ROOT]

OUTPUT_ROOT defaults to the repository's data/ folder. Output is the same on
every run: fixed seeds, no timestamps, no metadata.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import font  # noqa: E402
import icons  # noqa: E402
import menu  # noqa: E402
import scene  # noqa: E402
import shapes  # noqa: E402
import sidebar  # noqa: E402
import splash  # noqa: E402

STEPS = [
    ("font", font.build),
    ("shapes", shapes.build),
    ("menu", menu.build),
    ("sidebar", sidebar.build),
    ("scene", scene.build),
    ("splash", splash.build),
    ("icons", icons.build),
]


def main(argv):
    out = argv[1] if len(argv) > 1 else os.path.join(HERE, "..", "..", "data")
    out = os.path.abspath(out)
    os.makedirs(out, exist_ok=True)
    for name, fn in STEPS:
        fn(out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
