#!/usr/bin/python3
"""CPU time and frame rate of the real game under a private Xvfb (Mesa's
llvmpipe, which grants no swap interval): resting in its main menu and in a
Hard game nobody plays, each with the frame cap and without it
(VEXA_NO_FRAME_CAP=1), one row each. For tools/bench.sh and the frame-pacing
figures of docs/benchmarks.md; not part of the test pass/fail.

    /usr/bin/python3 tools/menu_cpu.py [build/vexa] [--seconds 10] [--size 1024x768]
                                       [--states menu,hard] [--no-vblank]

--no-vblank runs the game with vblank_mode=0, as a player would to turn the
swap interval off. Frames are counted by the swap counter the harness
preloads (build/tests/libvexa_swap_counter.so). The CPU share is of the whole
process (the game's thread, llvmpipe's and the mixer's), in cores.
"""
import argparse
import os
import sys
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from vexa_harness import Game, MenuPictures, Xvfb, cpu_ticks, menu_items, start_from_page0  # noqa: E402

HARD = 2  # page 0's item
SETTLE_S = 3  # the menu music and the sails are under way; the first shapes fly


def size_option(width, height):
    """The window-size item's entry for width x height (data/menu.xml), as user.xml keeps it."""
    import xml.etree.ElementTree as ElementTree
    root = ElementTree.parse(os.path.join(ROOT, "data", "menu.xml")).getroot()
    for item in root.iter("item"):
        if (item.findtext("stat") or "").strip() == "0" and item.find("values") is not None:
            for index, value in enumerate(item.find("values")):
                if (int(value.findtext("width")), int(value.findtext("height"))) == (width, height):
                    return index
    raise SystemExit("menu.xml lists no window of %dx%d" % (width, height))


class LargeMenuPictures(MenuPictures):
    """Drawn larger than 640 x 480 the page pictures are softer, and page 0
    lies nearer its paused copy (which differs only in labels): the margin
    between the two is narrower."""

    def shown(self, pixels, limit=50.0, margin=0.92):
        return super().shown(pixels, limit, margin)


def measure(xvfb, pictures, state, capped, seconds, width, height):
    """(cores, frames a second, still in that state at the end) of one run."""
    if capped:
        os.environ.pop("VEXA_NO_FRAME_CAP", None)
    else:
        os.environ["VEXA_NO_FRAME_CAP"] = "1"
    game = Game(xvfb, copy_data=False)
    try:
        with open(game.path("user.xml"), "w") as f:
            f.write("<settings>\n\t<gfx>\n\t\t<option>%d</option>\n\t\t<width>%d</width>\n\t\t<height>%d</height>\n"
                    "\t\t<fullscreen>0</fullscreen>\n\t</gfx>\n</settings>\n"
                    % (size_option(width, height), width, height))
        game.start()
        window = game.main_window()
        game.focus(window)
        game.point(window, 20, 20)
        if state == "hard":
            start_from_page0(game, window, pictures, HARD)
        time.sleep(SETTLE_S)
        ticks0, frames0, wall0 = cpu_ticks(game.process.pid), game.swaps(), time.time()
        time.sleep(seconds)
        ticks1, frames1, wall1 = cpu_ticks(game.process.pid), game.swaps(), time.time()
        # A game nobody plays may be over before the time is up; the menu's page is not looked at.
        still = state == "menu" or pictures.shown(game.grab(window)) is None
        wall = wall1 - wall0
        return (ticks1 - ticks0) / os.sysconf("SC_CLK_TCK") / wall, (frames1 - frames0) / wall, still
    finally:
        game.stop()
        os.environ.pop("VEXA_NO_FRAME_CAP", None)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary", nargs="?", default=os.path.join(ROOT, "build", "vexa"))
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--size", default="1024x768")
    parser.add_argument("--states", default="menu,hard")
    parser.add_argument("--no-vblank", action="store_true")
    args = parser.parse_args()
    width, height = (int(n) for n in args.size.split("x"))
    os.environ["VEXA_BINARY"] = os.path.abspath(args.binary)
    counter = os.path.join(os.path.dirname(os.path.abspath(args.binary)), "tests", "libvexa_swap_counter.so")
    os.environ.setdefault("VEXA_SWAP_COUNTER", counter)
    if args.no_vblank:
        os.environ["vblank_mode"] = "0"
    sdl = "sdl12-compat" if os.environ.get("VEXA_SDL12_COMPAT") else "classic SDL 1.2"
    print("CPU of the real game over %.0f s at %dx%d on %s (LP_NUM_THREADS=%s, vblank_mode=%s, %d CPUs, load %.1f)"
          % (args.seconds, width, height, sdl, os.environ.get("LP_NUM_THREADS", "unset"),
             os.environ.get("vblank_mode", "unset"), os.cpu_count(), os.getloadavg()[0]))
    print("%-10s %-9s %7s %9s" % ("state", "frame cap", "cores", "frames/s"))
    xvfb = Xvfb(window_manager=True)
    pictures = LargeMenuPictures(os.path.join(ROOT, "data"))
    menu_items()  # fails early on a damaged menu.xml
    try:
        for state in args.states.split(","):
            for capped in (True, False):
                cores, rate, still = measure(xvfb, pictures, state, capped, args.seconds, width, height)
                print("%-10s %-9s %7.2f %9.0f%s" % (state, "on" if capped else "off", cores, rate,
                                                   "" if still else "  (left the %s meanwhile)" % state))
                sys.stdout.flush()
    finally:
        xvfb.stop()


if __name__ == "__main__":
    main()
