#!/usr/bin/env python3
"""Puts two reports of the frame benchmark (bench/vexa_frames), one on each
SDL 1.2, side by side: the frame table by size and state, the figures by
name. Usage: bench_sdls.py CLASSIC.txt COMPAT.txt"""
import re
import sys


def read(path):
    """The report's SDL line, its frame rows by (size, state) and its figure rows by name."""
    sdl, frames, figures, order, figure_order = "?", {}, {}, [], []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("SDL: "):
                sdl = line[5:]
            if not line.startswith("| ") or line.startswith("|---"):
                continue
            cells = [c.strip() for c in line.strip("|").split("|")]
            if cells[0] in ("size", "figure"):
                continue
            if len(cells) == 7:
                key = (cells[0], re.sub(r" \(\d+ frames put back\)", "", cells[1]))
                frames[key] = cells
                order.append(key)
            elif len(cells) == 3:
                # A figure's name carries its own run's spread: keep the part before it.
                key = re.sub(r" \(median of .*", "", cells[0])
                figures[key] = cells
                figure_order.append(key)
    return sdl, frames, order, figures, figure_order


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    (sdl_a, frames_a, order, figures_a, figure_order), (sdl_b, frames_b, _, figures_b, _) = map(read, sys.argv[1:])
    print("\nFrame benchmark on both SDLs, one after the other on the same machine:")
    print("A = %s, B = %s\n" % (sdl_a, sdl_b))
    print("| size | state | median A | median B | p99 A | p99 B | game thread A | game thread B |")
    print("|---|---|---|---|---|---|---|---|")
    missing = ["—"] * 7
    for key in order:
        a, b = frames_a[key], frames_b.get(key, missing)
        print("| %s | %s | %s | %s | %s | %s | %s | %s |" % (key[0], key[1], a[2], b[2], a[4], b[4], a[5], b[5]))
    print("\n| figure | A | B |\n|---|---|---|")
    for key in figure_order:
        a, b = figures_a[key], figures_b.get(key, ["", "—", ""])
        print("| %s | %s | %s |" % (key, a[1], b[1]))


if __name__ == "__main__":
    main()
