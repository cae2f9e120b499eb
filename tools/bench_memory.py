#!/usr/bin/python3
"""Resident memory of the real game binary beside a bare window of the same
GL stack, under a private Xvfb (Mesa's llvmpipe) at 640 x 480: the game in
its main menu, then after a Hard game left to run out (its name entered, the
high-score page shown); the bare window (vexa_frames --bare-window, clear +
swap) without and with the 4 samples antialiasing asks for; Neverball's title
screen beside them where it happens to be installed. Prints a markdown table;
tools/bench.sh runs it on each SDL. Not part of the test pass/fail.

    /usr/bin/python3 tools/bench_memory.py --binary build-bench/vexa --frames build-bench/bench/vexa_frames

Figures are VmRSS (resident now) and VmHWM (the most ever resident) of
/proc/PID/status, with the resident anonymous part (the process's own
memory) beside the part mapped from files (libraries, shared with others)."""
import argparse
import os
import shutil
import subprocess
import sys
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from vexa_harness import Game, MenuPictures, Xvfb, start_from_page0, wait_until  # noqa: E402
from game_case import enter_name  # noqa: E402
from test_play_menus import DEFAULT_SETTINGS  # noqa: E402
from test_scores_e2e import scores_xml  # noqa: E402

GOAL_OVER_BARE_MB = 30  # a Hard game's allowance over the bare window
SETTLE_S = 5.0          # after a state is reached, before it is read
NAME = "Mem Bench"
# Every hard entry is beaten by any score: the game over always asks for a name.
LOW_SCORES = [("Low%d" % i, -10 - i) for i in range(10)]


def status(pid):
    """VmRSS, VmHWM, RssAnon and RssFile of the process, in kB."""
    figures = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM", "RssAnon", "RssFile"):
                figures[key] = int(value.split()[0])
    return figures


def row(name, figures, goal=""):
    mb = lambda kb: "%.1f" % (kb / 1024.0)  # noqa: E731
    return "| %s | %s | %s | %s | %s | %s |" % (name, mb(figures["VmRSS"]), mb(figures["VmHWM"]),
                                                mb(figures["RssAnon"]), mb(figures["RssFile"]), goal)


def bare_window(xvfb, frames, samples):
    process = subprocess.Popen([frames, "--bare-window", "640", "480", str(samples)], env=xvfb.env(),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(SETTLE_S)
        if process.poll() is not None:
            return None
        return status(process.pid)
    finally:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def neverball(xvfb):
    """Neverball's title screen in a 640 x 480 window, where it is installed."""
    binary = shutil.which("neverball") or next(
        (p for p in ("/usr/games/neverball",) if os.path.exists(p)), None)
    if not binary:
        return None
    home = os.path.join(xvfb.folder, "neverball-home")
    os.makedirs(home, exist_ok=True)
    env = xvfb.env()
    env["HOME"] = home
    process = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(3 * SETTLE_S)
        return status(process.pid) if process.poll() is None else None
    finally:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def game_figures(xvfb):
    """The real binary in its main menu, then after a Hard game."""
    pictures = MenuPictures(os.path.join(ROOT, "data"))
    game = Game(xvfb, copy_data=False)
    with open(game.path("user.xml"), "w") as f:
        f.write(DEFAULT_SETTINGS)
    with open(game.path("scores.xml"), "w") as f:
        f.write(scores_xml([LOW_SCORES, LOW_SCORES, LOW_SCORES]))
    try:
        game.start()
        window = game.main_window()
        game.focus(window)
        game.point(window, 20, 20)
        wait_until(lambda: pictures.shown(game.grab(window)) == "page0", 30, 0.3, "page 0")
        time.sleep(SETTLE_S)
        menu = status(game.process.pid)
        start_from_page0(game, window, pictures, 2)
        if not enter_name(game, window, NAME, time.time() + 180):
            raise AssertionError("the Hard game did not reach the name entry")
        wait_until(lambda: pictures.shown(game.grab(window)) == "page1", 30, 0.3, "the high-score page")
        time.sleep(SETTLE_S)
        after = status(game.process.pid)
        return menu, after
    finally:
        game.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "vexa"))
    parser.add_argument("--frames", default=os.path.join(ROOT, "build", "bench", "vexa_frames"))
    args = parser.parse_args()
    os.environ["VEXA_BINARY"] = os.path.abspath(args.binary)
    # The frame counter the harness preloads, from the build the benchmark program belongs to.
    os.environ.setdefault("VEXA_SWAP_COUNTER", os.path.join(os.path.dirname(os.path.abspath(args.frames)), "..",
                                                            "tests", "libvexa_swap_counter.so"))
    xvfb = Xvfb(window_manager=True)
    try:
        bare = bare_window(xvfb, args.frames, 0)
        bare_aa = bare_window(xvfb, args.frames, 4)
        menu, after = game_figures(xvfb)
        peer = neverball(xvfb)
    finally:
        xvfb.stop()
    print("\nResident memory at 640×480 (MB; VmRSS now, VmHWM the most so far, and of the resident part the"
          " anonymous and the file-mapped share)\n")
    print("| process | resident | peak | anonymous | from files | goal |")
    print("|---|---|---|---|---|---|")
    if bare:
        print(row("bare window of the same GL stack (clear + swap)", bare))
    if bare_aa:
        print(row("bare window, 4 samples (antialiasing on)", bare_aa))
    print(row("vexa, main menu", menu))
    goal = ""
    if bare:
        over = (after["VmHWM"] - bare["VmRSS"]) / 1024.0
        goal = "≤ bare + %d MB: %s (+%.1f MB)" % (GOAL_OVER_BARE_MB, "met" if over <= GOAL_OVER_BARE_MB else
                                                 "**missed**", over)
    print(row("vexa, after a Hard game (name entered, high scores shown)", after, goal))
    print(row("Neverball, title screen", peer) if peer else "| Neverball, title screen | not installed | | | | |")


if __name__ == "__main__":
    main()
