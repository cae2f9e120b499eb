"""The score page in a real browser: Debian's chromium, headless, loads it
from the running server; its DOM holds the table with every name as text,
and it is drawn in the game's colours with the game's font."""
import os
import re
import sys
import tempfile
import unittest

from PIL import Image

sys.path.insert(0, os.path.dirname(__file__))
from score_server import CHROMIUM, ScoreServer, chromium, seed_scores  # noqa: E402

ENTRIES = [("Ada", 912400, 2), ("Jun Bix", 734022, 2), ("a&b\"c'd", 518300, 2), ("Easy One", 50, 0)]
GOLD = (0xF0, 0xB4, 0x28)


@unittest.skipUnless(os.path.exists(CHROMIUM) or os.environ.get("CI") == "true", "no chromium")
class BrowserPage(unittest.TestCase):
    def setUp(self):
        self.server = ScoreServer("--rate-limit", "0")
        self.addCleanup(self.server.stop)
        self.server.start()
        seed_scores(self.server, ENTRIES)

    def test_the_dom_holds_the_table_with_names_as_text(self):
        dom = chromium(self.server.url("/scores.php?difficulty=2&list=unverified"), "--dump-dom")
        rows = re.findall(r'<tr><td class="rank">(\d+)</td><td class="name">(.*?)</td><td class="score">(\d+)</td>',
                          dom)
        self.assertEqual(rows, [("1", "Ada", "912400"), ("2", "Jun Bix", "734022"),
                                ("3", "a&amp;b\"c'd", "518300")])
        self.assertIn('<a href="/scores.php?difficulty=0&amp;list=unverified">Easy</a>', dom)
        self.assertNotIn("Easy One", dom)
        self.assertNotIn("<script", dom)

    def test_drawn_in_the_game_colours_with_its_font(self):
        with tempfile.TemporaryDirectory() as folder:
            shot = os.path.join(folder, "page.png")
            chromium(self.server.url("/scores.php?difficulty=2&list=unverified"), "--screenshot=" + shot, width=412, height=700)
            image = Image.open(shot).convert("RGB")
            self.assertEqual(image.size, (412, 700))
            gold = sum(1 for pixel in image.getdata() if all(abs(a - b) < 12 for a, b in zip(pixel, GOLD)))
            self.assertGreater(gold, 2000, "the gold frame and titles are missing")
        self.assertRegex(self.server.output(), r'"GET /fonts/squareunique\.ttf" 200 [1-9]\d+ ')

    def test_the_background_runs_on_without_an_edge_at_any_window_height(self):
        # Columns beside the table, where only the page's background shows: a
        # background that stops at the end of the content steps there.
        for height in (700, 2000):
            with self.subTest(height=height), tempfile.TemporaryDirectory() as folder:
                shot = os.path.join(folder, "page.png")
                chromium(self.server.url("/scores.php?difficulty=2&list=unverified"), "--screenshot=" + shot, width=900, height=height)
                image = Image.open(shot).convert("RGB")
                for x in (4, 895):
                    column = [image.getpixel((x, y)) for y in range(height)]
                    steps = [(y, column[y - 1], column[y]) for y in range(1, height)
                             if max(abs(a - b) for a, b in zip(column[y - 1], column[y])) > 2]
                    self.assertEqual(steps, [], "the background steps at x=%d" % x)
                    self.assertLess(max(column[-1]), 40, "the bottom is not the page's dark blue")


if __name__ == "__main__":
    unittest.main()
