"""The real game's video modes against keys held long, settings the screen
cannot give and a screen of other proportions: F1 or left Alt+Return held
down across the mode change and long after it switches once; a saved mode
larger than the screen (full screen or a window) still opens the game, in a
640 x 480 window, with one line in the log and the settings of the window in
force; full screen on a wide screen fills its height with the 4:3 picture,
centred between black bars, and the pointer and the keys act on it there."""
import ctypes
import os
import sys
import time
import unittest

import numpy

sys.path.insert(0, os.path.dirname(__file__))
from vexa_harness import MenuFace, centred_picture, topmost_shown, wait_until  # noqa: E402

from game_case import GameCase  # noqa: E402

SCREEN = (1280, 1024)
WINDOW = (640, 480)
WINDOW_TIMEOUT_S = 30
# Frames drawn with the key still down once the new mode is up: far longer
# than the new window needs to see the keys held.
HELD_FRAMES = 400
FRAMES_TIMEOUT_S = 60


def fast_key_repeat(display_name, delay_ms=20, interval_ms=2):
    """Sets the X server's key repeat: a key held down is repeated after
    delay_ms, every interval_ms, as X does (each repeat a release and a press)."""
    xlib = ctypes.cdll.LoadLibrary("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XkbSetAutoRepeatRate.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint]
    xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = xlib.XOpenDisplay(display_name.encode())
    if not display:
        raise RuntimeError("cannot open display " + display_name)
    try:
        core_keyboard = 0x100
        if not xlib.XkbSetAutoRepeatRate(display, core_keyboard, delay_ms, interval_ms):
            raise RuntimeError("the X server keeps its key repeat")
        xlib.XSync(display, 0)
    finally:
        xlib.XCloseDisplay(display)


class ModeSwitches(GameCase):
    XVFB_SCREEN = "%dx%dx24" % SCREEN

    def frames(self):
        """Frames drawn, by the frame counter the harness preloads into every game."""
        return self.game.swaps()

    def large_windows(self):
        """{id: (width, height)} of the game's mapped windows that draw (not its small helper windows)."""
        return {w[0]: (w[4], w[5]) for w in self.game.windows() if w[4] > 64 and w[5] > 64}

    def hold_across_the_switch(self, keys, full_screen):
        """Holds keys until the mode changes, then for HELD_FRAMES more frames,
        lets go, and watches the windows all along: the window of the new mode,
        once up, must stay the one window of that mode to the end."""
        def in_mode(windows):
            return (SCREEN in windows.values()) == full_screen

        window = self.game.main_window(size=SCREEN if not full_screen else WINDOW, timeout=WINDOW_TIMEOUT_S)
        self.game.focus(window)
        for key in keys:
            self.game.xdotool("keydown", key)
        try:
            last = [None]

            def settled():
                # The new mode's windows, once two looks in a row agree. By
                # their sizes: SDL2 may give the new window the id of the old.
                windows = self.large_windows()
                found = windows if in_mode(windows) and windows == last[0] else None
                last[0] = windows
                return found

            seen = wait_until(settled, WINDOW_TIMEOUT_S, 0.02, "the new mode")
            switched_at = self.frames()
            deadline = time.time() + FRAMES_TIMEOUT_S
            while self.frames() < switched_at + HELD_FRAMES:
                self.assertLess(time.time(), deadline, "the game stopped drawing")
                self.assertEqual(self.large_windows(), seen, "switched again while the key was held, frame %d of %d"
                                 % (self.frames() - switched_at, HELD_FRAMES))
        finally:
            for key in reversed(keys):
                self.game.xdotool("keyup", key)
        released_at = self.frames()
        while self.frames() < released_at + HELD_FRAMES // 2:
            self.assertEqual(self.large_windows(), seen, "switched again as the key was let go, frame %d"
                             % (self.frames() - released_at))
        self.assertIsNone(self.game.process.poll())

    def test_a_held_f1_or_left_alt_return_switches_once(self):
        # A fast repeat: a held key comes as many releases and presses, as it
        # does on a desktop after half a second, but from the start.
        fast_key_repeat(self.xvfb.display)
        self.game.start()
        self.game.main_window(size=WINDOW, timeout=WINDOW_TIMEOUT_S)
        for name, keys in (("F1", ["F1"]), ("left Alt+Return", ["Alt_L", "Return"])):
            with self.subTest(name):
                self.hold_across_the_switch(keys, True)
                self.hold_across_the_switch(keys, False)
        self.assertFalse(os.path.exists(self.game.path("runtime.log")), "no mode change failed")

    def test_a_saved_mode_larger_than_the_screen_opens_a_window_in_force(self):
        for name, full_screen in (("full screen", 1), ("a window", 0)):
            with self.subTest(name):
                for leftover in ("runtime.log", "user.xml"):
                    if os.path.exists(self.game.path(leftover)):
                        os.remove(self.game.path(leftover))
                with open(self.game.path("user.xml"), "w") as f:
                    f.write("<settings>\n\t<gfx>\n\t\t<option>5</option>\n\t\t<width>1600</width>\n"
                            "\t\t<height>1200</height>\n\t\t<fullscreen>%d</fullscreen>\n\t</gfx>\n</settings>\n"
                            % full_screen)
                self.game.start()
                window = self.game.main_window(size=WINDOW, timeout=WINDOW_TIMEOUT_S)
                self.assertIn((int(window), "Vexa"), [w[:2] for w in self.game.windows()], "a titled window")
                self.assertEqual(set(self.large_windows().values()), {WINDOW})
                log = self.game.read("runtime.log", "rb").decode()
                self.assertEqual(log, "ERROR: Sizing Window - The saved 1600 by 1200%s mode cannot be had on this "
                                 "display; 640 by 480 in a window instead\r\n"
                                 % (" full-screen" if full_screen else ""))
                self.game.close_window(window)
                self.assertEqual(self.game.wait(20), 0)
                saved = self.game.read("user.xml")
                for line in ("<option>0</option>", "<width>640</width>", "<height>480</height>",
                             "<fullscreen>0</fullscreen>"):
                    self.assertIn(line, saved)
                # The next start opens as saved, with nothing to report.
                os.remove(self.game.path("runtime.log"))
                self.game.start()
                window = self.game.main_window(size=WINDOW, timeout=WINDOW_TIMEOUT_S)
                self.game.close_window(window)
                self.assertEqual(self.game.wait(20), 0)
                self.assertFalse(os.path.exists(self.game.path("runtime.log")))


WIDE_SCREEN = (1920, 1080)


class WideScreen(GameCase):
    XVFB_SCREEN = "%dx%dx24" % WIDE_SCREEN

    def picture(self, window):
        """The 4:3 picture within the full-screen window, and the bars beside it."""
        pixels = self.game.grab(window)
        x, y, w, h = centred_picture(*WIDE_SCREEN)
        return pixels[y:y + h, x:x + w], numpy.concatenate([pixels[:, :x], pixels[:, x + w:]], axis=1)

    def front_page(self, pixels):
        """The page picture nearest the front face. Drawn this large its
        texture is softer than in a window, too soft to tell page 0 from its
        paused copy (which differs only in labels), but far from every other page."""
        found = self.pictures.distances(pixels)
        best = min(found, key=found.get)
        return best.replace("_paused", "") if found[best] <= 50.0 else None

    def test_full_screen_fills_a_wide_screen_and_the_pointer_acts_on_the_picture(self):
        self.game.start()
        window = self.game.main_window(size=WINDOW, timeout=WINDOW_TIMEOUT_S)
        self.game.focus(window)
        window = self.game.change_window(lambda changed: self.game.hold_until("F1", changed), size=WIDE_SCREEN,
                                         timeout=WINDOW_TIMEOUT_S)
        self.assertEqual(topmost_shown(self.game.windows(), *WIDE_SCREEN)[0], int(window), "on top")
        self.assertEqual(self.game.geometry(window), (0, 0) + WIDE_SCREEN, "it covers the screen")
        self.game.focus(window)

        # Drawn at the screen's height: page 0 fills the centred 4:3 picture,
        # the bars are black.
        wait_until(lambda: self.front_page(self.picture(window)[0]) == "page0", 15, 0.3, "page 0 full screen")
        self.assertEqual(int(numpy.abs(self.picture(window)[1]).max()), 0, "the bars are black")

        # The pointer picks the items where they are drawn, the keys move the
        # selection, a click activates the item under the pointer.
        x0, y0, _, height = centred_picture(*WIDE_SCREEN)
        face = MenuFace(height)
        rects = self.rects(0)

        def on_item(item):
            x, y = face.item_centre(rects[item])
            return x0 + x, y0 + y

        def selected():
            return self.pictures.selected(self.picture(window)[0], "page0", rects)

        for item in (3, 1):
            self.game.point(window, *on_item(item))
            wait_until(lambda: selected() == item, 15, 0.2, "item %d under the pointer highlighted" % item)
        self.game.press(window, "Down")
        wait_until(lambda: selected() == 2, 15, 0.2, "the selection moved down by the key")
        options = 5
        self.assertEqual(self.pages[0][options].get("value"), "2", "options turns to page 2")
        self.game.click(window, *on_item(options))
        wait_until(lambda: self.front_page(self.picture(window)[0]) == "page2", 15, 0.3, "the options page")

        # And back in a window, centred on the screen, the whole window the picture.
        window = self.game.change_window(lambda changed: self.game.hold_until("F1", changed), size=WINDOW,
                                         timeout=WINDOW_TIMEOUT_S)
        self.game.focus(window)
        wait_until(lambda: self.pictures.shown(self.game.grab(window)) == "page2", 15, 0.3, "page 2 in the window")
        shown = {w[0]: w for w in self.game.windows()}[int(window)]
        self.assertEqual(self.game.geometry(shown.frame)[:2] if shown.managed else shown[2:4],
                         ((WIDE_SCREEN[0] - WINDOW[0]) // 2, (WIDE_SCREEN[1] - WINDOW[1]) // 2))
        self.assertFalse(os.path.exists(self.game.path("runtime.log")), "no mode change failed")


if __name__ == "__main__":
    unittest.main()
