"""The game started with a damaged or missing data file: it still starts,
does what it does without that file, and leaves an error line in
runtime.log only where the loader of that file writes one."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from vexa_harness import SOURCE_DIR, Game, MenuFace, confirm, start_from_page0, wait_until  # noqa: E402

from game_case import GameCase  # noqa: E402

from test_play_menus import DEFAULT_SETTINGS  # noqa: E402

PAGE_TIMEOUT_S = 15


def read_source(name):
    with open(os.path.join(SOURCE_DIR, name), "rb") as f:
        return f.read()


def cut_inside_record(text, record):
    """objects.dat ending 40 bytes into the given shape record (counted from
    1; each record stands on one line, comments start with a slash)."""
    kept, records = [], 0
    for line in text.splitlines(keepends=True):
        if not line.startswith(b"/") and line.strip():
            records += 1
            if records == record:
                kept.append(line[:40])
                break
        kept.append(line)
    return b"".join(kept)


def truncated(text):
    return text[:len(text) // 2]


OBJECTS = read_source("data/objects.dat")
MENU = read_source("data/menu.xml")

# name, damaged file, its new content (None: removed), whether a game can
# still start, and the start of every error line the start and a new game leave.
CASES = [
    ("objects.dat missing", "data/objects.dat", None, False,
     [b"ERROR: ShapeStream::open - cannot open file data/objects.dat for reading", b"ERROR: World::startGame - "]),
    ("objects.dat with a vertex number beyond its record", "data/objects.dat",
     OBJECTS.replace(b"[1,2,3]", b"[1,2,3000]", 1), False,
     [b"ERROR: ShapeLibrary::loadShapes - data/objects.dat record 1 ", b"ERROR: World::startGame - "]),
    ("objects.dat cut inside its eleventh record", "data/objects.dat",
     cut_inside_record(OBJECTS, 11), True,
     [b"ERROR: ShapeLibrary::loadShapes - data/objects.dat record 11 "]),
    ("user.xml missing", "user.xml", None, True, []),
    ("user.xml cut in half", "user.xml", truncated(DEFAULT_SETTINGS.replace("640", "800").encode()), True, []),
    ("user.xml of binary junk", "user.xml", bytes(range(256)) * 4, True, []),
]


class BadFiles(GameCase):
    def damage(self, name, content):
        path = self.game.path(name)
        if content is None:
            if os.path.exists(path):
                os.remove(path)
        else:
            with open(path, "wb") as f:
                f.write(content)

    def log_lines(self):
        path = self.game.path("runtime.log")
        if not os.path.exists(path):
            return []
        return [line for line in self.game.read("runtime.log", "rb").split(b"\r\n") if line]

    def test_damaged_shapes_or_settings(self):
        for name, target, content, playable, errors in CASES:
            with self.subTest(name):
                self.game = Game(self.xvfb)
                try:
                    self.damage(target, content)
                    window = self.start_window()
                    self.assertEqual(self.game.geometry(window)[2:], (640, 480))
                    self.page_shown(window, "page0", PAGE_TIMEOUT_S)
                    if target == "user.xml":
                        self.assertEqual(self.game.read("user.xml"), DEFAULT_SETTINGS, "rewritten with the defaults")

                    # New game easy: it starts, or the refusal is logged.
                    start_from_page0(self.game, window, self.pictures, 0,
                                     lambda: self.pictures.shown(self.game.grab(window)) is None if playable
                                     else any(b"World::startGame" in line for line in self.log_lines()))
                    self.game.frames(50)  # it goes on
                    self.assertIsNone(self.game.process.poll(), "the game ended")
                    shown = self.pictures.shown(self.game.grab(window))
                    if playable:
                        self.assertIsNone(shown, "the menu gave way to the game")
                    else:
                        self.assertEqual(shown, "page0", "without six shapes the menu stays")

                    lines = self.log_lines()
                    self.assertEqual(len(lines), len(errors), lines)
                    for line, start in zip(lines, errors):
                        self.assertTrue(line.startswith(start), (line, start))
                    self.game.close_window(window)
                    self.assertEqual(self.game.wait(20), 0)
                finally:
                    self.game.stop()

    def test_menu_definition_missing_or_damaged(self):
        for name, content in (("missing", None), ("cut in half", truncated(MENU)),
                              ("a page left open", MENU.replace(b"</page>", b"", 1))):
            with self.subTest(name):
                self.game = Game(self.xvfb)
                try:
                    self.damage("data/menu.xml", content)
                    window = self.start_window()
                    # No pages: the front face is a blank, untextured square.
                    face = MenuFace(480)
                    x0, y0 = (int(v) + 10 for v in face.to_window(0, 0))
                    x1, y1 = (int(v) - 10 for v in face.to_window(256, 256))

                    def blank():
                        square = self.game.grab(window)[y0:y1, x0:x1]
                        return square.min() > 200 and (square.max(axis=(0, 1)) - square.min(axis=(0, 1))).max() < 30

                    wait_until(blank, PAGE_TIMEOUT_S, 0.3, "a blank front face")
                    self.assertEqual(self.log_lines(), [], "a missing menu is not an error of the log")
                    # Every item is the placeholder, a Quit button: confirming ends the program.
                    confirm(self.game, window, lambda: self.game.press(window, "Return"),
                            lambda: self.game.process.poll() is not None)
                    self.assertEqual(self.game.wait(20), 0)
                    self.assertEqual(self.game.read("user.xml"), DEFAULT_SETTINGS)
                finally:
                    self.game.stop()


if __name__ == "__main__":
    unittest.main()
