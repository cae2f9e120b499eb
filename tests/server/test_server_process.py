"""The real vexa-scores process: its command line and start-up line, a port
already taken, what its answers say of keep-alive, two hundred slow
clients, a SIGTERM that lets the request in flight finish, and a SIGKILL
under load that loses nothing the server had acknowledged."""
import http.client
import os
import socket
import sqlite3
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from score_server import SERVER_BINARY, ScoreServer, submission_target, wait_until  # noqa: E402


def read_response(sock):
    """One HTTP response from a keep-alive connection: (status, body)."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(4096)
        if not chunk:
            return None, data
        data += chunk
    head, body = data.split(b"\r\n\r\n", 1)
    length = int([line.split(b":")[1] for line in head.split(b"\r\n") if line.lower().startswith(b"content-length")][0])
    while len(body) < length:
        body += sock.recv(4096)
    return int(head.split(b" ")[1]), body


class CommandLine(unittest.TestCase):
    def test_help_lists_the_flags_and_an_unknown_one_exits_2(self):
        helped = subprocess.run([SERVER_BINARY, "--help"], capture_output=True, text=True, timeout=30)
        self.assertEqual(helped.returncode, 0)
        for flag in ("--listen", "--database", "--rate-limit", "--help"):
            self.assertIn(flag, helped.stdout)
        wrong = subprocess.run([SERVER_BINARY, "--bogus"], capture_output=True, text=True, timeout=30)
        self.assertEqual(wrong.returncode, 2)
        self.assertIn("usage: vexa-scores", wrong.stderr)
        self.assertIn("--bogus", wrong.stderr)

    def test_a_database_that_cannot_be_opened_is_a_clear_error(self):
        failed = subprocess.run([SERVER_BINARY, "--listen", "127.0.0.1:0", "--database", "/nonexistent/x.db"],
                                capture_output=True, text=True, timeout=30)
        self.assertEqual(failed.returncode, 1)
        self.assertIn("/nonexistent/x.db", failed.stderr)


class Serving(unittest.TestCase):
    def test_the_start_up_line_names_every_setting(self):
        server = ScoreServer("--rate-limit", "7", "--threads", "3", "--max-connections", "90",
                             "--connections-per-address", "5", "--request-timeout", "11", "--io-timeout", "6",
                             "--trusted-proxy", "127.0.0.1,::1")
        self.addCleanup(server.stop)
        server.start()
        line = [l for l in server.output().splitlines() if "listening on" in l][0]
        for shown in ("127.0.0.1:%d" % server.port, "database " + server.database, "rate limit 7/min",
                      "threads 3", "max connections 90", "per address 5", "request timeout 11 s",
                      "io timeout 6 s", "trusted proxies 127.0.0.1,::1"):
            self.assertIn(shown, line)

    def test_a_port_in_use_is_refused_with_a_clear_message(self):
        first = ScoreServer("--rate-limit", "0")
        self.addCleanup(first.stop)
        first.start()
        second = subprocess.Popen([SERVER_BINARY, "--listen", "127.0.0.1:%d" % first.port, "--database",
                                   os.path.join(first.folder, "other.db")],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            out, err = second.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            second.kill()
            second.communicate()
            self.fail("a second server started on a port in use")
        self.assertEqual(second.returncode, 1, out + err)
        self.assertIn("cannot listen on 127.0.0.1:%d" % first.port, err)
        self.assertIn("in use", err)
        self.assertEqual(first.get("/healthz")[0], 200)

    def test_keep_alive_is_what_the_answers_say(self):
        server = ScoreServer("--rate-limit", "0", "--io-timeout", "7")
        self.addCleanup(server.stop)
        server.start()
        sock = socket.create_connection(("127.0.0.1", server.port), timeout=30)
        self.addCleanup(sock.close)
        for _ in range(3):  # one connection serves request after request
            sock.sendall(b"GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n")
            data = b""
            while b"ok\n" not in data:
                chunk = sock.recv(4096)
                self.assertTrue(chunk, "the connection was closed")
                data += chunk
            head = data.split(b"\r\n\r\n")[0].decode().lower()
            self.assertNotIn("connection: close", head)
            keep_alive = [l for l in head.split("\r\n") if l.startswith("keep-alive:")]
            # None, or the idle time-out in force and no cap on the requests a connection serves.
            self.assertIn(keep_alive, ([], ["keep-alive: timeout=7"]))

    def test_oversized_malformed_and_wrong_requests_are_answered_and_logged_with_the_peer(self):
        server = ScoreServer("--rate-limit", "0")
        self.addCleanup(server.stop)
        server.start()
        target = submission_target("Ada", 5, 0)
        cases = [  # (request, status, what the log line holds after the time stamp)
            ("POST %s HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n" % target, 405,
             '127.0.0.1 "POST /dascoresbossdascores.php?name='),
            ("GET /healthz?%s HTTP/1.1\r\nHost: x\r\n\r\n" % ("q" * 6000), 414, '414 24 "" "request target of'),
            ("GET /healthz?%s HTTP/1.1\r\nHost: x\r\n\r\n" % ("q" * 200000), 414,
             '127.0.0.1 "-" 414 0 "" "request line too long"'),
            ("GET /healthz HTTP/1.1\r\nHost: x\r\nX-Pad: %s\r\n\r\n" % ("p" * 12000), 431,
             '431 26 "" "request head of'),
            ("GET /healthz HTTP/1.1\r\nHost: x\r\nX-Pad: %s\r\n\r\n" % ("p" * 200000), 431,
             '127.0.0.1 "-" 431 0 "" "request headers too large"'),
        ]
        for request, status, logged in cases:
            sock = socket.create_connection(("127.0.0.1", server.port), timeout=30)
            try:
                sock.sendall(request.encode())
                answered = read_response(sock)[0]
            except OSError:
                answered = None
            finally:
                sock.close()
            self.assertEqual(answered, status, request[:60])
            wait_until(lambda: logged in server.output(), 30, "the log to show " + logged)
        self.assertEqual(server.get("/healthz")[0], 200)

    def test_ordinary_clients_are_answered_while_200_slow_ones_hold_connections(self):
        server = ScoreServer("--rate-limit", "0")  # the defaults otherwise
        self.addCleanup(server.stop)
        server.start()
        slow = []
        for number in range(200):
            sock = socket.socket()
            sock.bind(("127.0.1.%d" % (number + 1), 0))
            sock.connect(("127.0.0.1", server.port))
            sock.sendall(b"GET /healthz HTTP/1.1\r\nHost: x\r\nX-Slow: s")
            slow.append(sock)
            self.addCleanup(sock.close)
        for number in range(16):
            self.assertEqual(server.get(submission_target("Q%d" % number, number, 0), timeout=60)[0], 200)
        # Every slow client is still connected and unanswered: the others did not wait for them to be cut off.
        cut = 0
        for sock in slow:
            sock.setblocking(False)
            try:
                sock.recv(1, socket.MSG_PEEK)
                cut += 1
            except BlockingIOError:
                pass
        self.assertEqual(cut, 0, "slow clients answered or cut off before the others were served")


class Lifecycle(unittest.TestCase):
    def setUp(self):
        self.server = ScoreServer("--rate-limit", "0")
        self.addCleanup(self.server.stop)
        self.server.start()

    def stored(self):
        db = sqlite3.connect(self.server.database)
        try:
            return db.execute("SELECT name, score, difficulty FROM scores ORDER BY id").fetchall()
        finally:
            db.close()

    def test_sigterm_answers_the_request_in_flight_then_closes_the_database(self):
        sock = socket.create_connection(("127.0.0.1", self.server.port))
        self.addCleanup(sock.close)
        # A first request proves the connection is being served.
        sock.sendall(b"GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n")
        self.assertEqual(read_response(sock)[0], 200)
        request = ("GET %s HTTP/1.1\r\nHost: x\r\n\r\n" % submission_target("Late", 77, 1)).encode()
        sock.sendall(request[:20])
        self.server.process.send_signal(15)

        def refused():
            try:
                socket.create_connection(("127.0.0.1", self.server.port), timeout=1).close()
                return False
            except OSError:
                return True

        wait_until(refused, 30, "the server to stop taking connections")
        sock.sendall(request[20:])
        status, body = read_response(sock)
        self.assertEqual(status, 200, body)
        self.assertEqual(self.server.process.wait(30), 0)
        self.assertFalse(os.path.exists(self.server.database + "-wal"), "the database was not closed")
        self.assertEqual(self.stored(), [("Late", 77, 1)])
        self.assertIn('"GET /dascoresbossdascores.php?name=', self.server.output())

    def test_sigkill_under_load_loses_no_acknowledged_submission(self):
        acknowledged = []
        lock = threading.Lock()
        stop = threading.Event()

        def client(number):
            sent = 0
            connection = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=10)
            while not stop.is_set():
                name, score = "K%d-%d" % (number, sent), 1000 * number + sent
                sent += 1
                try:
                    connection.request("GET", submission_target(name, score, number % 3))
                    answer = connection.getresponse()
                    answer.read()
                except (OSError, http.client.HTTPException):
                    return
                if answer.status == 200:
                    with lock:
                        acknowledged.append((name, score, number % 3))

        clients = [threading.Thread(target=client, args=(n,)) for n in range(8)]
        for thread in clients:
            thread.start()
        wait_until(lambda: len(acknowledged) >= 1500, 120, "1500 acknowledged submissions")
        self.server.kill()
        stop.set()
        for thread in clients:
            thread.join(30)
        with lock:
            answered = list(acknowledged)

        db = sqlite3.connect(self.server.database)
        self.assertEqual(db.execute("PRAGMA integrity_check").fetchall(), [("ok",)])
        db.close()
        stored = set(self.stored())
        missing = [entry for entry in answered if entry not in stored]
        self.assertEqual(missing, [], "acknowledged but not stored")
        self.assertEqual(len(stored), len(self.stored()), "stored twice")

        # It starts again on the same file and goes on taking scores.
        self.server.start()
        self.assertEqual(self.server.get("/healthz")[0], 200)
        self.assertEqual(self.server.get(submission_target("After", 5, 0))[0], 200)
        self.assertIn(("After", 5, 0), self.stored())


if __name__ == "__main__":
    unittest.main()
