"""Verified scores end to end: the real game, pointed at the real vexa-scores
(with its seed key and its replay checker) started by this test, plays a Hard
game to the name entry on a seed the server signed. The page then lists the
score as verified with a link to its replay, and the replay downloaded from
that link passes `vexa --verify` with that very score."""
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "server"))
from game_case import GameCase, enter_name  # noqa: E402
from score_server import ScoreServer, wait_until  # noqa: E402
from test_scores_e2e import DEFAULTS, HARD, read_lists, scores_xml  # noqa: E402
from vexa_harness import start_from_page0  # noqa: E402

NAME = "Vera Lin"  # a blank: percent-encoded in the replay's address
ENTRY_TIMEOUT_S = 120
VERIFY_TIMEOUT_S = 60
HARD_GAME_ITEM = 2  # on page 0
TOKEN_LENGTH_AT = 44  # the seed token's length in a replay file (docs/replay-format.md)


def seed_token(replay):
    length = struct.unpack_from("<H", replay, TOKEN_LENGTH_AT)[0]
    return replay[TOKEN_LENGTH_AT + 2:TOKEN_LENGTH_AT + 2 + length].decode("ascii")


class VerifiedScoresEndToEnd(GameCase):
    def setUp(self):
        super().setUp()
        keys = tempfile.TemporaryDirectory(prefix="vexa-seed-key-")
        self.addCleanup(keys.cleanup)
        key = os.path.join(keys.name, "seed-key")
        with open(key, "w") as f:
            f.write(os.urandom(32).hex() + "\n")
        os.chmod(key, 0o600)
        self.server = ScoreServer("--seed-key-file", key)
        self.addCleanup(self.server.stop)
        self.server.start()
        with open(self.game.path("data/scoreserver.txt"), "w") as f:
            f.write("127.0.0.1:%d\n" % self.server.port)
        with open(self.game.path("scores.xml"), "w") as f:
            f.write(scores_xml([DEFAULTS, DEFAULTS, HARD]))  # any score of a lost hard game makes the list

    def seeds_handed_out(self):
        return len(re.findall(r'"POST /api/seed[^"]*" 200 ', self.server.output()))

    def hard_rows(self):
        status, body = self.server.get("/api/scores?difficulty=2")
        self.assertEqual(status, 200, body)
        return [row for row in json.loads(body)["scores"] if row["name"] == NAME]

    def download(self, target):
        with urllib.request.urlopen(self.server.url(target), timeout=10) as answer:
            self.assertEqual(answer.status, 200)
            self.assertEqual(answer.headers.get("Content-Type"), "application/octet-stream")
            return answer.read()

    def test_a_hard_game_on_the_servers_seed_is_listed_verified_and_its_replay_verifies(self):
        window = self.start_window()
        # The game asks for a seed as it starts up, in the background; the hard
        # game below takes it once it has come.
        wait_until(lambda: self.seeds_handed_out() >= 1, 30, "the game's first seed")
        start_from_page0(self.game, window, self.pictures, HARD_GAME_ITEM)
        self.assertTrue(enter_name(self.game, window, NAME, time.time() + ENTRY_TIMEOUT_S), "no name entry")
        score = [s for n, s in read_lists(self.game.read("scores.xml"))[2] if n == NAME][0]

        # The send runs behind the menus; the server re-plays the game before it answers.
        rows = wait_until(self.hard_rows, 60, "the verified score on the server")
        self.assertEqual(len(rows), 1, rows)
        row = rows[0]
        self.assertEqual(row["score"], score)
        self.assertIs(row["verified"], True, row)
        self.assertEqual(row["seed"], "server", row)
        self.assertRegex(row["replay"], r"^/replays/\d+\.vexareplay$")
        self.assertIn('"POST /api/replays?name=Vera%20Lin', self.server.output())
        self.assertNotIn("/dascoresbossdascores.php", self.server.output(), "the server knew replays: no GET")

        status, page = self.server.get("/scores.php?difficulty=2")
        self.assertEqual(status, 200)
        cells = re.findall(r'<td class="name">Vera Lin</td><td class="score">(\d+)</td>.*?'
                           r'<td class="mark">([^<]*?) <a href="([^"]+)">replay</a></td>', page)
        self.assertEqual(cells, [(str(score), "verified", row["replay"])], page)
        status, unverified = self.server.get("/scores.php?difficulty=2&list=unverified")
        self.assertEqual(status, 200)
        self.assertNotIn("Vera Lin", unverified)

        # The replay from the page's link: the server's seed, and the score again by the rules.
        replay = self.download(row["replay"])
        self.assertTrue(replay.startswith(b"VEXARPL\x1a"))
        self.assertRegex(seed_token(replay), r"^1\.[0-9a-f]{16}\.\d+\.[0-9a-f]{64}$")
        path = self.game.path("downloaded.vexareplay")
        with open(path, "wb") as f:
            f.write(replay)
        done = subprocess.run([self.game.path("vexa"), "--verify", path], cwd="/", capture_output=True, text=True,
                              timeout=VERIFY_TIMEOUT_S)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("score %d," % score, done.stdout + done.stderr)

        # Back in the menus, the game still runs and closes cleanly.
        self.assertIsNone(self.game.process.poll())
        self.game.close_window(window)
        self.assertEqual(self.game.wait(15), 0)


if __name__ == "__main__":
    unittest.main()
