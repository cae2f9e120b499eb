"""The real game against the real score server: a hard game ends with a
score for the table, the name typed at the entry reaches vexa-scores, whose
page and JSON then show it once, and the menu's Web scores item opens that
page (through a stand-in xdg-open that records the address it was given)."""
import json
import os
import stat
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "server"))
from game_case import GameCase, enter_name  # noqa: E402
from score_server import ScoreServer, wait_until  # noqa: E402
from test_scores_e2e import DEFAULTS, HARD, read_lists, scores_xml  # noqa: E402
from vexa_harness import confirm, start_from_page0  # noqa: E402

NAME = "Kit O'Sol"  # a blank and a quote: percent-encoded on the way, escaped on the page
ENTRY_TIMEOUT_S = 120
HARD_GAME_ITEM = 2  # on page 0
WEB_SCORES_ITEM = 1  # on page 1, the high-score page the game returns to


class ScoreServerEndToEnd(GameCase):
    def setUp(self):
        super().setUp()
        self.server = ScoreServer()
        self.addCleanup(self.server.stop)
        self.server.start()
        with open(self.game.path("data/scoreserver.txt"), "w") as f:
            f.write("127.0.0.1:%d\n" % self.server.port)
        with open(self.game.path("scores.xml"), "w") as f:
            f.write(scores_xml([DEFAULTS, DEFAULTS, HARD]))

        # The browser: a stand-in first on PATH, recording what it is asked to open.
        bin_dir = tempfile.TemporaryDirectory(prefix="vexa-opener-")
        self.addCleanup(bin_dir.cleanup)
        self.opened = os.path.join(bin_dir.name, "opened.txt")
        opener = os.path.join(bin_dir.name, "xdg-open")
        with open(opener, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' % self.opened)
        os.chmod(opener, stat.S_IRWXU)
        old_path = os.environ["PATH"]
        os.environ["PATH"] = bin_dir.name + os.pathsep + old_path
        self.addCleanup(os.environ.__setitem__, "PATH", old_path)

    def served_hard_scores(self):
        status, body = self.server.get("/api/scores?difficulty=2")
        self.assertEqual(status, 200)
        return [(entry["name"], entry["score"]) for entry in json.loads(body)["scores"]]

    def test_a_hard_score_reaches_the_server_and_web_scores_opens_its_page(self):
        window = self.start_window()
        # Chosen by looking at the highlight, so a key the busy game missed is pressed again.
        start_from_page0(self.game, window, self.pictures, HARD_GAME_ITEM)
        started = time.time()
        self.assertTrue(enter_name(self.game, window, NAME, started + ENTRY_TIMEOUT_S), "no name entry")
        hard = read_lists(self.game.read("scores.xml"))[2]
        score = [s for n, s in hard if n == NAME][0]

        # The game sends before it returns to the menus; the server has it once.
        wait_until(lambda: self.served_hard_scores(), 30, "the score on the server")
        self.assertEqual([e for e in self.served_hard_scores() if e[0] == NAME], [(NAME, score)])
        status, page = self.server.get("/scores.php?difficulty=2")
        self.assertEqual(status, 200)
        cell = '<td class="name">Kit O&#39;Sol</td><td class="score">%d</td>' % score
        self.assertEqual(page.count(cell), 1, page)

        # Back on the high-score page with the hard list chosen: Web scores opens its address.
        self.page_shown(window, "page1")
        self.choose(window, 1, WEB_SCORES_ITEM)
        confirm(self.game, window, lambda: self.game.press(window, "Return"), lambda: os.path.exists(self.opened))
        with open(self.opened) as f:
            urls = f.read().split()
        self.assertEqual(urls, ["http://127.0.0.1:%d/scores.php?difficulty=2" % self.server.port])
        status, opened_page = self.server.get(urls[0][len("http://127.0.0.1:%d" % self.server.port):])
        self.assertEqual(status, 200)
        self.assertEqual(opened_page.count(cell), 1)
        self.assertIsNone(self.game.process.poll())


if __name__ == "__main__":
    unittest.main()
