#!/usr/bin/python3
"""Screenshots of the real game for the README: the main menu, a game with
shapes in flight, the same with cel shading, the tutorial and the high-score
page, each a 640 x 480 window under a private Xvfb with software OpenGL.

    /usr/bin/python3 docs/screens/take.py [GAME_BINARY]

GAME_BINARY defaults to build/vexa; the pictures are written beside this file.
"""
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.dirname(HERE))
import shots  # noqa: E402


def main(argv):
    harness = shots.load_harness(argv)
    from test_play_menus import DEFAULT_SETTINGS
    from test_scores_e2e import scores_xml

    xvfb = harness.Xvfb()
    pictures = harness.MenuPictures(os.path.join(ROOT, "data"))
    face = harness.MenuFace(480)
    page0 = harness.menu_items()[0]

    def session(settings, scores=None):
        files = {"user.xml": settings, "data/scoreserver.txt": "127.0.0.1:9\n"}
        if scores:
            files["scores.xml"] = scores
        return shots.start(harness, xvfb, files, lambda game, window: pictures.shown(game.grab(window)) == "page0")

    def save(game, window, name):
        harness.save_png(game.grab(window), os.path.join(HERE, name))

    try:
        game, window = session(DEFAULT_SETTINGS)
        game.point(window, *face.item_centre(harness.item_rect(page0[0])))
        time.sleep(1.5)
        save(game, window, "menu.png")
        game.point(window, 20, 20)
        harness.start_from_page0(game, window, pictures, 1)  # normal: a busier sky
        time.sleep(9)
        save(game, window, "game.png")
        game.stop()

        game, window = session(DEFAULT_SETTINGS.replace("<cellshade>0</cellshade>", "<cellshade>1</cellshade>"))
        harness.start_from_page0(game, window, pictures, 1)
        time.sleep(9)
        save(game, window, "game_cel.png")
        game.stop()

        game, window = session(DEFAULT_SETTINGS)
        harness.start_from_page0(game, window, pictures, 3)
        time.sleep(3)
        game.press(window, "space")
        time.sleep(2.5)
        game.press(window, "a")  # page 1 asks for a turn
        time.sleep(1.0)
        game.press(window, "space")
        time.sleep(2.5)  # page 2: the cube is at rest
        game.press(window, "space")
        time.sleep(4.0)  # page 3: a shape on its way, its path drawn
        save(game, window, "tutorial.png")
        game.stop()

        names = [("Ada", 912400), ("Jun Bix", 734022), ("Mira", 518300), ("Oskar", 402115), ("Pia", 251000),
                 ("Quen", 120450), ("Rolf", 64000), ("Sel", 22500), ("Tam", 9261), ("Uli", 1000)]
        game, window = session(DEFAULT_SETTINGS, scores_xml([names, names, names]))
        harness.choose_item(game, window, pictures, "page0", [harness.item_rect(i) for i in page0], 4)
        harness.confirm(game, window, lambda: game.press(window, "Return"),
                        lambda: pictures.shown(game.grab(window)) == "page1")
        time.sleep(1)
        save(game, window, "high_scores.png")
        game.stop()
    finally:
        xvfb.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
