"""Games played through the menus of the real binary: at easy the cube turns
by keys and by dragging and comes to rest, Escape opens the pause menu and
Resume goes on; at hard, left alone, the game ends in the name entry, the
name reaches scores.xml and the menu turns to the high-score page that lists
it."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from vexa_harness import MenuFace, confirm, differs, start_from_page0, wait_until  # noqa: E402

from game_case import GameCase, enter_name  # noqa: E402

from test_play_menus import DEFAULT_SETTINGS  # noqa: E402
from test_scores_e2e import read_lists, scores_xml  # noqa: E402

PAGE_TIMEOUT_S = 15
# The cube (its front, top and right sides) in the square play area of a
# 640 x 480 window.
CUBE = (slice(188, 262), slice(208, 288))
CUBE_CENTRE = (236, 233)
# Longer than a quarter turn of the cube takes.
TURN_S = 0.6
NAME = "Ria Vo"
# Every hard list entry is beaten by any score, so the game always asks for a name.
LOW_SCORES = [("Low%d" % i, -10 - i) for i in range(10)]


class Games(GameCase):
    def setUp(self):
        super().setUp()
        # A calm scene: no animated background grid behind the cube.
        with open(self.game.path("user.xml"), "w") as f:
            f.write(DEFAULT_SETTINGS.replace("<background>1</background>", "<background>0</background>"))
        # Scores go to a port where nothing listens, never out of this machine.
        with open(self.game.path("data/scoreserver.txt"), "w") as f:
            f.write("127.0.0.1:9\n")

    def start_game(self, item):
        """A new game from page 0: item 0 easy, 2 hard."""
        window = self.start_window()
        start_from_page0(self.game, window, self.pictures, item)
        return window

    def cube(self, window):
        return self.game.grab(window)[CUBE]

    def settled(self, window, timeout=30):
        """The cube's picture once it has stopped changing."""
        last = [self.cube(window)]

        def still():
            time.sleep(0.3)
            now = self.cube(window)
            steady = differs(now, last[0]) < 0.05
            last[0] = now
            return [now] if steady else None

        return wait_until(still, timeout, 0.0, "the cube to come to rest")[0]

    def assert_turns(self, window, turn, rest_change=0.15):
        before = self.settled(window)
        changed = []

        def sample():
            changed.append(differs(self.cube(window), before))
            return changed[-1]

        turn(sample)
        after = self.settled(window)
        self.assertGreater(max(changed + [differs(after, before)]), 0.15, "the cube moved")
        self.assertGreater(differs(after, before), rest_change, "other sides face the viewer")

    def test_easy_game_turns_by_keys_and_drag_and_pauses(self):
        window = self.start_game(0)
        for key in ("w", "s", "a", "d", "q", "e"):
            with self.subTest(key=key):
                def by_key(sample, key=key):
                    # A press starts a quarter turn that takes a moment: looked
                    # at throughout. One that moved nothing is made again, as a
                    # player would (the game takes no step while the last one
                    # still snaps, and a cube that looked at rest may have been
                    # a game that drew no frame for a moment); one that turned
                    # the cube never is.
                    confirm(self.game, window, lambda: (self.game.focus(window), self.game.hold(key)),
                            lambda: sample() > 0.15, wait=TURN_S, interval=0.0)
                # A roll keeps the front side facing the viewer, only turned in
                # place (a ring or hexagon looks almost the same): only the
                # two sides seen at the edges change.
                self.assert_turns(window, by_key, 0.05 if key in ("q", "e") else 0.15)

        def by_drag(sample):
            x, y = CUBE_CENTRE
            self.game.point(window, x, y)
            self.game.frames()
            self.game.button_down(1)
            try:
                for step in range(1, 9):
                    self.game.point(window, x + 10 * step, y + 4 * step)
                    self.game.frames()
                sample()  # still held: the cube follows the pointer
            finally:
                self.game.button_up(1)
            self.game.point(window, 20, 20)

        self.assert_turns(window, by_drag)

        # Escape: the pause menu on page 0 with its paused pictures.
        confirm(self.game, window, lambda: self.game.press(window, "Escape"),
                lambda: self.pictures.shown(self.game.grab(window)) == "page0_paused")
        # Resume is the pause menu's first item, selected when it opens.
        confirm(self.game, window, lambda: self.game.press(window, "Return"),
                lambda: self.pictures.shown(self.game.grab(window)) is None)
        # The menu can still be turning away when its picture is no longer
        # recognised, and a key pressed then is the menu's: a press that moved
        # nothing is made again, one that turned the cube never is.
        before = self.settled(window)
        confirm(self.game, window, lambda: (self.game.focus(window), self.game.hold("d")),
                lambda: differs(self.cube(window), before) > 0.15)
        self.assertGreater(differs(self.settled(window), before), 0.15, "other sides face the viewer")
        self.assertIsNone(self.game.process.poll())

    def test_hard_game_over_enters_the_name_and_shows_the_high_scores(self):
        with open(self.game.path("scores.xml"), "w") as f:
            f.write(scores_xml([LOW_SCORES, LOW_SCORES, LOW_SCORES]))
        window = self.start_game(2)
        # Left alone, every shape misses; the name entry opens when the life is gone.
        deadline = time.time() + 120
        entered = enter_name(self.game, window, NAME, deadline)
        self.assertTrue(entered, "no name entry took %r" % NAME)
        lists = read_lists(self.game.read("scores.xml"))
        self.assertEqual(lists[:2], [LOW_SCORES, LOW_SCORES])
        self.assertEqual(lists[2][0][0], NAME)
        self.assertEqual(lists[2][1:], LOW_SCORES[:9])

        # Then the menu turns to page 1, the high scores of the level just played, the name on top.
        wait_until(lambda: self.pictures.shown(self.game.grab(window)) == "page1", 30, 0.3, "the high-score page")
        pixels = self.game.grab(window)
        face = MenuFace(480)
        x0, y0 = (int(v) for v in face.to_window(30, 62))
        x1, y1 = (int(v) for v in face.to_window(226, 76))
        first_row = pixels[y0:y1, x0:x1]
        white = (first_row.min(axis=2) > 180).sum()
        self.assertGreater(white, 40, "the first row of the list shows text")


class GamesWithoutWindowManager(Games):
    """Some players run the game alone on an X server (a kiosk, xinit): no
    window manager frames, places or focuses its window, the keyboard focus
    follows the pointer. It must start, play and quit there too."""

    WINDOW_MANAGER = False
    # Only the short game below; the others are played under the window manager.
    test_easy_game_turns_by_keys_and_drag_and_pauses = None
    test_hard_game_over_enters_the_name_and_shows_the_high_scores = None

    def test_starts_plays_and_quits_on_a_bare_x_server(self):
        window = self.start_game(0)
        self.assertIsNone(self.game.managed_window(), "nothing manages the window")

        def by_key(sample):
            # As under a window manager: a press that moved nothing (the game
            # had not yet taken the keys since the start) is made again.
            confirm(self.game, window, lambda: self.game.hold("d"), lambda: sample() > 0.15, wait=TURN_S,
                    interval=0.0)

        self.assert_turns(window, by_key)
        confirm(self.game, window, lambda: self.game.press(window, "Escape"),
                lambda: self.pictures.shown(self.game.grab(window)) == "page0_paused")
        self.game.key(window, "alt+F4")
        self.assertEqual(self.game.wait(20), 0)
        self.assertIn("<settings>", self.game.read("user.xml"))


if __name__ == "__main__":
    unittest.main()
