#!/usr/bin/python3
"""Screenshots of the running game for the docs: every menu page, the pause
menu and a game, in a 640 x 480 window under a private Xvfb.

    /usr/bin/python3 assets/visual/screenshots.py [GAME_BINARY] [OUT]

GAME_BINARY defaults to build/vexa, OUT to docs/assets/screenshots/. Needs
Xvfb, xdotool and ImageMagick's import (tools/setup.sh installs them).
"""

import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))


def main(argv):
    binary = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(ROOT, "build", "vexa"))
    out = os.path.abspath(argv[2] if len(argv) > 2 else os.path.join(ROOT, "docs", "assets", "screenshots"))
    os.environ["VEXA_BINARY"] = binary
    sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
    import vexa_harness as harness

    os.makedirs(out, exist_ok=True)
    xvfb = harness.Xvfb("640x480x24")
    game = harness.Game(xvfb, copy_data=False).start()
    try:
        window = game.window()
        time.sleep(2.0)
        # Pointer off the menu, so only the keys choose items.
        game.xdotool("mousemove", "--window", window, "4", "4")

        def press(*keys):
            for key in keys:
                game.xdotool("keydown", key)
                time.sleep(0.08)
                game.xdotool("keyup", key)
                time.sleep(0.3)

        def shot(name, settle=1.0):
            time.sleep(settle)
            path = game.screenshot(name)
            subprocess.run(["convert", path, "-strip", os.path.join(out, name)], check=True)

        press("Escape", "Down")                      # page 0, first item
        shot("menu-page0.png")
        press(*["Down"] * 4, "Return")               # High Scores
        shot("menu-page1.png")
        press("Escape")
        time.sleep(0.8)
        press(*["Down"] * 5, "Return")               # Options
        shot("menu-page2.png")
        press(*["Down"] * 6, "Return")               # Sound
        shot("menu-page3.png")
        press("Escape")
        time.sleep(0.8)
        press(*["Down"] * 5, "Return")
        time.sleep(0.8)
        press(*["Down"] * 7, "Return")               # Controls
        shot("menu-page4.png")
        press(*["Down"] * 9, "Return")               # More keys
        shot("menu-page5.png")
        press("Escape")
        time.sleep(0.8)
        press("Return")                              # New game, easy
        shot("game.png", 6.0)
        press("Escape")                              # pause menu
        shot("menu-paused.png")
    finally:
        game.stop()
        xvfb.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
