"""Window modes and focus on a desktop with a window manager: F1 and left
Alt+Return switch to full screen and back with every texture made again (the
menu still shows its pictures), the window manager sees the window centred,
titled and with its icon, and the full-screen window covering the screen;
the full-screen choice survives a restart; a game runs on while the pointer is away
from its window, and stops while another window has the focus or while it is
minimised (using next to no processor time then), until it is back (sizes
the screen cannot give: test_play_mode_switches.py)."""
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from vexa_harness import (SOURCE_DIR, Game, OtherWindow, centred_picture, cpu_share, differs,  # noqa: E402
                          pixmap_pixels, start_from_page0, topmost_shown, wait_until, window_icon,
                          window_properties)

from game_case import GameCase  # noqa: E402

import numpy  # noqa: E402
from PIL import Image  # noqa: E402

SCREEN = (1280, 1024)
WINDOW = (640, 480)
WINDOW_TIMEOUT_S = 30
PAGE_TIMEOUT_S = 15
# A hard game left alone is over in about 15 s (a miss costs three of the
# fifteen life blocks), so a game that ran on while away would be over.
AWAY_S = 25
# A minimised game draws nothing (the frame counter stands still) and sleeps
# between its looks at the events; one that kept looping would take as much
# of a core as playing, or more. What a core's share is depends on the
# machine, so the two are compared, with a wide margin.
MINIMISED_SHARE_OF_PLAYING = 0.25
# Long enough that a few scheduler ticks more or less do not count.
CPU_SAMPLE_S = 4.0
# The life bar of the side panel in a 640 x 480 window, and what counts as a
# lit block there (strongly coloured, unlike the panel's dark frame).
LIFE_BAR = (slice(125, 305), slice(530, 605))
# The other window sits in the screen's top-left corner, clear of the centred game window.
OTHER = (0, 0, 240, 160)


def life_lit(pixels):
    bar = pixels[LIFE_BAR]
    return int(((bar.max(axis=2) - bar.min(axis=2)) > 100).sum())


def game_over(pixels):
    """The orange GAME OVER sign, wide across the play area (an orange shape
    in flight is far narrower)."""
    band = pixels[150:230, 0:470]
    orange = (band[:, :, 0] > 200) & (band[:, :, 1] > 50) & (band[:, :, 1] < 150) & (band[:, :, 2] < 90)
    return int(orange.sum()) > 3000 and int(orange.any(axis=0).sum()) > 200


def f1(game):
    return lambda changed: game.hold_until("F1", changed, message="the mode to change")


def left_alt_return(game):
    return lambda changed: game.hold_until("alt+Return", changed, message="the mode to change")


class Modes(GameCase):
    XVFB_SCREEN = "%dx%dx24" % SCREEN

    def centre(self, pixels):
        """The picture of a full-screen mode: 4:3 across the screen's width, bars above and below."""
        x, y, w, h = centred_picture(*SCREEN)
        return pixels[y:y + h, x:x + w]

    def assert_page0(self, window, full_screen):
        def shown():
            pixels = self.game.grab(window)
            if not full_screen:
                return self.pictures.shown(pixels) == "page0"
            # Drawn this large the page's texture is too soft to tell page 0
            # from its paused copy, which differs only in its labels.
            return self.pictures.shown(self.centre(pixels), margin=1.0) in ("page0", "page0_paused")

        wait_until(shown, PAGE_TIMEOUT_S, 0.3, "page 0 with its pictures")

    def assert_full_screen(self, window):
        """What a player sees: a window on top of every other, covering the
        screen, with the focus (the window manager's active window is the
        game's); whether the window manager manages it depends on the SDL
        (the classic one bypasses it, SDL2 asks it for full screen)."""
        self.assertEqual(topmost_shown(self.game.windows(), *SCREEN)[0], int(window), "on top")
        self.assertEqual(self.game.geometry(window), (0, 0) + SCREEN)
        wait_until(lambda: self.game.active_window() in (int(window), self.game.managed_window()), WINDOW_TIMEOUT_S,
                   0.05, "the full-screen game to have the focus")

    def assert_windowed(self, window, size=WINDOW):
        """As the window manager sees it: its own window, titled, with the
        game's icon, framed and centred on the screen, neither full screen nor hidden."""
        windows = {w[0]: w for w in self.game.windows()}
        self.assertIn(int(window), windows)
        shown = windows[int(window)]
        self.assertTrue(shown.managed, "the window manager manages the window")
        self.assertEqual(shown[4:], size)
        self.assertNotIn(SCREEN, [w[4:] for w in self.game.game_windows()])
        properties = window_properties(self.xvfb.display, window)
        self.assertEqual((properties["_NET_WM_NAME"], properties["WM_NAME"], properties["WM_ICON_NAME"]),
                         ("Vexa", "Vexa", "vexa"))
        self.assertEqual(properties["WM_STATE"], 1, "normal, not iconic")
        for state in ("_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_HIDDEN"):
            self.assertNotIn(state, properties["_NET_WM_STATE"])
        frame = self.game.geometry(shown.frame)
        self.assertEqual(frame[:2], ((SCREEN[0] - size[0]) // 2, (SCREEN[1] - size[1]) // 2),
                         "the frame is placed where the game centres it")
        icon = window_icon(self.xvfb.display, window)
        self.assertIsNotNone(icon, "the window has an icon")
        with Image.open(os.path.join(SOURCE_DIR, "data", "vexa.png")) as picture:
            expected = numpy.asarray(picture.convert("RGBA")).astype(int)
        self.assertEqual(icon.shape[:2], expected.shape[:2])
        opaque = expected[:, :, 3] > 128
        self.assertGreater(int(opaque.sum()), 0)
        self.assertLess(float(numpy.abs(icon - expected[:, :, :3]).sum(axis=2)[opaque].mean()), 8.0,
                        "the icon is the game's picture")

    def full_screen_window(self, toggle):
        window = self.game.change_window(toggle, size=SCREEN, timeout=WINDOW_TIMEOUT_S)
        self.assert_full_screen(window)
        self.game.focus(window)
        return window

    def windowed(self, toggle=None):
        if toggle is None:
            window = self.game.main_window(size=WINDOW, timeout=WINDOW_TIMEOUT_S)
        else:
            window = self.game.change_window(toggle, size=WINDOW, timeout=WINDOW_TIMEOUT_S)
        self.assert_windowed(window)
        self.game.focus(window)
        return window

    def test_f1_and_left_alt_return_switch_to_full_screen_and_back(self):
        self.game.start()
        window = self.windowed()
        self.assert_page0(window, False)
        for name, toggle in (("F1", f1(self.game)), ("left Alt+Return", left_alt_return(self.game))):
            with self.subTest(name):
                window = self.full_screen_window(toggle)
                self.assert_page0(window, True)
                window = self.windowed(toggle)
                self.assert_page0(window, False)

        # Full screen when the game ends is full screen at the next start.
        window = self.full_screen_window(f1(self.game))
        self.assert_page0(window, True)
        self.game.close_window(window)
        self.assertEqual(self.game.wait(20), 0)
        self.assertIn("\t\t<fullscreen>1</fullscreen>\n", self.game.read("user.xml"))
        self.game.start()
        window = self.game.main_window(size=SCREEN, timeout=WINDOW_TIMEOUT_S)
        self.assert_full_screen(window)
        self.assert_page0(window, True)
        self.assertFalse(os.path.exists(self.game.path("runtime.log")), "no mode change failed")

    def test_a_game_runs_on_without_the_pointer_and_stops_without_the_focus(self):
        other = OtherWindow(self.xvfb.display, *OTHER)
        self.addCleanup(other.close)
        wait_until(lambda: any(w[0] == other.id for w in self.game.windows()), WINDOW_TIMEOUT_S, 0.2,
                   "the other window")
        for name, case in (("the pointer leaves and comes back", self.pointer_leaves),
                           ("another window takes the focus", self.focus_taken),
                           ("minimised through the window manager", self.minimised)):
            with self.subTest(name):
                self.game = Game(self.xvfb)
                try:
                    window = self.start_window()
                    self.assert_page0(window, False)
                    start_from_page0(self.game, window, self.pictures, 2)  # hard
                    case(window, other)
                finally:
                    self.game.stop()

    def pointer_leaves(self, window, other):
        """Onto the other window and back, the focus staying with the game: it goes on."""
        self.game.point_screen(OTHER[0] + OTHER[2] // 2, OTHER[1] + OTHER[3] // 2)
        before, drawn = life_lit(self.game.grab(window)), self.game.swaps()
        wait_until(lambda: life_lit(self.game.grab(window)) < before, 30, 0.2, "the life to fall, the pointer away")
        self.assertGreater(self.game.swaps(), drawn + 10, "frames drawn while the pointer is away")
        self.assertEqual(self.game.active_window(), int(window), "the focus stayed with the game")
        self.game.point(window, 20, 20)
        wait_until(lambda: game_over(self.game.grab(window)), 60, 0.3, "the game to end")

    def focus_taken(self, window, other):
        self.game.activate(other.id)
        self.assertEqual(self.game.active_window(), other.id)
        left = []

        def nothing_moves():
            left.append(self.game.grab(window))
            time.sleep(AWAY_S - 1.0)
            self.assertLess(differs(left[0], self.game.grab(window)), 0.001, "nothing is drawn while away")

        self.stops_until_back(window, nothing_moves)

    def minimised(self, window, other):
        playing = cpu_share(self.game.process.pid, CPU_SAMPLE_S)
        self.game.minimise(window)
        properties = window_properties(self.xvfb.display, window)
        self.assertIn("_NET_WM_STATE_HIDDEN", properties["_NET_WM_STATE"])
        self.assertEqual(properties["WM_STATE"], 3, "iconic")

        def sleeping():
            # Called once the game has stopped drawing: the change has settled.
            away = cpu_share(self.game.process.pid, CPU_SAMPLE_S)
            self.assertLess(away, playing * MINIMISED_SHARE_OF_PLAYING,
                            "minimised it sleeps: %.3f of a core, %.3f playing" % (away, playing))

        self.stops_until_back(window, sleeping)
        self.assertEqual(window_properties(self.xvfb.display, window)["WM_STATE"], 1, "restored")

    def stops_until_back(self, window, check_away):
        """Away for longer than the whole game would last if it ran on: no
        frame is drawn and nothing moves; given the focus again, the game
        goes on from there until it is over."""
        drawn = self.game.quiet()  # a frame in flight when the focus went may still be drawn
        seen = self.game.grab(window)
        self.assertFalse(game_over(seen), "away before the game could end")
        started = time.time()
        check_away()
        time.sleep(max(0.0, AWAY_S - (time.time() - started)))
        self.assertEqual(self.game.swaps(), drawn, "no frame drawn while away")
        self.assertIsNone(self.game.process.poll())
        self.game.activate(window)
        self.game.frames(3)  # a restored window shows nothing until the game draws again
        back = self.game.grab(window)
        self.assertFalse(game_over(back), "the game ran on while away")
        # The game goes on from there: the life falls again until the game is over.
        wait_until(lambda: life_lit(self.game.grab(window)) < life_lit(back), 30, 0.2, "the game to run again")
        wait_until(lambda: game_over(self.game.grab(window)), 60, 0.3, "the game to end")


def unused_display():
    """A display name no X server answers at."""
    for number in range(900, 1900):
        if not any(os.path.exists(path % number) for path in ("/tmp/.X11-unix/X%d", "/tmp/.X%d-lock")):
            return ":%d" % number
    raise RuntimeError("every display from :900 to :1899 is taken")


class NoWindow(GameCase):
    """A start-up that cannot make any window ends with a failure status and
    says why where whoever started it looks (standard error), as well as in
    runtime.log."""

    def test_a_start_without_any_window_fails_and_says_why(self):
        missing_gl = os.path.join(self.game.folder, "nowhere", "libGL.so.1")
        cases = (("no X server at DISPLAY", {"DISPLAY": unused_display()}),
                 # SDL 1.2 and SDL2 (under sdl12-compat) each read their own name for the GL library.
                 ("no OpenGL library", {"SDL_VIDEO_GL_DRIVER": missing_gl, "SDL_OPENGL_LIBRARY": missing_gl}))
        for name, changes in cases:
            with self.subTest(name):
                env = self.xvfb.env()
                env.update(changes)
                run = subprocess.run([self.game.path("vexa")], cwd="/", env=env, capture_output=True, text=True,
                                     timeout=120)
                self.assertNotEqual(run.returncode, 0, run.stderr)
                logged = [line for line in self.game.read("runtime.log").splitlines() if line.strip()]
                self.assertTrue(logged and "Sizing Window" in logged[-1], logged)
                self.assertIn("vexa: " + logged[-1].strip(), run.stderr.splitlines())


if __name__ == "__main__":
    unittest.main()
