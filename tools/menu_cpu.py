#!/usr/bin/python3
"""CPU time and frame rate of the real game resting in its main menu, under a
private Xvfb (Mesa's llvmpipe), for the frame-pacing figures of docs/benchmarks.md.

    /usr/bin/python3 tools/menu_cpu.py [build/vexa] [--seconds 10] [--no-vblank]

--no-vblank runs the game with vblank_mode=0, as a player would to turn the
swap interval off. Frames are counted by the swap counter the build makes
(build/tests/libvexa_swap_counter.so). Not part of the test pass/fail.
"""
import argparse
import os
import sys
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from vexa_harness import Game, Xvfb  # noqa: E402


def cpu_seconds(pid):
    """User + system time of the whole process (all its threads), in seconds."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary", nargs="?", default=os.path.join(ROOT, "build", "vexa"))
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--no-vblank", action="store_true")
    args = parser.parse_args()
    os.environ["VEXA_BINARY"] = os.path.abspath(args.binary)
    counter = os.path.join(os.path.dirname(os.path.abspath(args.binary)), "tests", "libvexa_swap_counter.so")
    if os.path.exists(counter):
        os.environ["LD_PRELOAD"] = counter
    if args.no_vblank:
        os.environ["vblank_mode"] = "0"
    xvfb = Xvfb()
    game = Game(xvfb, copy_data=False)
    try:
        game.start()
        game.main_window()
        time.sleep(3)  # the menu music and the sails are under way

        # The harness gives the game a frame file of its own.
        frames = game.swaps
        cpu0, frames0, wall0 = cpu_seconds(game.process.pid), frames(), time.time()
        time.sleep(args.seconds)
        cpu1, frames1, wall1 = cpu_seconds(game.process.pid), frames(), time.time()
        wall = wall1 - wall0
        print("menu for %.1f s: %.0f %% of one core, %.0f frames/s (LP_NUM_THREADS=%s, vblank_mode=%s, %d CPUs,"
              " load %.1f)" % (wall, 100.0 * (cpu1 - cpu0) / wall, (frames1 - frames0) / wall,
                               os.environ.get("LP_NUM_THREADS", "unset"), os.environ.get("vblank_mode", "unset"),
                               os.cpu_count(), os.getloadavg()[0]))
    finally:
        game.stop()
        xvfb.stop()


if __name__ == "__main__":
    main()
