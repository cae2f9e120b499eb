"""The real game on a desktop with a window manager, after a new video mode
made in the menus: left Alt+Return twice, or another window size in the
options. The new window's own focus loss, if it comes at all, comes at
once; the player's first click into another window afterwards must stop the
game as every other one does (it used to be taken for the mode's own and
swallowed, and the game played on, unseen, to its end)."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from vexa_harness import FRAME_TIMEOUT_S, OtherWindow, start_from_page0, wait_until  # noqa: E402

from game_case import GameCase  # noqa: E402

WINDOW = (640, 480)
LARGER = (800, 600)
WINDOW_TIMEOUT_S = 30
HARD = 2  # page 0's item
# A game away from the focus draws nothing; one still playing draws hundreds of frames in this time.
STILL_S = 1.0


class FocusAfterModeChange(GameCase):
    def focused(self, window):
        """The game's window given the focus, and the game drawing again with it: the
        other window, mapped just before, may take the focus when a busy window
        manager gets round to it."""
        self.game.focus(window)
        wait_until(lambda: self.game.active_window() in (int(window), self.game.managed_window()), FRAME_TIMEOUT_S,
                   0.05, "the game's window to have the focus")
        self.game.frames(3)

    def alt_return_twice(self, window):
        for size in ((self.xvfb_width, self.xvfb_height), WINDOW):
            self.focused(window)
            window = self.game.change_window(lambda changed: self.game.hold_until("alt+Return", changed), size=size,
                                             timeout=WINDOW_TIMEOUT_S)
            self.game.focus(window)
        return window

    def larger_window_in_the_options(self, window):
        pages = self.pages
        options = next(i for i, item in enumerate(pages[0]) if item.get("action") == "3" and item.get("value") == "2")
        self.focused(window)
        self.go(window, 0, options, "page2")
        self.choose(window, 2, next(i for i, item in enumerate(pages[2]) if item.get("stat") == "0"))
        window = self.game.change_window(lambda changed: self.game.hold_until("Right", changed), size=LARGER,
                                         timeout=WINDOW_TIMEOUT_S)
        self.game.focus(window)
        self.page_shown(window, "page2")
        self.game.press(window, "Escape")
        return window

    def test_the_first_focus_loss_after_a_new_mode_stops_the_game(self):
        self.xvfb_width, self.xvfb_height = (int(n) for n in self.XVFB_SCREEN.split("x")[:2])
        other = OtherWindow(self.xvfb.display, 0, 0, 240, 160)
        self.addCleanup(other.close)
        for name, change in (("left Alt+Return twice", self.alt_return_twice),
                             ("a larger window in the options", self.larger_window_in_the_options)):
            with self.subTest(name):
                self.game.stop()
                self.game = type(self.game)(self.xvfb)
                window = self.start_window()
                self.page_shown(window, "page0")
                window = change(window)
                start_from_page0(self.game, window, self.pictures, HARD)
                self.game.frames(10)

                self.game.activate(other.id)
                try:
                    drawn = self.game.quiet(STILL_S, timeout=FRAME_TIMEOUT_S)
                except AssertionError:
                    self.fail("the game played on with another window focused")

                # And it plays on once the player is back.
                self.game.activate(window)
                self.game.frames(3, since=drawn)
                self.game.activate(other.id)
                self.game.quiet(STILL_S, timeout=FRAME_TIMEOUT_S)


if __name__ == "__main__":
    unittest.main()
