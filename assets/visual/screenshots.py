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
    pictures = harness.MenuPictures(os.path.join(ROOT, "data"))
    items = [[harness.item_rect(i) for i in page] for page in harness.menu_items()]
    try:
        window = game.main_window()
        game.focus(window)
        # Pointer off the menu, so only the keys choose items.
        game.point(window, 4, 4)

        def front():
            """The page at the front, or None while the cube turns or a game is shown."""
            found = pictures.distances(game.grab(window))
            best = min(found, key=found.get)
            return best if found[best] < 60 else None

        def home():
            harness.wait_until(lambda: front() == "page0", 30, 0.3, "page 0")

        def goto(page, item, target):
            # Each press is checked on screen, so a press the game missed is made again.
            harness.choose_item(game, window, pictures, "page%d" % page, items[page], item)
            harness.confirm(game, window, lambda: game.press(window, "Return"), lambda: front() == target)

        def shot(name, settle=1.0):
            time.sleep(settle)
            path = game.screenshot(name)
            subprocess.run(["convert", path, "-strip", os.path.join(out, name)], check=True)

        home()
        harness.choose_item(game, window, pictures, "page0", items[0], 0)
        shot("menu-page0.png")
        goto(0, 4, "page1")                          # High Scores
        shot("menu-page1.png")
        game.press(window, "Escape")
        home()
        goto(0, 5, "page2")                          # Options
        shot("menu-page2.png")
        goto(2, 6, "page3")                          # Sound
        shot("menu-page3.png")
        game.press(window, "Escape")
        home()
        goto(0, 5, "page2")
        goto(2, 7, "page4")                          # Controls
        shot("menu-page4.png")
        goto(4, 9, "page5")                          # More keys
        shot("menu-page5.png")
        game.press(window, "Escape")
        home()
        goto(0, 0, None)                             # New game, easy
        shot("game.png", 6.0)
        game.press(window, "Escape")                 # pause menu
        harness.wait_until(lambda: front() == "page0_paused", 10, 0.3, "the pause menu")
        shot("menu-paused.png")
    finally:
        game.stop()
        xvfb.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
