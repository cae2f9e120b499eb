#!/usr/bin/python3
"""Screenshots of the menus for this folder: every page, a key being rebound,
a turn and the pause menu in a 640 x 480 window, and the key page again at
1024 x 768, each taken from the real game under a private Xvfb with software
OpenGL and driven with the keys and the pointer.

    /usr/bin/python3 docs/menu/take.py [GAME_BINARY]

GAME_BINARY defaults to build/vexa; the pictures are written beside this file.
"""
import os
import sys
import time
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.dirname(HERE))
import shots  # noqa: E402


def main(argv):
    harness = shots.load_harness(argv)
    from test_play_menus import DEFAULT_SETTINGS

    xvfb = harness.Xvfb()
    pictures = harness.MenuPictures(os.path.join(ROOT, "data"))
    items = [[harness.item_rect(i) for i in page] for page in harness.menu_items()]

    def front(game, window):
        """The page at the front, or None while the cube turns. Page 0 and its
        paused look differ in their labels only, so the nearer one wins."""
        found = pictures.distances(game.grab(window))
        best = min(found, key=found.get)
        return best if found[best] < 60 else None

    def session(width, height, size_option):
        settings = (DEFAULT_SETTINGS.replace("<option>0</option>", "<option>%d</option>" % size_option, 1)
                    .replace("<width>640</width>", "<width>%d</width>" % width)
                    .replace("<height>480</height>", "<height>%d</height>" % height))
        # The pointer off the menu: only the keys choose.
        return shots.start(harness, xvfb, {"user.xml": settings}, lambda game, window: front(game, window) == "page0",
                           pointer=(4, 4))

    def goto(game, window, page, item, target):
        harness.choose_item(game, window, pictures, "page%d" % page, items[page], item)
        harness.confirm(game, window, lambda: game.press(window, "Return"),
                        lambda: front(game, window) == "page%d" % target)
        time.sleep(0.8)

    def save(game, window, name):
        harness.save_png(game.grab(window), os.path.join(HERE, name))

    def key_pages(game, window, suffix):
        goto(game, window, 0, 5, 2)
        goto(game, window, 2, 7, 4)
        save(game, window, "page4_controls%s.png" % suffix)
        # "Rotate down" waits for its key: the frame where the blinking cursor shows.
        harness.choose_item(game, window, pictures, "page4", items[4], 2)
        game.press(window, "Return")
        face = harness.MenuFace(game.geometry(window)[3])
        x0, y0 = face.to_window(150, items[4][2][0])
        x1, y1 = face.to_window(246, items[4][2][1] + 5)
        for _ in range(20):
            pixels = game.grab(window)
            if (pixels[int(y0):int(y1), int(x0):int(x1)].min(axis=2) > 180).sum() > 3:
                break
            time.sleep(0.1)
        harness.save_png(pixels, os.path.join(HERE, "page4_waiting_for_key%s.png" % suffix))
        return face

    try:
        game, window = session(640, 480, 0)
        face = harness.MenuFace(480)
        game.point(window, *face.item_centre(items[0][0]))
        time.sleep(1.0)
        save(game, window, "page0_main.png")
        game.point(window, 4, 4)
        goto(game, window, 0, 4, 1)
        arrow = ElementTree.parse(os.path.join(ROOT, "data", "menu.xml")).getroot()[1].find("controls")[0]
        arrow = {k: float(arrow.find("arrowright/" + k).text) for k in ("top", "bottom", "left", "right")}
        game.point(window, *face.item_centre((arrow["top"], arrow["bottom"], arrow["left"], arrow["right"])))
        time.sleep(1.0)
        save(game, window, "page1_high_scores.png")
        game.point(window, 4, 4)
        # Back home: halfway through the turn from page 1 to page 0.
        game.press(window, "Escape", pause=0.2)
        save(game, window, "turn_to_main.png")
        harness.wait_until(lambda: front(game, window) == "page0", 10, 0.3, "page 0")
        goto(game, window, 0, 5, 2)
        save(game, window, "page2_options.png")
        goto(game, window, 2, 6, 3)
        save(game, window, "page3_sound.png")
        game.press(window, "Escape")
        harness.wait_until(lambda: front(game, window) == "page0", 10, 0.3, "page 0")
        key_pages(game, window, "")
        game.press(window, "F5")
        time.sleep(1.0)
        save(game, window, "page4_rebound.png")
        goto(game, window, 4, 9, 5)
        save(game, window, "page5_more_keys.png")
        game.press(window, "Escape")
        harness.wait_until(lambda: front(game, window) == "page0", 10, 0.3, "page 0")
        harness.choose_item(game, window, pictures, "page0", items[0], 0)
        harness.confirm(game, window, lambda: game.press(window, "Return"), lambda: front(game, window) is None)
        time.sleep(3.0)
        game.press(window, "Escape")
        harness.wait_until(lambda: front(game, window) == "page0_paused", 10, 0.3, "the pause menu")
        time.sleep(0.5)
        save(game, window, "pause_menu.png")
        game.stop()

        game, window = session(1024, 768, 2)
        key_pages(game, window, "_1024")
        game.stop()
    finally:
        xvfb.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
