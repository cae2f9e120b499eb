"""The real game's sound: the menu tune reaches the audio device in the menus,
the two switches in user.xml silence them, and a machine without a sound
device still starts and ends cleanly."""
import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
from vexa_harness import Game, wait_until  # noqa: E402

from game_case import XvfbCase  # noqa: E402

MUTED = """<settings>
\t<sfx>
\t\t<mutesfx>1</mutesfx>
\t\t<mutemusic>1</mutemusic>
\t</sfx>
</settings>
"""


# Three seconds of the mixer's 44.1 kHz stereo output, in samples: the menus
# are listened to for that long (by what has been mixed, not by the clock).
LISTENED = 3 * 44100 * 2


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


def mixed(path):
    """The sound the disk driver has written so far: (loudest sample, samples), (0, 0) before the file exists."""
    return loudest_sample(path) if os.path.exists(path) else (0, 0)


class GameAudio(XvfbCase):
    def play_menus(self, done, settings=None, **variables):
        """Starts the game, leaves it in the menus until done(game) holds,
        closes its window; the game's folder."""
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
        wait_until(lambda: done(game), 60, 0.1, "the game to play its menus long enough")
        game.close_window(window)
        self.assertEqual(game.wait(15), 0, "the game did not end with status 0")
        return game

    def disk_output(self, done, settings=None):
        """The menus played until done((loudest sample, samples)) holds for what the mixer has written."""
        game = self.play_menus(lambda g: done(mixed(g.path("audio.raw"))), settings, SDL_AUDIODRIVER="disk",
                               SDL_DISKAUDIOFILE="{folder}/audio.raw")
        return loudest_sample(game.path("audio.raw"))

    def test_the_menu_tune_plays_in_the_menus(self):
        # Until the tune is heard, or for as long as the muted menus below are listened to.
        peak, samples = self.disk_output(lambda out: (out[0] > 1000 and out[1] > 44100) or out[1] >= LISTENED)
        self.assertGreater(samples, 44100, "less than half a second of sound was mixed")
        self.assertGreater(peak, 1000, "the menus were silent")

    def test_sound_muted_in_the_settings_keeps_the_menus_silent(self):
        peak, samples = self.disk_output(lambda out: out[1] >= LISTENED, MUTED)
        self.assertGreater(samples, 44100, "the mixer did not run")
        self.assertEqual(peak, 0)

    def test_without_a_sound_device_the_game_runs_silent(self):
        # Menu frames drawn past the start, where the mixer would have reported a fault.
        game = self.play_menus(lambda g: g.swaps() >= 30, SDL_AUDIODRIVER="nonexistent")
        log = game.path("runtime.log")
        if os.path.exists(log):
            self.assertNotIn(b"ERROR", game.read("runtime.log", "rb"))


if __name__ == "__main__":
    unittest.main()
