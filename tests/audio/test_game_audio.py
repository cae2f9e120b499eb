"""The real game's sound: the menu tune reaches the audio device in the menus,
the two switches in user.xml silence them, and a machine without a sound
device still starts and ends cleanly."""
import os
import struct
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
from vexa_harness import Game  # noqa: E402

from game_case import XvfbCase  # noqa: E402

MUTED = """<settings>
\t<sfx>
\t\t<mutesfx>1</mutesfx>
\t\t<mutemusic>1</mutemusic>
\t</sfx>
</settings>
"""


class AudioDriver:
    """The private X server, with SDL told which audio driver to use."""

    def __init__(self, xvfb, **variables):
        self.xvfb = xvfb
        self.display = xvfb.display
        self.variables = variables

    def env(self):
        env = self.xvfb.env()
        env.update(self.variables)
        return env


def loudest_sample(path):
    """The largest magnitude in a file of signed 16-bit little-endian samples."""
    with open(path, "rb") as f:
        data = f.read()
    count = len(data) // 2
    return max((abs(v) for v in struct.unpack("<%dh" % count, data[: count * 2])), default=0), count


class GameAudio(XvfbCase):
    def play_menus(self, seconds, settings=None, **variables):
        """Starts the game, leaves it in the menus, closes its window; the game's folder."""
        game = Game(None, copy_data=False)
        self.addCleanup(game.stop)
        if settings is not None:
            with open(game.path("user.xml"), "w") as f:
                f.write(settings)
        for name, value in variables.items():
            variables[name] = value.replace("{folder}", game.folder)
        game.xvfb = AudioDriver(self.xvfb, **variables)
        game.start()
        window = game.window()
        time.sleep(seconds)
        game.close_window(window)
        self.assertEqual(game.wait(15), 0, "the game did not end with status 0")
        return game

    def disk_output(self, settings=None):
        game = self.play_menus(3.0, settings, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE="{folder}/audio.raw")
        return loudest_sample(game.path("audio.raw"))

    def test_the_menu_tune_plays_in_the_menus(self):
        peak, samples = self.disk_output()
        self.assertGreater(samples, 44100, "less than half a second of sound was mixed")
        self.assertGreater(peak, 1000, "the menus were silent")

    def test_sound_muted_in_the_settings_keeps_the_menus_silent(self):
        peak, samples = self.disk_output(MUTED)
        self.assertGreater(samples, 44100, "the mixer did not run")
        self.assertEqual(peak, 0)

    def test_without_a_sound_device_the_game_runs_silent(self):
        game = self.play_menus(1.5, SDL_AUDIODRIVER="nonexistent")
        log = game.path("runtime.log")
        if os.path.exists(log):
            self.assertNotIn(b"ERROR", game.read("runtime.log", "rb"))


if __name__ == "__main__":
    unittest.main()
