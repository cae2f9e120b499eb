"""A turning key rebound in the controls menu: user.xml holds it at once and
after a restart, and the last page of the tutorial names it, reached by
playing the tutorial through as its pages ask."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from vexa_harness import confirm, fake_key, start_from_page0, wait_until  # noqa: E402

from game_case import GameCase  # noqa: E402

import numpy  # noqa: E402

NEW_KEY = ("Shift_R", 303)  # named "right shift", far longer than the "w" it replaces
TEXT_SCALE = 1.18359375
KEY_COLUMN = 150  # the show column of the key pages in data/menu.xml
# The tutorial's texts in a 640 x 480 window: its first line, and the prompt under the page.
FIRST_LINE = (slice(410, 423), slice(0, 470))
PROMPT = (slice(466, 479), slice(0, 470))
# Cube turns that, checked after each, bring every side to every place: three
# rolls and an x turn four times over, then both y sides with their rolls.
# The rebound up key is not among them.
SEARCH = (["q"] * 3 + ["s"]) * 4 + ["a"] + ["q"] * 3 + ["a", "a"] + ["q"] * 3
# Longest the magnet is held on a shape on the page that wants one pulled in.
PULL_S = 1.0


def white(pixels):
    return pixels.min(axis=2) > 180


def contains(band, glyphs):
    """Whether the white pixels of glyphs appear somewhere in band, all but a few."""
    h, w = glyphs.shape
    needed = glyphs.sum()
    for y in range(band.shape[0] - h + 1):
        for x in range(band.shape[1] - w + 1):
            if (band[y:y + h, x:x + w] & glyphs).sum() >= needed - 2:
                return True
    return False


class Keys(GameCase):
    def prompt(self, window):
        shown = self.steady(lambda w: white(self.game.grab(w)[PROMPT]), window)
        return shown is not None and shown.sum() > 50

    def steady(self, read, window):
        """Two reads of a text band a moment apart that agree, so a shape
        flying across the text is not taken for text."""
        first = read(window)
        time.sleep(0.3)
        second = read(window)
        return first if (first ^ second).sum() < 10 else None

    def first_line(self, window):
        return white(self.game.grab(window)[FIRST_LINE])

    def turned(self, window, line):
        """Whether the tutorial shows another page than the one whose first line is given."""
        now = self.steady(self.first_line, window)
        return now is not None and (now ^ line).sum() > 60

    def play_page(self, window, act=None, moves=(None,), message="reading", rounds=3):
        """Does the page's task (act with each move in turn, for some rounds
        at most) until its prompt shows, then confirms it with the key the
        prompt names. A key of the task pressed just after the task was done
        may have confirmed the page already; that is seen by its first line
        changing."""
        line = wait_until(lambda: (lambda l: [l] if l is not None and l.sum() > 100 else None)(
            self.steady(self.first_line, window)), 30, 0.3, "a tutorial page")[0]
        if act:
            for move in list(moves) * rounds:
                act(move)
                if self.prompt(window) or self.turned(window, line):
                    break
            else:
                raise AssertionError("no prompt after " + message)
        if not self.turned(window, line):
            wait_until(lambda: self.prompt(window), 30, 0.3, "the continue prompt after " + message)
            confirm(self.game, window, lambda: self.game.press(window, "space"), lambda: self.turned(window, line))

    def keys(self):
        """The sixteen key bindings in user.xml."""
        return [int(part.split("<")[0]) for part in self.game.read("user.xml").split("<key>")[1:]]

    def test_rebound_turning_key_persists_and_the_tutorial_names_it(self):
        window = self.start_window()
        self.page_shown(window, "page0", 30)
        self.go(window, 0, 5, "page2")  # options
        self.go(window, 2, 7, "page4")  # controls
        up = 1
        self.assertEqual(self.pages[4][up].get("key"), "0", "item 1 of page 4 rebinds the first turning key")
        self.choose(window, 4, up)
        # Return sets the item waiting for a key; the next key pressed is bound and saved at once.
        confirm(self.game, window, lambda: self.game.press(window, "Return", NEW_KEY[0]),
                lambda: self.keys()[0] == NEW_KEY[1])
        self.assertEqual(self.keys()[1:], [115, 97, 100, 113, 101, 32, 13, 273, 274, 276, 275, 282, 19, 271, 308])

        # The key's name as the controls page shows it, in white in the item's box: the page's
        # texts stand at 1.18359375 text units per page unit from (115, 64) of the window.
        x = int(115 + TEXT_SCALE * KEY_COLUMN)
        y = int(64 + TEXT_SCALE * float(self.pages[4][up]["bottom"]))
        box = (slice(y - 16, y + 3), slice(x - 4, x + 110))
        # The selected item's box has a bright frame: select one further down to leave only the name white.
        self.choose(window, 4, up + 3)
        name = wait_until(lambda: (lambda n: [n] if n.sum() > 20 else None)(white(self.game.grab(window)[box])),
                          10, 0.3, "the key's name")[0]
        rows, cols = numpy.nonzero(name)
        glyphs = name[rows.min():rows.max() + 1, cols.min():cols.max() + 1]

        self.game.close_window(window)
        self.assertEqual(self.game.wait(20), 0)
        window = self.start_window()
        self.assertEqual(self.keys()[0], NEW_KEY[1], "the binding holds after a restart")

        # The tutorial, page by page.
        start_from_page0(self.game, window, self.pictures, 3)
        self.play_page(window)                                       # 0: welcome
        # 1: turn the cube, with the rebound key.
        self.play_page(window, lambda key: self.game.press(window, key), [NEW_KEY[0]], "turning the cube")
        self.play_page(window)                                       # 2: it snaps to rest
        # 3: turn the side that matches the shape on its way towards it. A
        # shape that arrives unmatched is followed by another, which may want
        # a side the search has already passed: the search goes on for more
        # rounds, as a player keeps trying.
        self.play_page(window, lambda key: (self.game.press(window, key), time.sleep(0.6)), SEARCH,
                       "turning the matching side to the shape", rounds=8)

        def magnet(_):
            self.game.point(window, 20, 20)
            self.game.hold_button(3)  # a frame that sees it held is the page's goal

        self.play_page(window, magnet, [None] * 10, "holding the magnet")   # 4: the magnet

        def match_and_pull(key):
            # The magnet held until the shape is in and the prompt shows, or
            # as long as a matched shape takes to be pulled in.
            self.game.press(window, key)
            self.game.hold_button_until(3, lambda: self.prompt(window), PULL_S, "the shape to be pulled in")

        # 5: a shape scores; as on page 3, an unmatched shape may be followed
        # by one wanting a side already passed, so the search goes on longer.
        self.play_page(window, match_and_pull, SEARCH, "pulling a matched shape in", rounds=8)

        # 6: the keys, with the rebound one first.
        wait_until(lambda: contains(self.first_line(window), glyphs), 30, 0.5, "page 6 naming the rebound key")

    def test_quitting_while_a_key_item_waits_binds_nothing(self):
        window = self.start_window()
        self.page_shown(window, "page0", 30)
        self.go(window, 0, 5, "page2")  # options
        self.go(window, 2, 7, "page4")  # controls
        before = self.game.read("user.xml")
        self.choose(window, 4, 1)
        self.game.press(window, "Return")  # the item now waits for its key
        self.game.close_window(window)
        self.assertEqual(self.game.wait(20), 0)
        self.assertEqual(self.game.read("user.xml"), before, "the closing did not bind the waiting key")

    def test_right_alt_with_return_is_a_plain_return(self):
        window = self.start_window()
        self.page_shown(window, "page0", 30)
        self.choose(window, 0, 4)  # high scores

        def right_alt_return():
            fake_key(self.xvfb.display, "Alt_R", True)
            self.game.press(window, "Return")
            fake_key(self.xvfb.display, "Alt_R", False)

        confirm(self.game, window, right_alt_return, lambda: self.is_shown(window, "page1"))
        self.assertEqual(self.game.geometry(window)[2:], (640, 480), "still the window, not full screen")
        self.assertIn("<fullscreen>0</fullscreen>", self.game.read("user.xml"))


if __name__ == "__main__":
    unittest.main()
