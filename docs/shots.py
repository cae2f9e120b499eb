"""What the game's screenshot scripts share: the binary named on their command
line, the test harness that drives it under a private Xvfb, and a game started
in a folder of its own on files the script writes there."""
import os
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))


def load_harness(argv):
    """The test harness, driving the binary in argv[1] (by default build/vexa)."""
    os.environ["VEXA_BINARY"] = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(ROOT, "build", "vexa"))
    sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
    import vexa_harness
    return vexa_harness


def start(harness, xvfb, files, ready, pointer=None):
    """The game with files (path in its folder: text) written first, its
    window focused, the pointer moved to pointer in the window if given,
    once ready(game, window) holds."""
    game = harness.Game(xvfb)
    for name, text in files.items():
        with open(game.path(name), "w") as f:
            f.write(text)
    game.start()
    window = game.main_window()
    game.focus(window)
    if pointer:
        game.point(window, *pointer)
    harness.wait_until(lambda: ready(game, window), 30, 0.3, "the first page")
    return game, window
