"""The game starts from any folder, shows its window, writes its settings,
and ends cleanly when the window is closed or left Alt+F4 is pressed."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from game_case import GameCase  # noqa: E402

SETTINGS_LINES = 43


class Lifecycle(GameCase):
    def start_and_wait_for_window(self):
        self.game.start()
        window = self.game.window()
        settings = self.game.read("user.xml")
        self.assertEqual(settings.count("\n"), SETTINGS_LINES)
        self.assertTrue(settings.startswith("<settings>\n\t<gfx>\n"))
        os.remove(self.game.path("user.xml"))
        self.game.frames(10)
        return window

    def assert_ended_cleanly(self):
        status = self.game.wait(10)
        self.assertEqual(status, 0, "the game did not end with status 0 within 10 s")
        # Shut-down saves the settings again.
        self.assertEqual(self.game.read("user.xml").count("\n"), SETTINGS_LINES)
        log = self.game.path("runtime.log")
        if os.path.exists(log):
            for line in self.game.read("runtime.log", "rb").split(b"\r\n"):
                self.assertTrue(line == b"" or line.startswith(b"ERROR: "), line)

    def test_closing_the_window_ends_the_game(self):
        window = self.start_and_wait_for_window()
        self.game.close_window(window)
        self.assert_ended_cleanly()

    def test_left_alt_f4_ends_the_game(self):
        window = self.start_and_wait_for_window()
        self.game.key(window, "alt+F4")
        self.assert_ended_cleanly()


if __name__ == "__main__":
    unittest.main()
