"""The real vexa-scores when its database fails under it: a SQLite file
deleted, read-only or on a full disk, a PostgreSQL that hangs or is not up
yet, and the rate limit of two servers on one PostgreSQL. While a fault
lasts every submission and the health check answer 503 (soon, never
hanging), the server says why once on its output, and it comes back by
itself when the fault ends, never having answered stored for a score it did
not keep."""
import os
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from score_server import postgres_bin, ScoreServer, submission_target, wait_until  # noqa: E402

# How long an answer may take; generous, a bound and not a measure.
PATIENCE = 60
PG_BIN = postgres_bin()
AS_ROOT = os.geteuid() == 0


def answered(server, target):
    """(status, body) of a GET that must be answered within PATIENCE."""
    return server.get(target, timeout=PATIENCE)


def failing_lines(server):
    return [line for line in server.output().splitlines() if "database failing" in line]


def names(server, difficulty=0):
    status, body = answered(server, "/api/scores?difficulty=%d&list=unverified" % difficulty)
    if status != 200:
        raise AssertionError("no list: %d %s" % (status, body))
    return body


class OwnFileSystem:
    """A folder on a small tmpfs of its own when run as root (so it can be
    filled, and made read-only for root too); a plain folder otherwise."""

    def __init__(self, test):
        self.folder = tempfile.mkdtemp(prefix="vexa-store-")
        test.addCleanup(shutil.rmtree, self.folder, True)
        self.mounted = AS_ROOT and subprocess.run(
            ["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", self.folder], capture_output=True).returncode == 0
        if self.mounted:
            test.addCleanup(subprocess.run, ["umount", "-l", self.folder], capture_output=True)
        self.database = os.path.join(self.folder, "scores.db")

    def read_only(self, on):
        if self.mounted:
            subprocess.run(["mount", "-o", "remount," + ("ro" if on else "rw"), self.folder], check=True)
        else:
            os.chmod(self.database, 0o444 if on else 0o644)


class SqliteFaults(unittest.TestCase):
    def server(self, database, *flags):
        server = ScoreServer("--rate-limit", "0", *flags, database=database)
        self.addCleanup(server.stop)
        return server.start()

    def test_a_deleted_file_fails_until_one_is_put_back_and_keeps_what_it_answered_stored(self):
        folder = tempfile.mkdtemp(prefix="vexa-store-")
        self.addCleanup(shutil.rmtree, folder, True)
        database = os.path.join(folder, "scores.db")
        server = self.server(database)
        self.assertEqual(answered(server, submission_target("Before", 10, 0))[0], 200)
        for suffix in ("", "-wal", "-shm"):
            os.unlink(database + suffix)

        for name in ("Lost1", "Lost2", "Lost3"):
            self.assertEqual(answered(server, submission_target(name, 20, 0))[0], 503, name)
        self.assertEqual(answered(server, "/healthz")[0], 503)
        self.assertEqual(len(failing_lines(server)), 1, server.output())
        self.assertIn("deleted", failing_lines(server)[0])

        open(database, "w").close()  # a database put back: here an empty one
        wait_until(lambda: answered(server, "/healthz")[0] == 200, PATIENCE, "/healthz to answer 200")
        self.assertIn("database answering again", server.output())
        self.assertEqual(answered(server, submission_target("After", 30, 0))[0], 200)

        self.assertEqual(server.terminate(), 0)
        server.start()
        shown = names(server)
        self.assertIn('"After"', shown)
        self.assertNotIn("Lost", shown)

    def test_a_read_only_file_at_start_fails_until_it_can_be_written(self):
        place = OwnFileSystem(self)
        first = self.server(place.database)
        self.assertEqual(answered(first, submission_target("Before", 10, 0))[0], 200)
        self.assertEqual(first.terminate(), 0)
        place.read_only(True)

        server = self.server(place.database)
        self.assertEqual(answered(server, "/healthz")[0], 503)
        self.assertEqual(answered(server, submission_target("During", 20, 0))[0], 503)
        self.assertEqual(len(failing_lines(server)), 1, server.output())

        place.read_only(False)
        wait_until(lambda: answered(server, "/healthz")[0] == 200, PATIENCE, "/healthz to answer 200")
        self.assertEqual(answered(server, submission_target("After", 30, 0))[0], 200)
        shown = names(server)
        self.assertIn('"Before"', shown)
        self.assertIn('"After"', shown)

    def test_a_full_disk_fails_until_there_is_room_again(self):
        place = OwnFileSystem(self)
        if not place.mounted:
            self.skipTest("needs a tmpfs of its own: run as root to fill a disk")
        server = self.server(place.database)
        self.assertEqual(answered(server, submission_target("Before", 10, 0))[0], 200)
        filler = os.path.join(place.folder, "filler")
        fd = os.open(filler, os.O_WRONLY | os.O_CREAT)
        try:
            while os.write(fd, b"x" * 4096):
                pass
        except OSError:
            pass  # no room left
        os.close(fd)

        stored, status = [], 200
        for i in range(500):
            status = answered(server, submission_target("Full%d" % i, 20, 0))[0]
            if status != 200:
                break
            stored.append("Full%d" % i)
        self.assertEqual(status, 503)
        self.assertEqual(answered(server, "/healthz")[0], 503)
        self.assertIn("full", failing_lines(server)[0])

        os.unlink(filler)
        wait_until(lambda: answered(server, "/healthz")[0] == 200, PATIENCE, "/healthz to answer 200")
        self.assertEqual(answered(server, submission_target("After", 30, 0))[0], 200)
        self.assertEqual(server.terminate(), 0)
        server.start()
        shown = names(server)
        for name in stored + ["Before", "After"]:
            self.assertIn('"%s"' % name, shown)


class Relay:
    """A loopback TCP relay in front of PostgreSQL that passes bytes on,
    stalls (a database that hangs) or refuses (one that is down)."""

    def __init__(self, target_port):
        self.target_port = target_port
        self.mode = "forward"
        self.lock = threading.Lock()
        self.links = {}  # number: (client, server, the ends that have finished sending)
        self.next = 1
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.stopping = False
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def set_mode(self, mode):
        with self.lock:
            self.mode = mode
            if mode == "refuse":
                for client, server, _ in self.links.values():
                    client.close()
                    server.close()
                self.links.clear()

    def open_links(self):
        with self.lock:
            return set(self.links)

    def close(self):
        self.stopping = True
        self.thread.join(10)
        self.listener.close()
        self.set_mode("refuse")

    def run(self):
        while not self.stopping:
            with self.lock:
                watched = [self.listener]
                if self.mode == "forward":
                    for client, server, ended in self.links.values():
                        watched += [sock for sock in (client, server) if sock not in ended]
            ready, _, _ = select.select(watched, [], [], 0.1)
            with self.lock:
                for sock in ready:
                    if sock is self.listener:
                        client, _ = self.listener.accept()
                        if self.mode == "refuse":
                            client.close()
                            continue
                        server = socket.create_connection(("127.0.0.1", self.target_port))
                        self.links[self.next] = (client, server, set())
                        self.next += 1
                    elif self.mode == "forward":
                        self.pump(sock)

    def pump(self, sock):
        for number, link in list(self.links.items()):
            client, server, ended = link
            if sock not in (client, server) or sock in ended:
                continue
            other = server if sock is client else client
            try:
                data = sock.recv(65536)
                if data:
                    other.sendall(data)
                    return
                # One end has finished sending: the other is told, and may still answer.
                other.shutdown(socket.SHUT_WR)
                ended.add(sock)
                if len(ended) < 2:
                    return
            except OSError:
                pass
            client.close()
            server.close()
            del self.links[number]
            return


class PostgresCluster:
    """A cluster of its own in a temporary folder, run as nobody when root."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="vexa-store-pg-")
        self.run_as = []
        if AS_ROOT:
            shutil.chown(self.dir, "nobody")
            self.run_as = ["runuser", "-u", "nobody", "--"]
        data = os.path.join(self.dir, "data")
        subprocess.run(self.run_as + [PG_BIN + "/initdb", "--no-sync", "-A", "trust", "-U", "vexa", "-D", data],
                       check=True, stdout=subprocess.DEVNULL)
        probe = socket.create_server(("127.0.0.1", 0))
        self.port = probe.getsockname()[1]
        probe.close()
        subprocess.run(self.run_as + [PG_BIN + "/pg_ctl", "-D", data, "-l", os.path.join(self.dir, "log"), "-w",
                                      "-o", "-p %d -k %s -c listen_addresses=127.0.0.1 -c fsync=off"
                                      % (self.port, self.dir), "start"], check=True, stdout=subprocess.DEVNULL)

    def stop(self):
        subprocess.run(self.run_as + [PG_BIN + "/pg_ctl", "-D", os.path.join(self.dir, "data"), "-m", "immediate",
                                      "-w", "stop"], stdout=subprocess.DEVNULL)
        shutil.rmtree(self.dir, ignore_errors=True)


CLUSTER = None


def setUpModule():
    global CLUSTER
    if os.path.exists(PG_BIN + "/initdb"):
        CLUSTER = PostgresCluster()


def tearDownModule():
    if CLUSTER:
        CLUSTER.stop()


class PostgresFaults(unittest.TestCase):
    def setUp(self):
        if not CLUSTER:
            if os.environ.get("CI") == "true":
                self.fail("no PostgreSQL at " + PG_BIN)
            self.skipTest("no PostgreSQL at %s (tools/setup.sh installs postgresql)" % PG_BIN)
        self.relay = Relay(CLUSTER.port)
        self.addCleanup(self.relay.close)
        # A database of its own for each test, so no test sees another's scores.
        self.database = "vexa_%s" % self._testMethodName[5:45]
        subprocess.run(CLUSTER.run_as + [PG_BIN + "/createdb", "-h", "127.0.0.1", "-p", str(CLUSTER.port),
                                         "-U", "vexa", self.database], check=True)

    def server(self, *flags):
        server = ScoreServer(*flags, database="postgresql://vexa@127.0.0.1:%d/%s" % (self.relay.port, self.database))
        self.addCleanup(server.stop)
        return server.start()

    def test_a_hanging_database_is_answered_503_in_time_and_what_it_held_is_not_stored(self):
        server = self.server("--rate-limit", "0")
        self.assertEqual(answered(server, submission_target("Before", 10, 0))[0], 200)
        self.relay.set_mode("stall")
        self.assertEqual(answered(server, submission_target("Held", 20, 0))[0], 503)
        self.assertEqual(answered(server, "/healthz")[0], 503)
        self.assertEqual(len(failing_lines(server)), 1, server.output())

        held = self.relay.open_links()
        self.relay.set_mode("forward")
        wait_until(lambda: not (held & self.relay.open_links()), PATIENCE, "the held links to end")
        wait_until(lambda: answered(server, "/healthz")[0] == 200, PATIENCE, "/healthz to answer 200")
        self.assertEqual(answered(server, submission_target("After", 30, 0))[0], 200)
        shown = names(server)
        self.assertIn('"Before"', shown)
        self.assertIn('"After"', shown)
        self.assertNotIn('"Held"', shown)

    def test_a_database_not_up_at_start_is_waited_for_with_503(self):
        self.relay.set_mode("refuse")
        server = self.server("--rate-limit", "0")
        self.assertEqual(answered(server, "/healthz")[0], 503)
        self.assertEqual(answered(server, submission_target("Early", 10, 0))[0], 503)
        self.relay.set_mode("forward")
        wait_until(lambda: answered(server, "/healthz")[0] == 200, PATIENCE, "/healthz to answer 200")
        self.assertEqual(answered(server, submission_target("After", 30, 0))[0], 200)
        self.assertIn('"After"', names(server))

    def test_two_servers_on_one_database_share_the_rate_limit(self):
        servers = [self.server("--rate-limit", "3"), self.server("--rate-limit", "3")]
        # The limit counts any 60 seconds, so where the round falls in the minute does not matter.
        started = time.time()
        statuses = [answered(servers[i % 2], submission_target("Rate%d" % i, 100 + i, 1))[0] for i in range(8)]
        self.assertLess(time.time() - started, 60, "the round took a minute")
        self.assertEqual(statuses.count(200), 3, statuses)
        self.assertEqual(statuses.count(429), 5, statuses)


if __name__ == "__main__":
    unittest.main()
