"""The menus as a player meets them: the first start (splash, page 0 drawn,
a complete user.xml), every page reached by keys and by the pointer and left
again, and a window size chosen in the options that applies at once and is
still there after Quit and a new start."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from vexa_harness import MenuFace, confirm, item_rect, splash_size  # noqa: E402

from game_case import GameCase  # noqa: E402


DEFAULT_SETTINGS = """<settings>
\t<gfx>
\t\t<option>0</option>
\t\t<width>640</width>
\t\t<height>480</height>
\t\t<fullscreen>0</fullscreen>
\t\t<antialias>0</antialias>
\t\t<gamma>10</gamma>
\t\t<background>1</background>
\t\t<cellshade>0</cellshade>
\t</gfx>
\t<sfx>
\t\t<volumeoption>8</volumeoption>
\t\t<volume>64</volume>
\t\t<mutesfx>0</mutesfx>
\t\t<mutemusic>0</mutemusic>
\t</sfx>
\t<controls>
\t\t<mouse>
\t\t\t<option>10</option>
\t\t\t<sensitivity>300</sensitivity>
\t\t\t<snappause>250</snappause>
\t\t</mouse>
\t\t<keys>
""" + "".join("\t\t\t<key>%d</key>\n" % k for k in (119, 115, 97, 100, 113, 101, 32, 13, 273, 274, 276, 275,
                                                   282, 19, 271, 308)) + """\t\t</keys>
\t</controls>
</settings>
"""

WINDOW_TIMEOUT_S = 30


def goto_item(pages, page, target_page):
    """The item of a page whose GotoPage action leads to target_page."""
    for index, item in enumerate(pages[page]):
        if item.get("action") == "3" and item.get("type", "0") == "0" and item.get("value") == str(target_page):
            return index
    raise AssertionError("page %d has no item leading to page %d" % (page, target_page))


# A walk through every page and back to page 0: each step activates the item
# of the current page that leads to the next.
ROUTE = [0, 1, 0, 2, 3, 2, 4, 5, 4, 2, 0]


class Menus(GameCase):
    def start(self):
        window = self.start_window()
        self.page_shown(window, "page0")
        return window

    def test_first_start_shows_the_splash_then_page_0_and_writes_default_settings(self):
        self.game.start()
        splash = splash_size()
        sizes = []
        deadline = time.time() + WINDOW_TIMEOUT_S
        while time.time() < deadline and (640, 480) not in sizes:
            for _, _, _, _, w, h in self.game.windows():
                if (w, h) not in sizes and w > 64:
                    sizes.append((w, h))
            time.sleep(0.02)
        self.assertEqual(sizes[:1], [splash], "the splash window comes first")
        self.assertIn((640, 480), sizes)

        window = self.game.main_window(timeout=WINDOW_TIMEOUT_S)
        self.assertEqual(self.game.geometry(window)[2:], (640, 480))
        self.game.focus(window)
        self.page_shown(window, "page0")
        self.assertEqual(self.game.read("user.xml"), DEFAULT_SETTINGS)
        self.assertFalse(os.path.exists(self.game.path("runtime.log")), "a clean start logs no error")

    def walk(self, window, activate):
        for here, there in zip(ROUTE, ROUTE[1:]):
            item = goto_item(self.pages, here, there)
            confirm(self.game, window, lambda: activate(window, here, item),
                    lambda: self.is_shown(window, "page%d" % there))

    def test_keys_reach_every_page_and_back(self):
        window = self.start()

        def by_keys(window, page, item):
            self.choose(window, page, item)
            self.game.press(window, "Return")

        self.walk(window, by_keys)
        # Escape from another page turns back to page 0.
        confirm(self.game, window, lambda: by_keys(window, 0, goto_item(self.pages, 0, 2)),
                lambda: self.is_shown(window, "page2"))
        confirm(self.game, window, lambda: self.game.press(window, "Escape"), lambda: self.is_shown(window, "page0"))

    def test_pointer_reaches_every_page_and_back(self):
        window = self.start()
        face = MenuFace(480)

        def by_pointer(window, page, item):
            x, y = face.item_centre(item_rect(self.pages[page][item]))
            self.game.click(window, x, y)
            self.game.point(window, 20, 20)  # off the cube, so the next page's items are not hovered

        self.walk(window, by_pointer)

    def test_window_size_applies_at_once_and_persists(self):
        window = self.start()
        self.go(window, 0, goto_item(self.pages, 0, 2), "page2")
        resolution = self.pages[2][0]
        self.assertEqual(resolution.get("stat"), "0", "item 0 of page 2 is the window size")
        # A step up the window sizes: 640 x 480 to 800 x 600, a new window.
        # Released the moment the new window is up: held on through a slow mode
        # change past the menu's input pause, it would step the size again.
        self.game.focus(window)
        window = self.game.change_window(lambda changed: self.game.hold_until("Right", changed, message="a new window"),
                                         size=(800, 600), timeout=WINDOW_TIMEOUT_S)
        self.assertEqual(self.game.geometry(window)[2:], (800, 600))
        self.game.focus(window)
        self.page_shown(window, "page2")

        # Quit, the last item of page 0.
        confirm(self.game, window, lambda: self.game.press(window, "Escape"), lambda: self.is_shown(window, "page0"))
        self.choose(window, 0, len(self.pages[0]) - 1)
        confirm(self.game, window, lambda: self.game.press(window, "Return"),
                lambda: self.game.process.poll() is not None)
        self.assertEqual(self.game.wait(20), 0)
        settings = self.game.read("user.xml")
        for line in ("\t\t<option>0</option>\n", "\t\t<width>640</width>\n", "\t\t<height>480</height>\n"):
            self.assertNotIn(line, settings)
        for line in ("\t\t<option>1</option>\n", "\t\t<width>800</width>\n", "\t\t<height>600</height>\n"):
            self.assertIn(line, settings)

        window = self.start_window()
        self.assertEqual(self.game.geometry(window)[2:], (800, 600))
        self.page_shown(window, "page0")


if __name__ == "__main__":
    unittest.main()
