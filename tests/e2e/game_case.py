"""Test cases that play the real binary: one private X server per class, the
game in a fresh folder per test, and the steps through the menus and the
name entry that the play-throughs share."""
import os
import time
import unittest

from vexa_harness import SOURCE_DIR, Game, MenuPictures, Xvfb, choose_item, confirm, item_rect, menu_items, wait_until

PAGE_TURN_TIMEOUT_S = 15


class XvfbCase(unittest.TestCase):
    """The class's tests share one X server (starting one takes a moment),
    with a window manager on it as on a player's desktop unless the class
    says otherwise."""

    XVFB_SCREEN = "1280x1024x24"
    WINDOW_MANAGER = True

    @classmethod
    def setUpClass(cls):
        cls.xvfb = Xvfb(cls.XVFB_SCREEN, window_manager=cls.WINDOW_MANAGER)

    @classmethod
    def tearDownClass(cls):
        cls.xvfb.stop()


class GameCase(XvfbCase):
    """Each test gets the game installed in a folder of its own (self.game),
    and finds its way through the menu by the page pictures and data/menu.xml."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.pictures = MenuPictures(os.path.join(SOURCE_DIR, "data"))
        cls.pages = menu_items()

    def setUp(self):
        self.game = Game(self.xvfb)

    def tearDown(self):
        self.game.stop()

    def start_window(self):
        """Starts the game; its window once settled and given the focus,
        with the pointer resting on it off the menu cube."""
        self.game.start()
        window = self.game.main_window()
        self.game.focus(window)
        self.game.point(window, 20, 20)
        return window

    def is_shown(self, window, page):
        return self.pictures.shown(self.game.grab(window)) == page

    def page_shown(self, window, expected, timeout=PAGE_TURN_TIMEOUT_S):
        """Waits until the front face shows the expected page picture."""
        seen = [None]

        def check():
            pixels = self.game.grab(window)
            seen[0] = self.pictures.distances(pixels)
            return self.pictures.shown(pixels) == expected

        try:
            wait_until(check, timeout, 0.3, "page %s" % expected)
        except AssertionError:
            raise AssertionError("page %s not shown; distances %s" % (expected, seen[0]))

    def rects(self, page):
        return [item_rect(item) for item in self.pages[page]]

    def choose(self, window, page, item):
        choose_item(self.game, window, self.pictures, "page%d" % page, self.rects(page), item)

    def go(self, window, page, item, there):
        """Activates an item of the page shown until the page there is shown."""
        self.choose(window, page, item)
        confirm(self.game, window, lambda: self.game.press(window, "Return"), lambda: self.is_shown(window, there))


def enter_name(game, window, name, deadline):
    """Types name into the high-score entry until scores.xml holds it or the
    deadline passes; whether it got there. The entry opens only once the game
    is over, so each try first clears what an entry opened meanwhile may hold.
    The name goes in one burst of key events (Game.type_burst, which says
    which names it can type): the game takes queued events at the start of a
    frame, so a burst is nearly always taken whole, whereas keys typed slowly
    could see the entry open half-way and store the end of the name. The
    clearing keys are spaced."""
    entered = False
    while not entered and time.time() < deadline:
        if game.process.poll() is not None:
            raise AssertionError("the game ended during play")
        game.focus(window)
        game.xdotool("key", "--delay", "30", *(["BackSpace"] * 10))
        game.type_burst(name)
        game.xdotool("key", "Return")  # ignored by an entry that opened after the name: it is still empty
        settle = time.time() + 3
        while time.time() < settle and not entered:
            entered = name in game.read("scores.xml")
            time.sleep(0.2)
    return entered
