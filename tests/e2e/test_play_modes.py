"""Window modes and focus: F1 and left Alt+Return switch to full screen and
back with every texture made again (the menu still shows its pictures), the
full-screen choice survives a restart, and a game whose window loses the
focus or is hidden stops until the window comes back (sizes the screen
cannot give: test_play_mode_switches.py)."""
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from vexa_harness import Game, confirm, differs, start_from_page0, wait_until  # noqa: E402

from game_case import GameCase  # noqa: E402

SCREEN = (1280, 1024)
WINDOW = (640, 480)
WINDOW_TIMEOUT_S = 30
PAGE_TIMEOUT_S = 15
# A hard game left alone is over in about 15 s (a miss costs three of the
# fifteen life blocks), so a game that ran on while away would be over.
AWAY_S = 25
# The life bar of the side panel in a 640 x 480 window, and what counts as a
# lit block there (strongly coloured, unlike the panel's dark frame).
LIFE_BAR = (slice(125, 305), slice(530, 605))


def life_lit(pixels):
    bar = pixels[LIFE_BAR]
    return int(((bar.max(axis=2) - bar.min(axis=2)) > 100).sum())


def game_over(pixels):
    """The orange GAME OVER sign, wide across the play area (an orange shape
    in flight is far narrower)."""
    band = pixels[150:230, 0:470]
    orange = (band[:, :, 0] > 200) & (band[:, :, 1] > 50) & (band[:, :, 1] < 150) & (band[:, :, 2] < 90)
    return int(orange.sum()) > 3000 and int(orange.any(axis=0).sum()) > 200


class Modes(GameCase):
    XVFB_SCREEN = "%dx%dx24" % SCREEN

    def centre(self, pixels):
        """The 640 x 480 picture of a full-screen mode, drawn in the middle of the screen."""
        x = (SCREEN[0] - WINDOW[0]) // 2
        y = (SCREEN[1] - WINDOW[1]) // 2
        return pixels[y:y + WINDOW[1], x:x + WINDOW[0]]

    def assert_page0(self, window, full_screen):
        def shown():
            pixels = self.game.grab(window)
            return self.pictures.shown(self.centre(pixels) if full_screen else pixels) == "page0"

        wait_until(shown, PAGE_TIMEOUT_S, 0.3, "page 0 with its pictures")

    def full_screen_window(self):
        window = self.game.main_window(size=SCREEN, timeout=WINDOW_TIMEOUT_S)
        self.assertEqual(self.game.geometry(window), (0, 0) + SCREEN)
        titled = [w for w in self.game.windows() if w[1] == "Vexa"]
        self.assertEqual(titled, [], "a full-screen window has no title")
        self.game.focus(window)
        return window

    def windowed(self):
        window = self.game.main_window(size=WINDOW, timeout=WINDOW_TIMEOUT_S)
        self.assertIn((int(window), "Vexa"), [w[:2] for w in self.game.windows()], "a window has its title")
        self.game.focus(window)
        return window

    def switch(self, window, toggle, size):
        """Toggles until the only large window has the given size."""
        def done():
            sizes = [w[4:] for w in self.game.windows() if w[4] > 64 and w[5] > 64]
            return size in sizes and (size == SCREEN or SCREEN not in sizes)

        confirm(self.game, window, lambda: toggle(window), done)

    def alt_return(self, window):
        self.game.focus(window)
        self.game.xdotool("keydown", "Alt_L", "sleep", "0.1", "keydown", "Return", "sleep", "0.15", "keyup", "Return",
                          "sleep", "0.1", "keyup", "Alt_L")
        time.sleep(0.3)

    def test_f1_and_left_alt_return_switch_to_full_screen_and_back(self):
        self.game.start()
        window = self.windowed()
        self.assert_page0(window, False)
        for name, toggle in (("F1", lambda w: self.game.press(w, "F1")), ("left Alt+Return", self.alt_return)):
            with self.subTest(name):
                self.switch(window, toggle, SCREEN)
                window = self.full_screen_window()
                self.assert_page0(window, True)
                self.switch(window, toggle, WINDOW)
                window = self.windowed()
                self.assert_page0(window, False)

        # Full screen when the game ends is full screen at the next start.
        self.switch(window, lambda w: self.game.press(w, "F1"), SCREEN)
        window = self.full_screen_window()
        self.assert_page0(window, True)
        self.game.close_window(window)
        self.assertEqual(self.game.wait(20), 0)
        self.assertIn("\t\t<fullscreen>1</fullscreen>\n", self.game.read("user.xml"))
        self.game.start()
        window = self.full_screen_window()
        self.assert_page0(window, True)
        self.assertFalse(os.path.exists(self.game.path("runtime.log")), "no mode change failed")

    def test_a_game_stops_while_its_window_is_left_or_hidden(self):
        other = subprocess.Popen(["xmessage", "-geometry", "+0+0", "another window"], env=self.xvfb.env(),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_until(lambda: any(w[1] == "xmessage" for w in self.game.windows()), WINDOW_TIMEOUT_S, 0.3,
                       "the other window")

            def leave(window):
                self.game.xdotool("mousemove", "5", "5")  # onto the other window

            def hide(window):
                self.game.xdotool("windowunmap", "--sync", window)

            for name, go_away in (("another window takes the pointer and focus", leave), ("window hidden", hide)):
                with self.subTest(name):
                    self.game = Game(self.xvfb)
                    try:
                        self.stops_while_away(go_away)
                    finally:
                        self.game.stop()
        finally:
            other.kill()
            other.wait()

    def stops_while_away(self, go_away):
        self.game.start()
        window = self.windowed()
        self.assert_page0(window, False)
        start_from_page0(self.game, window, self.pictures, 2)  # hard
        # Away at once, for longer than the whole game would last if it ran on.
        go_away(window)
        time.sleep(0.5)
        if go_away.__name__ == "leave":
            left = self.game.grab(window)
            self.assertFalse(game_over(left), "left before the game could end")
            time.sleep(AWAY_S)
            self.assertLess(differs(left, self.game.grab(window)), 0.001, "nothing is drawn while the window is left")
        else:
            time.sleep(AWAY_S)
            self.game.xdotool("windowmap", "--sync", window)
        self.game.focus(window)
        time.sleep(0.5)
        self.assertIsNone(self.game.process.poll())
        back = self.game.grab(window)
        self.assertFalse(game_over(back), "the game ran on while away")
        # The game goes on from there: the life falls again until the game is over.
        wait_until(lambda: life_lit(self.game.grab(window)) < life_lit(back), 30, 0.2, "the game to run again")
        wait_until(lambda: game_over(self.game.grab(window)), 60, 0.3, "the game to end")


if __name__ == "__main__":
    unittest.main()
