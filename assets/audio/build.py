#!/usr/bin/python3
"""Builds every sound of the game.

    /usr/bin/python3 assets/audio/build.py [OUT] [--only NAME ...] [--jobs N]

writes OUT/sounds/*.ogg and OUT/sounds/music/*.ogg (OUT defaults to the
repository's data/ folder). Fixed seeds and fixed Ogg stream serials make the
output byte-identical from run to run with the same encoder.
"""

import argparse
import os
import sys
import time
from concurrent.futures import ProcessPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import numpy as np  # noqa: E402

from encode import decode, encode  # noqa: E402
from synth import peak_db, rms_db  # noqa: E402

# name -> (file under sounds/, module, function, seed, Ogg serial)
SOUNDS = {
    "click": ("click.ogg", "effects", "click", 101, 0x56580001),
    "hit": ("hit.ogg", "effects", "hit", 102, 0x56580002),
    "miss": ("miss.ogg", "effects", "miss", 103, 0x56580003),
    "aligned": ("aligned.ogg", "effects", "aligned", 104, 0x56580004),
    "drop": ("drop.ogg", "effects", "drop", 105, 0x56580005),
    "levelup": ("levelup.ogg", "effects", "levelup", 106, 0x56580006),
    "gameoverman": ("gameoverman.ogg", "voice", "gameoverman", 107, 0x56580007),
    "multihit": ("multihit.ogg", "effects", "multihit", 108, 0x56580008),
    "clickmenu": ("clickmenu.ogg", "effects", "clickmenu", 109, 0x56580009),
    "changemenu": ("changemenu.ogg", "effects", "changemenu", 110, 0x5658000A),
    "highlightmenu": ("highlightmenu.ogg", "effects", "highlightmenu", 111, 0x5658000B),
    "menu": ("menu.ogg", "tune_menu", "render", 201, 0x56580101),
    "artofastonishment": ("music/_01 - artofastonishment.ogg", "tune_astonishment", "render", 202, 0x56580102),
    "twanged": ("music/_02 - twanged.ogg", "tune_twanged", "render", 203, 0x56580103),
    "gorilla": ("music/_03 - gorilla.ogg", "tune_gorilla", "render", 204, 0x56580104),
}


TOOLCHAIN_FILE = os.path.join(HERE, "toolchain.txt")
BUILT_FILE = os.path.join(HERE, "built.txt")


def toolchain():
    """Versions that decide the exact bytes: a rebuild with other versions
    gives equivalent sound but not identical files."""
    import subprocess
    espeak = subprocess.run(["espeak-ng", "--version"], stdout=subprocess.PIPE, text=True).stdout
    oggenc = subprocess.run(["oggenc", "--version"], stdout=subprocess.PIPE, text=True).stdout
    return ("numpy: %s\nespeak-ng: %s\noggenc: %s\n"
            % (np.__version__, espeak.split("Data at")[0].strip(), oggenc.strip()))


def digests(data_root):
    """(inputs, sounds): SHA-256 over every file of this generator (its code and
    toolchain.txt) and over every sound under data_root/sounds, names included.
    A build into data/ records both in built.txt, so the test of a tree whose
    generator and sounds are unchanged since can tell that they belong together
    without making every sound again."""
    import hashlib

    def tree(folder, keep):
        h = hashlib.sha256()
        for base, dirs, names in sorted(os.walk(folder)):
            dirs.sort()
            for n in sorted(names):
                if keep(n):
                    path = os.path.join(base, n)
                    h.update(os.path.relpath(path, folder).encode() + b"\0")
                    with open(path, "rb") as f:
                        h.update(hashlib.sha256(f.read()).digest())
        return h.hexdigest()

    inputs = tree(HERE, lambda n: n.endswith(".py") or n == "toolchain.txt")
    return inputs, tree(os.path.join(data_root, "sounds"), lambda n: n.endswith(".ogg"))


def recorded_digests():
    """The (inputs, sounds) the last build into data/ wrote, or None."""
    try:
        with open(BUILT_FILE) as f:
            fields = dict(line.split(None, 1) for line in f.read().splitlines() if line.strip())
        return fields["inputs"].strip(), fields["sounds"].strip()
    except (OSError, KeyError, ValueError):
        return None


def build_one(name, out_root):
    import importlib
    rel, module, func, seed, serial = SOUNDS[name]
    started = time.time()
    fn = getattr(importlib.import_module(module), func)
    x = fn(np.random.default_rng(seed))
    path = os.path.join(out_root, "sounds", rel)
    encode(x, path, serial)
    y = decode(path)
    return ("%-18s %7.2f s  peak %6.2f dBFS  rms %6.2f dBFS  %6.1f kB  (%.1f s)"
            % (name, len(y) / 44100.0, peak_db(y), rms_db(y), os.path.getsize(path) / 1024.0,
               time.time() - started))


def main():
    ap = argparse.ArgumentParser(description="Build the game's sound effects and music.")
    ap.add_argument("out", nargs="?", default=os.path.join(HERE, "..", "..", "data"),
                    help="output root; files go to OUT/sounds/")
    ap.add_argument("--only", nargs="*", choices=sorted(SOUNDS), help="build just these")
    ap.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    args = ap.parse_args()
    names = args.only or list(SOUNDS)
    out = os.path.abspath(args.out)
    # Longest first, so the pool finishes together.
    order = sorted(names, key=lambda n: SOUNDS[n][1] == "effects")
    if args.jobs > 1 and len(order) > 1:
        with ProcessPoolExecutor(args.jobs) as pool:
            lines = list(pool.map(build_one, order, [out] * len(order)))
    else:
        lines = [build_one(n, out) for n in order]
    for line in sorted(lines):
        print(line)
    if out == os.path.abspath(os.path.join(HERE, "..", "..", "data")) and not args.only:
        with open(TOOLCHAIN_FILE, "w") as f:
            f.write(toolchain())
        inputs, sounds = digests(out)
        with open(BUILT_FILE, "w") as f:
            f.write("inputs %s\nsounds %s\n" % (inputs, sounds))


if __name__ == "__main__":
    main()
