"""The real game on a desktop with a window manager: with another window
focused it draws nothing and waits, using about as little of the processor
as when minimised, and draws again as soon as the focus is back; the volume
slider stops at silence however often it is turned down; a new window (a
window size chosen in the options) keeps the menu's selection where it was
although the window moved under the resting pointer, and the pointer selects
again once it moves."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from vexa_harness import FRAME_TIMEOUT_S, Game, MenuFace, OtherWindow, wait_until  # noqa: E402

from game_case import GameCase  # noqa: E402

WINDOW_TIMEOUT_S = 30
# The other window sits in the screen's top-left corner, clear of the centred game window.
OTHER = (0, 0, 240, 160)
# Long enough for a fair share of the processor on a busy machine.
MEASURE_S = 3.0
# Turned down from its default of 8 this often, the volume passes silence by
# as much again: a slider that wrapped would end far from 0.
VOLUME_PRESSES = 16


def _ticks(pid, tid):
    with open("/proc/%d/task/%d/stat" % (pid, tid)) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def cpu_shares(pid, seconds=MEASURE_S):
    """Shares of one core over the next seconds: of the game's own thread
    (the frame loop; the driver's rasteriser threads and the mixer's are
    others) and of the whole process."""
    tasks = [int(t) for t in os.listdir("/proc/%d/task" % pid)]
    before, start = {t: _ticks(pid, t) for t in tasks}, time.time()
    time.sleep(seconds)
    after = {}
    for t in tasks:
        try:
            after[t] = _ticks(pid, t)
        except OSError:
            pass  # a thread that ended meanwhile
    span = (time.time() - start) * os.sysconf("SC_CLK_TCK")
    return (after[pid] - before[pid]) / span, sum(after[t] - before[t] for t in after) / span


def goto_item(pages, page, target_page):
    for index, item in enumerate(pages[page]):
        if item.get("action") == "3" and item.get("type", "0") == "0" and item.get("value") == str(target_page):
            return index
    raise AssertionError("page %d has no item leading to page %d" % (page, target_page))


def item_of_stat(pages, page, stat):
    for index, item in enumerate(pages[page]):
        if item.get("stat") == str(stat):
            return index
    raise AssertionError("page %d has no item of stat %d" % (page, stat))


class AwayAndOptions(GameCase):
    def start(self):
        window = self.start_window()
        self.page_shown(window, "page0")
        return window

    def test_unfocused_it_waits_drawing_nothing_and_draws_again_with_the_focus(self):
        other = OtherWindow(self.xvfb.display, *OTHER)
        self.addCleanup(other.close)
        window = self.start()
        self.game.frames(10)
        playing = cpu_shares(self.game.process.pid)

        self.game.activate(other.id)
        drawn = self.game.quiet()  # a frame in flight when the focus went may still be drawn
        away = cpu_shares(self.game.process.pid)
        self.assertEqual(self.game.swaps(), drawn, "no frame drawn while another window has the focus")

        self.game.activate(window)
        self.game.frames(3)
        self.game.minimise(window)
        self.game.quiet()
        minimised = cpu_shares(self.game.process.pid)
        shares = "shares of a core, game thread and whole process: playing %.3f, %.3f; away %.3f, %.3f; " \
                 "minimised %.3f, %.3f" % (playing + away + minimised)
        print(shares)
        # A loop that goes round without waiting keeps its own thread busy
        # (the driver's threads then rest); waiting, it takes next to nothing,
        # as when minimised. The yardstick is the whole game while playing:
        # how much of the drawing is the game thread's own depends on the SDL
        # (on SDL2 the driver's threads do most of it).
        self.assertLess(away[0], playing[1] / 10, shares)
        self.assertLess(away[1], playing[1] / 5, shares)

        # Given the focus again, it draws again.
        self.game.activate(window)
        self.game.frames(3)
        self.page_shown(window, "page0")

    def test_the_volume_slider_stops_at_silence(self):
        window = self.start()
        self.go(window, 0, goto_item(self.pages, 0, 2), "page2")
        self.go(window, 2, goto_item(self.pages, 2, 3), "page3")
        volume = item_of_stat(self.pages, 3, 1)
        self.assertEqual(self.pages[3][volume].get("type"), "2", "the volume item is a slider")
        self.choose(window, 3, volume)
        for _ in range(VOLUME_PRESSES):
            self.game.press(window, "Left")
        self.game.close_window(window)
        self.assertEqual(self.game.wait(20), 0)
        self.assertIn("\t\t<volumeoption>0</volumeoption>\n", self.game.read("user.xml"))

    def pointer_on_page(self, window, height):
        """The pointer's place on the menu's front page of the window, in page units, as the X server has it."""
        x, y, _, _ = self.game.geometry(window)
        pointer = self.game.x().screen().root.query_pointer()
        face_x, face_y = MenuFace(height).to_window(0, 0)
        side = 0.63 * height
        return (pointer.root_x - x - face_x) / side * 256, (pointer.root_y - y - face_y) / side * 256

    def test_a_new_window_under_the_resting_pointer_keeps_the_selection(self):
        window = self.start()
        self.go(window, 0, goto_item(self.pages, 0, 2), "page2")
        size_item = item_of_stat(self.pages, 2, 0)
        rects = self.rects(2)
        self.choose(window, 2, size_item)
        # A place off the menu cube of the 640 x 480 window that lies on
        # another item of the page once the centred 800 x 600 window is up:
        # the new window is 80 pixels further left and 60 higher.
        target = 3 if size_item != 3 else 4
        top, bottom, left, right = rects[target]
        new_x, new_y = MenuFace(600).to_window(left + 6, (top + bottom) / 2.0)
        old_x, old_y = new_x - 80, new_y - 60
        self.assertLess(old_x, MenuFace(480).to_window(0, 0)[0], "off the cube in the old window")
        self.game.point(window, old_x, old_y)
        self.game.frames(5)
        self.assertEqual(self.pictures.selected(self.game.grab(window), "page2", rects), size_item)

        window = self.game.change_window(lambda changed: self.game.hold_until("Right", changed, message="a new window"),
                                         size=(800, 600), timeout=WINDOW_TIMEOUT_S)
        self.page_shown(window, "page2")
        page_x, page_y = self.pointer_on_page(window, 600)
        self.assertTrue(top <= page_y < bottom and left <= page_x < right,
                        "the pointer rests on item %d of the new window (page point %.0f, %.0f)" %
                        (target, page_x, page_y))
        self.game.frames(10)
        self.assertEqual(self.pictures.selected(self.game.grab(window), "page2", rects), size_item,
                         "the mode change alone moved the selection")

        # A real move selects again.
        pointer = self.game.x().screen().root.query_pointer()
        self.game.point_screen(pointer.root_x + 3, pointer.root_y)
        wait_until(lambda: self.pictures.selected(self.game.grab(window), "page2", rects) == target,
                   FRAME_TIMEOUT_S, 0.2, "the moved pointer to select item %d" % target)


class LogLevel(GameCase):
    """A maintainer's run: VEXA_LOG_LEVEL=1 lets the game's diagnostics into
    runtime.log, which a plain run keeps out of it."""

    def test_the_variable_lets_the_diagnostics_into_the_log(self):
        for level, logged in (("1", True), (None, False)):
            with self.subTest(level=level):
                if level is None:
                    os.environ.pop("VEXA_LOG_LEVEL", None)
                else:
                    os.environ["VEXA_LOG_LEVEL"] = level
                self.addCleanup(os.environ.pop, "VEXA_LOG_LEVEL", None)
                self.game.stop()
                self.game = Game(self.xvfb)
                window = self.start_window()
                self.page_shown(window, "page0")
                os.environ.pop("VEXA_LOG_LEVEL", None)
                path = self.game.path("runtime.log")
                log = self.game.read("runtime.log", "rb").decode("latin-1") if os.path.exists(path) else ""
                for line in ("Vexa starting\r\n", "Screen BPP: "):
                    self.assertEqual(line in log, logged, log[:400])


if __name__ == "__main__":
    unittest.main()
