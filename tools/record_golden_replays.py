#!/usr/bin/python3
"""Records the golden replays of tests/data/replays from the real binary:
an Easy, a Normal and a Hard game played on a private X server with drags
that the cube snaps out of, turning keys, the magnet, a pause and a mode
change (Alt+Return into full screen and back) in the middle of the game.
Each game is left through the pause menu's Main Menu (the Hard one may be
lost before), and its replay taken from the game's replays/ folder.

    /usr/bin/python3 tools/record_golden_replays.py build/vexa [out-folder]

The replays re-play through the rules alone; tests/app/GoldenReplayTest.cpp
holds what each reaches. Run again only when the rules or the shapes change
(the test then says the replays are of other rules or shapes)."""
import glob
import os
import random
import shutil
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
os.environ.setdefault("VEXA_SOURCE_DIR", ROOT)
if len(sys.argv) > 1:
    os.environ["VEXA_BINARY"] = os.path.abspath(sys.argv[1])

from vexa_harness import Game, MenuPictures, Xvfb, start_from_page0  # noqa: E402

NAMES = {0: "easy", 1: "normal", 2: "hard"}
PLAY_ON_S = 40


def drag(game, window, points, frames_per_step=2):
    """The left button held from the first point through the others, a few frames a step."""
    game.point(window, *points[0])
    game.frames(2)
    game.button_down(1)
    try:
        for p in points[1:]:
            game.point(window, *p)
            game.frames(frames_per_step)
    finally:
        game.button_up(1)


def play(game, window, difficulty):
    # A drag that snaps back, one held still until the snap, one long enough to turn the cube on.
    drag(game, window, [(240, 240), (250, 240), (258, 244)])
    game.frames(20)
    drag(game, window, [(200, 260), (215, 255), (230, 250)])
    game.frames(30)  # still, the button up only after the snap pause
    drag(game, window, [(180, 240), (210, 240), (240, 240), (270, 240), (300, 238)], 3)
    game.frames(20)
    for key in ("w", "a", "q", "d"):
        game.hold(key, 4)
        game.frames(15)
    game.hold("space", 40)  # the magnet
    game.frames(10)
    game.press(window, "Escape")  # the pause menu, and back
    game.press(window, "Escape")
    game.frames(30)
    if difficulty != 0:
        before = game.geometry(window)
        game.press(window, "alt+Return")  # full screen, then a window again
        game.frames(30)
        window = game.main_window()
        game.focus(window)
        game.press(window, "alt+Return")
        game.frames(30)
        window = game.main_window()
        game.focus(window)
        print("  mode change: %s, then %s" % (before, game.geometry(window)))
    drag(game, window, [(260, 200), (250, 215), (240, 230), (236, 244)], 3)
    game.frames(20)
    game.hold("e", 4)
    # Then a player who turns at random and holds the magnet now and then, so
    # shapes arrive: hits, misses, pieces and (for Hard) the game's end.
    rng = random.Random(20270104 + difficulty)
    until = time.time() + PLAY_ON_S
    while time.time() < until and game.process.poll() is None:
        game.hold(rng.choice(["w", "s", "a", "d", "q", "e"]), 4)
        if rng.random() < 0.3:
            game.hold("space", rng.randrange(10, 60))
        game.frames(rng.randrange(10, 40))
    return window


def record(binary_dir, out, difficulty):
    xvfb = Xvfb("1280x1024x24", window_manager=True)
    try:
        game = Game(xvfb)
        with open(game.path("data/scoreserver.txt"), "w") as f:
            f.write("127.0.0.1:9\n")
        pictures = MenuPictures(os.path.join(ROOT, "data"))
        game.start()
        window = game.main_window()
        game.focus(window)
        game.point(window, 20, 20)
        start_from_page0(game, window, pictures, difficulty)
        window = play(game, window, difficulty)
        game.close_window(window)  # a game under way is recorded as it ends
        game.wait(30)
        found = sorted(glob.glob(game.path("replays/*.vexareplay")))
        if len(found) != 1:
            raise SystemExit("expected one replay, found %s" % found)
        target = os.path.join(out, "%s.vexareplay" % NAMES[difficulty])
        shutil.copy2(found[0], target)
        print("%s: %s (%d bytes)" % (NAMES[difficulty], target, os.path.getsize(target)))
        game.stop()
    finally:
        xvfb.stop()


def main():
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "tests", "data", "replays")
    os.makedirs(out, exist_ok=True)
    only = os.environ.get("GOLDEN_ONLY")  # e.g. GOLDEN_ONLY=2: the Hard one alone
    for difficulty in [int(only)] if only else (0, 1, 2):
        record(os.path.dirname(os.environ.get("VEXA_BINARY", "")), out, difficulty)
        time.sleep(0.5)


if __name__ == "__main__":
    main()
