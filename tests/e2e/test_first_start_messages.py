"""What a newcomer's machine says back, through the real binary: no display
is one clear line and status 1; no sound device is one line in runtime.log
and nothing of the sound library on the terminal; Web scores with no browser
to start keeps the game on the screen and logs why."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from vexa_harness import confirm, game_binary, wait_until, window_properties  # noqa: E402

from game_case import GameCase  # noqa: E402
from test_play_menus import goto_item  # noqa: E402

NO_DISPLAY = "vexa: vexa needs a graphical session, but DISPLAY is not set\n"
SILENT = "): the game runs silent"
WEB_SCORES_ITEM = 1  # on page 1, the high-score page


class NoDisplay(unittest.TestCase):
    def test_a_start_without_a_display_says_so_in_one_line(self):
        folder = tempfile.mkdtemp(prefix="vexa-nodisplay-")
        self.addCleanup(subprocess.run, ["rm", "-rf", folder])
        base = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "SDL_VIDEODRIVER")}
        for name, changes in (("unset", {}), ("empty", {"DISPLAY": ""}), ("x11 chosen", {"SDL_VIDEODRIVER": "x11"})):
            with self.subTest(name):
                run = subprocess.run([game_binary()], cwd=folder, env=dict(base, **changes), capture_output=True,
                                     text=True, timeout=60)
                self.assertEqual((run.returncode, run.stdout, run.stderr), (1, "", NO_DISPLAY))


class NoSoundDevice(GameCase):
    def test_a_machine_without_sound_plays_silent_and_says_so_in_the_log_only(self):
        # SDL left to choose its driver, as on a player's machine, and every
        # way it has to sound leads nowhere: no sound server, no ALSA device.
        nowhere = tempfile.mkdtemp(prefix="vexa-nosound-")
        self.addCleanup(subprocess.run, ["rm", "-rf", nowhere])
        client = os.path.join(nowhere, "client.conf")
        with open(client, "w") as f:
            f.write("autospawn = no\n")
        alsa = os.path.join(nowhere, "asound.conf")
        open(alsa, "w").close()  # no default device
        self.game.env_changes = {"SDL_AUDIODRIVER": None, "AUDIODEV": None,
                                 "PULSE_SERVER": "unix:" + os.path.join(nowhere, "no-socket"),
                                 "PULSE_CLIENTCONFIG": client, "ALSA_CONFIG_PATH": alsa,
                                 "XDG_RUNTIME_DIR": nowhere, "PIPEWIRE_RUNTIME_DIR": nowhere}
        window = self.start_window()
        self.page_shown(window, "page0")
        self.game.close_window(window)
        self.assertEqual(self.game.wait(30), 0)

        terminal = self.game.read("output.txt", "rb").decode("utf-8", "replace")
        self.assertEqual([line for line in terminal.splitlines() if "ALSA" in line or "alsa" in line], [], terminal)
        logged = self.game.read("runtime.log").splitlines()
        silent = [line for line in logged if line.startswith("No sound device could be opened (")]
        self.assertEqual(len(silent), 1, logged)
        self.assertTrue(silent[0].endswith(SILENT + "\r") or silent[0].endswith(SILENT), silent)


class NoBrowser(GameCase):
    """Web scores with no browser to show the page: the game stays on the
    screen and drawing, and runtime.log says why."""

    def web_scores(self):
        window = self.start_window()
        self.page_shown(window, "page0")
        self.go(window, 0, goto_item(self.pages, 0, 1), "page1")
        self.choose(window, 1, WEB_SCORES_ITEM)
        log = self.game.path("runtime.log")

        def logged():
            if not os.path.exists(log):
                return None
            lines = [line for line in self.game.read("runtime.log").splitlines() if "World::WebScores" in line]
            return lines or None

        confirm(self.game, window, lambda: self.game.press(window, "Return"), logged)
        lines = logged()
        # One line a press (a press the busy game missed is made again).
        self.assertEqual(len(set(lines)), 1, lines)
        self.assertIn("no browser could be started for http://", lines[0])
        # Still on the screen and drawing: not minimised for a page that never comes.
        self.game.frames()
        self.assertEqual(window_properties(self.xvfb.display, window)["WM_STATE"], 1)
        self.assertTrue(self.is_shown(window, "page1"))
        self.assertIsNone(self.game.process.poll())
        return lines[0]

    def test_no_opener_at_all(self):
        self.game.stand_in_opener = False
        self.assertIn("xdg-open was not found on PATH", self.web_scores())

    def test_an_opener_that_finds_no_browser(self):
        # xdg-open of a bare system: it says so and ends with its status 3.
        bin_dir = tempfile.mkdtemp(prefix="vexa-opener-")
        self.addCleanup(subprocess.run, ["rm", "-rf", bin_dir])
        with open(os.path.join(bin_dir, "xdg-open"), "w") as f:
            f.write("#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n")
        os.chmod(os.path.join(bin_dir, "xdg-open"), 0o755)
        self.game.env_changes = {"PATH": bin_dir + os.pathsep + os.environ.get("PATH", "")}
        self.assertIn("xdg-open ended with status 3 (it found no browser)", self.web_scores())


if __name__ == "__main__":
    unittest.main()
