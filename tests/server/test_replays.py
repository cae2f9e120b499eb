"""Replays sent to the real vexa-scores with its real checker: games recorded
with the rules library (tests/server/tools/record_replay.cpp), the seeds the
server signs, and every way a forger may change one, each refused with its
own reason in the log and nothing stored; a replay made to cost more than the
checker's CPU limit, stopped there while the server goes on answering."""
import hashlib
import hmac
import http.client
import json
import os
import re
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from score_server import BUILD_DIR, SOURCE_DIR, ScoreServer, submission_target, wait_until  # noqa: E402

RECORDER = os.path.join(BUILD_DIR, "tests", "test_record_replay")
CHECKER = os.path.join(BUILD_DIR, "server", "vexa-replay-check")
KEY = b"k" * 40
TOKEN = re.compile(r"^1\.([0-9a-f]{16})\.([0-9]+)\.([0-9a-f]{64})$")


def record(**options):
    """The replay file's bytes of a bot's game (see record_replay.cpp for the options)."""
    arguments = [RECORDER] + ["%s=%s" % (key.replace("_", "-"), value) for key, value in options.items()]
    done = subprocess.run(arguments, capture_output=True, timeout=120,
                          env=dict(os.environ, VEXA_SOURCE_DIR=SOURCE_DIR))
    if done.returncode != 0:
        raise AssertionError("the recorder failed: %s" % done.stderr.decode())
    return done.stdout


def signed(seed, issued):
    """A token as this server's key signs it."""
    message = "vexa-seed.1.%s.%d" % (seed, issued)
    return "1.%s.%d.%s" % (seed, issued, hmac.new(KEY, message.encode(), hashlib.sha256).hexdigest())


class Replays(unittest.TestCase):
    def setUp(self):
        self.server = ScoreServer("--rate-limit", "0", "--checker", CHECKER, "--checkers", "2")
        key_file = os.path.join(self.server.folder, "seed.key")
        with open(key_file, "wb") as f:
            f.write(KEY)
        self.server.flags += ["--seed-key-file", key_file]
        self.addCleanup(self.server.stop)
        self.server.start()

    def post(self, target, body=b"", headers=None, timeout=30):
        """(status, headers, body bytes) of a POST."""
        connection = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=timeout)
        try:
            connection.request("POST", target, body=body, headers=dict({"User-Agent": "Vexa Version 1.0"},
                                                                       **(headers or {})))
            answer = connection.getresponse()
            return answer.status, dict(answer.getheaders()), answer.read()
        finally:
            connection.close()

    def seed(self):
        status, _, body = self.post("/api/seed")
        self.assertEqual(status, 200, body)
        match = TOKEN.match(body.decode())
        self.assertTrue(match, body)
        return body.decode(), match.group(1)

    def send(self, replay, name="Ann"):
        status, _, body = self.post("/api/replays?name=" + name, replay,
                                    {"Content-Type": "application/octet-stream"})
        return status, json.loads(body)

    def listed(self, which=""):
        status, body = self.server.get("/api/scores?difficulty=1" + which)
        self.assertEqual(status, 200)
        return json.loads(body)["scores"]

    def test_a_game_on_a_served_seed_is_verified_and_every_forgery_is_refused_with_its_reason(self):
        token, seed = self.seed()
        game = record(seed=seed, token=token, difficulty=1, game_ms=1500)
        status, answer = self.send(game)
        self.assertEqual((status, answer["status"]), (201, "verified"), answer)
        claimed = subprocess.run([CHECKER], input=game, capture_output=True, timeout=30).stdout.decode()
        score = int(re.search(r"^result (\d+) (\d+)", claimed, re.M).group(1))
        self.assertEqual(answer["score"], score)
        rows = self.listed()
        self.assertEqual([(r["name"], r["score"], r["verified"], r["seed"]) for r in rows],
                         [("Ann", score, True, "server")])
        status, download = self.server_bytes(rows[0]["replay"])
        self.assertEqual((status, download), (200, game))

        # A game on its own seed (no token): verified, own seed.
        status, answer = self.send(record(seed="00000000000000ab", difficulty=1, game_ms=1000), "Own")
        self.assertEqual((status, answer["status"]), (201, "own-seed"), answer)

        never_issued = signed("0123456789abcdef", int(time.time()) - 5)
        fresh_token, fresh_seed = self.seed()
        other_token, other_seed = self.seed()
        # The last digit of the mac changed: any other key's mac differs as much.
        bad_mac = fresh_token[:-1] + ("1" if fresh_token[-1] == "0" else "0")
        forgeries = [
            ("the claim raised", record(seed="00000000000000ab", difficulty=1, game_ms=1000, raise_claim=100),
             422, "not reproduced: claims score"),
            ("an input changed", record(seed="00000000000000ac", difficulty=1, game_ms=1500, turn_at=40),
             422, "not reproduced: diverged"),
            ("the same replay again", game, 409, "the same replay is stored already"),
            ("the seed used again", record(seed=seed, token=token, difficulty=1, game_ms=1200),
             409, "seed already used"),
            ("a seed never issued", record(seed="0123456789abcdef", token=never_issued, difficulty=1, game_ms=1000),
             422, "seed never issued by this server"),
            ("a token not of this key", record(seed=fresh_seed, token=bad_mac, difficulty=1,
                                               game_ms=1000), 422, "seed token not signed by this server"),
            ("another token's seed", record(seed=fresh_seed, token=other_token, difficulty=1, game_ms=1000),
             422, "the token's seed is not the replay's"),
            ("faster than it could be played", record(seed=other_seed, token=other_token, difficulty=1,
                                                      game_ms=30000), 422,
             "arrived faster than its game could be played"),
            ("not a replay", b"VXRP but not a replay at all", 400, "unreadable replay"),
        ]
        for what, replay, expected, reason in forgeries:
            with self.subTest(what):
                status, answer = self.send(replay, "Forger")
                self.assertEqual((status, answer["status"]), (expected, "refused"), answer)
                self.assertIn(reason, answer["reason"])
                wait_until(lambda: reason in self.server.output(), 10, "the refusal in the log")
        self.assertEqual([r["name"] for r in self.listed()], ["Ann", "Own"])
        self.assertEqual(self.listed("&list=unverified"), [])
        # Each refusal is one access-log line with its status and reason.
        log = self.server.output()
        for _, _, expected, reason in forgeries:
            self.assertRegex(log, r'"POST /api/replays\?name=Forger" %d \d+ "Vexa Version 1.0" "[^"\n]*%s'
                             % (expected, re.escape(reason)))
        self.assertNotIn(KEY.decode(), log)

    def server_bytes(self, target):
        connection = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=10)
        try:
            connection.request("GET", target)
            answer = connection.getresponse()
            self.assertEqual(answer.getheader("Content-Type"), "application/octet-stream")
            self.assertRegex(answer.getheader("Content-Disposition"), r'^attachment; filename="vexa-\d+\.vexareplay"$')
            return answer.status, answer.read()
        finally:
            connection.close()

    def test_claims_without_a_replay_and_unknown_rules_are_listed_apart(self):
        # The old request with a forged score: stored, but only among the unverified.
        status, _ = self.server.get(submission_target("Forged", 999999999, 1))
        self.assertEqual(status, 200)
        status, answer = self.send(record(seed="00000000000000ad", difficulty=1, game_ms=1000, rules=99), "Later")
        self.assertEqual((status, answer["status"]), (202, "waiting"), answer)
        self.assertIn("rules 99", answer["reason"])
        self.assertEqual(self.listed(), [])
        unverified = self.listed("&list=unverified")
        self.assertEqual([(r["name"], r["verified"], r["seed"]) for r in unverified],
                         [("Forged", False, None), ("Later", False, None)])
        self.assertIsNone(unverified[0]["replay"])
        self.assertRegex(unverified[1]["replay"], r"^/replays/\d+\.vexareplay$")
        status, page = self.server.get("/scores.php?difficulty=1&list=unverified")
        self.assertIn("waiting: rules 99", page)
        status, page = self.server.get("/scores.php?difficulty=1")
        self.assertNotIn("Forged", page)

    def test_a_seed_past_its_lifetime_counts_as_the_games_own(self):
        # Signed by this server's key long ago: kept, but not shown as played on a served seed.
        token = signed("00000000000000ee", int(time.time()) - 200000)
        status, answer = self.send(record(seed="00000000000000ee", token=token, difficulty=1, game_ms=1000))
        self.assertEqual((status, answer["status"]), (201, "own-seed"), answer)
        self.assertEqual([r["seed"] for r in self.listed()], ["own"])
        self.assertIn("stored as on its own seed", self.server.output())

    def test_bodies_and_requests_the_endpoints_do_not_take(self):
        cases = [
            ("a body past 256 KB", "/api/replays?name=Ann", b"x" * (262144 + 1), 413),
            ("no name", "/api/replays", b"bytes", 400),
            ("a name the game cannot type", "/api/replays?name=%01", b"bytes", 400),
            ("a body on the seed request", "/api/seed", b"x", 400),
        ]
        for what, target, body, expected in cases:
            with self.subTest(what):
                status, _, _ = self.post(target, body)
                self.assertEqual(status, expected)
        self.assertEqual(self.server.get("/api/seed")[0], 405)
        self.assertEqual(self.server.get("/replays/1.vexareplay")[0], 404)
        self.assertEqual(self.server.get("/replays/x.vexareplay")[0], 404)


class SeedKeys(unittest.TestCase):
    def test_the_services_credential_signs_the_seeds_and_shows_nowhere(self):
        server = ScoreServer("--checker", CHECKER)
        self.addCleanup(server.stop)
        credentials = os.path.join(server.folder, "credentials")
        os.mkdir(credentials)
        key = b"credential key, 32 bytes or more: " + os.urandom(8).hex().encode()
        with open(os.path.join(credentials, "seed-key"), "wb") as f:
            f.write(key)
        old = os.environ.get("CREDENTIALS_DIRECTORY")
        os.environ["CREDENTIALS_DIRECTORY"] = credentials
        try:
            server.start()
        finally:
            if old is None:
                del os.environ["CREDENTIALS_DIRECTORY"]
            else:
                os.environ["CREDENTIALS_DIRECTORY"] = old
        connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=10)
        connection.request("POST", "/api/seed")
        answer = connection.getresponse()
        token = answer.read().decode()
        connection.close()
        self.assertEqual((answer.status, answer.getheader("Cache-Control")), (200, "no-store"))
        seed, issued, mac = TOKEN.match(token).groups()
        message = ("vexa-seed.1.%s.%s" % (seed, issued)).encode()
        self.assertEqual(mac, hmac.new(key, message, hashlib.sha256).hexdigest())
        self.assertLessEqual(abs(int(issued) - time.time()), 5)
        with open("/proc/%d/cmdline" % server.process.pid, "rb") as f:
            self.assertNotIn(key, f.read())
        self.assertNotIn(key.decode(), server.output())

    def test_without_one_no_seeds_are_handed_out_and_it_says_so_once(self):
        server = ScoreServer("--checker", CHECKER)
        self.addCleanup(server.stop)
        server.start()
        connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=10)
        connection.request("POST", "/api/seed")
        self.assertEqual(connection.getresponse().status, 404)
        connection.close()
        self.assertEqual(server.output().count("no seed key"), 2)  # the start-up note, and the 404's reason


def checkers_running(server_pid):
    """How many checker processes the server has started and not yet reaped."""
    count = 0
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        count += int(fields[1]) == server_pid
    return count


class ExpensiveReplays(unittest.TestCase):
    def test_a_replay_past_the_cpu_limit_is_stopped_and_answered_while_others_are_served(self):
        server = ScoreServer("--rate-limit", "0", "--checker", CHECKER, "--checkers", "1", "--check-queue", "1")
        self.addCleanup(server.stop)
        server.start()
        # A long game in 1 ms frames: more than a second of CPU to re-play.
        costly = record(difficulty=0, frame_ms=1)
        answers = []

        def send():
            connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=60)
            connection.request("POST", "/api/replays?name=Slow", body=costly)
            answer = connection.getresponse()
            answers.append((answer.status, answer.getheader("Retry-After"), json.loads(answer.read())))
            connection.close()

        # One runs, one waits, the others find the queue full. The first is
        # sent alone and seen running first: four at once may all reach the
        # queue before the checker thread has taken the first from it.
        senders = [threading.Thread(target=send) for _ in range(4)]
        senders[0].start()
        wait_until(lambda: checkers_running(server.process.pid) == 1, 30, "the first replay's checker")
        for sender in senders[1:]:
            sender.start()
        wait_until(lambda: len([a for a in answers if a[0] == 503]) >= 2, 30, "the full queue's answers")
        for status, retry, answer in answers:
            self.assertEqual((status, retry, answer["status"]), (503, "5", "busy"))
        # The page answers while the checker works.
        self.assertEqual(server.get("/scores.php")[0], 200)
        self.assertEqual(server.get("/healthz")[0], 200)
        for sender in senders:
            sender.join(60)
        refused = [a for a in answers if a[0] != 503]
        self.assertEqual(len(refused), 2, answers)
        for status, _, answer in refused:
            self.assertEqual(answer["status"], "refused")
            self.assertIn("checker failed", answer["reason"])
        status, body = server.get("/api/scores?difficulty=0")
        self.assertEqual(json.loads(body)["scores"], [])


if __name__ == "__main__":
    unittest.main()
