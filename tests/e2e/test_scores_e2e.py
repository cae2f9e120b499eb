"""A hard game that ends with a score for the table: the real binary asks for
a name, writes it into scores.xml's hard list and sends it to a score server
started by this test on 127.0.0.1, an older one that knows no replays: the
replay's POST is answered 404, and exactly one GET follows."""
import http.server
import os
import re
import sys
import threading
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "server"))
from score_server import ALPHABET, KEY  # noqa: E402
from vexa_harness import start_from_page0, wait_until  # noqa: E402

from game_case import GameCase, enter_name  # noqa: E402

NAME = "Jun Bix"  # the blank travels percent-encoded
ENTRY_TIMEOUT_S = 120


def unscramble(text):
    out = []
    for i, c in enumerate(text):
        if c in ALPHABET:
            c = ALPHABET[(ALPHABET.index(c) - ALPHABET.index(KEY[i % len(KEY)])) % len(ALPHABET)]
        out.append(c)
    return "".join(out)


class ScoreServer:
    def __init__(self):
        self.requests = []
        self.posts = []
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                owner.requests.append((self.path, self.headers.get("User-Agent")))
                body = b"ok"
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                owner.posts.append((self.path, self.rfile.read(length)))
                body = b"not found\n"
                self.send_response(404)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def scores_xml(lists):
    lines = ["<scores>"]
    for entries in lists:
        lines.append("\t<group>")
        for name, score in entries:
            lines += ["\t\t<block>", "\t\t\t<name>%s</name>" % name, "\t\t\t<score>%d</score>" % score, "\t\t</block>"]
        lines.append("\t</group>")
    lines.append("</scores>")
    return "\n".join(lines) + "\n"


def read_lists(text):
    groups = re.findall(r"<group>(.*?)</group>", text, re.S)
    return [[(n, int(s)) for n, s in re.findall(r"<name>(.*?)</name>\s*<score>(-?\d+)</score>", g, re.S)]
            for g in groups]


DEFAULTS = [("Tessel", s) for s in (500000, 250000, 100000, 50000, 3000, 2000, 1000, 500, 200, 50)]
HARD = [("Ace", 900000), ("Bo", 800000), ("Cy", 700000), ("Di", 600000), ("Ed", 500000),
        ("Fay", 400000), ("Gus", 300000), ("Hal", 200000), ("Ivy", 100000), ("Low", -10)]


class HighScoreEntry(GameCase):
    def setUp(self):
        super().setUp()
        self.server = ScoreServer()
        self.addCleanup(self.server.stop)
        with open(self.game.path("data/scoreserver.txt"), "w") as f:
            f.write("127.0.0.1:%d\n" % self.server.port)
        with open(self.game.path("scores.xml"), "w") as f:
            f.write(scores_xml([DEFAULTS, DEFAULTS, HARD]))

    def hard_list(self):
        lists = read_lists(self.game.read("scores.xml"))
        self.assertEqual(len(lists), 3)
        return lists[2]

    def test_hard_game_over_asks_for_a_name_stores_and_sends_it(self):
        window = self.start_window()
        start_from_page0(self.game, window, self.pictures, 2)  # hard
        started = time.time()

        # Every shape is left to miss; the name entry waits for as long as it takes.
        entered = enter_name(self.game, window, NAME, started + ENTRY_TIMEOUT_S)
        self.assertTrue(entered, "no name entry took %r within %d s" % (NAME, ENTRY_TIMEOUT_S))

        hard = self.hard_list()
        self.assertEqual(len(hard), 10)
        place = [n for n, _ in hard].index(NAME)
        score = hard[place][1]
        self.assertGreaterEqual(score, 0)
        expected = sorted(HARD + [(NAME, score)], key=lambda e: -e[1])[:10]
        self.assertEqual(hard, expected, "inserted before the first lower score, -10 dropped")
        self.assertEqual(read_lists(self.game.read("scores.xml"))[:2], [DEFAULTS, DEFAULTS])

        wait_until(lambda: self.server.requests, 10, 0.1, "the score to reach the server")
        self.assertEqual(len(self.server.requests), 1, self.server.requests)
        replays = [(path, body) for path, body in self.server.posts if path.startswith("/api/replays")]
        self.assertEqual(len(replays), 1, "the replay was offered first")
        post_path, replay = replays[0]
        self.assertEqual(post_path, "/api/replays?name=Jun%20Bix")
        self.assertTrue(replay.startswith(b"VEXARPL\x1a"), replay[:16])
        # Seeds were asked for too (at start-up, and for the next game as this one began), and refused.
        self.assertGreaterEqual([path for path, _ in self.server.posts].count("/api/seed"), 2, self.server.posts)
        path, agent = self.server.requests[0]
        self.assertEqual(agent, "Vexa Version 1.0")
        match = re.fullmatch(r"/dascoresbossdascores\.php\?name=([^&]*)&score=([^&]*)&level=2", path)
        self.assertIsNotNone(match, path)
        self.assertNotIn(" ", path)
        self.assertEqual(unscramble(urllib.parse.unquote(match.group(1))), NAME)
        self.assertEqual(unscramble(urllib.parse.unquote(match.group(2))), str(score))

        # Back in the menus, the game still runs and closes cleanly.
        self.assertIsNone(self.game.process.poll())
        self.game.close_window(window)
        self.assertEqual(self.game.wait(10), 0)
        self.assertEqual(len(self.server.requests), 1)


if __name__ == "__main__":
    unittest.main()
