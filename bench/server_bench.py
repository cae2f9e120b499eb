#!/usr/bin/python3
"""The score server under wrk: submissions and page views a second, with
p50 and p99 latency, at 1, 16 and 64 connections, on SQLite and on
PostgreSQL, with 10 000 and 1 000 000 scores already stored, against the
same server answering /healthz. Then two hostile cases, each at the
server's default settings: 16 clients submitting while 200 slow clients
(each from its own loopback address) send their requests a byte a second,
and 16 clients viewing pages while 16 others submit; and 16 clients viewing
pages while replays are re-played without a pause, some of them past the
checker's CPU limit ("verifying"). With --before BUILD_DIR
the hostile cases also run against the server built there, side by side.
Then, at the defaults on the first size: 16 clients beside 1 000 keep-alive
connections from 32 addresses (each sending /healthz every 4 s), 20 new
clients one by one while 5 000 idle connections from 250 addresses are
held ("crowds"), and 16 clients submitting while the database stalls for
12 s: PostgreSQL stopped with SIGSTOP, or another process holding the
SQLite write lock ("stall"); with --before, both servers.
Prints Markdown tables. Not a test.

    /usr/bin/python3 bench/server_bench.py [--seconds N] [--sizes 10000,1000000] [--backends sqlite,postgres]
                                           [--cases table,hostile,verifying,crowds,stall] [--before BUILD_DIR]
"""
import argparse
import asyncio
import functools
import os
import random
import re
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "server"))
from score_server import ALPHABET, BUILD_DIR, KEY, ScoreServer  # noqa: E402

RECORDER = os.path.join(BUILD_DIR, "tests", "test_record_replay")
CHECKER = os.path.join(BUILD_DIR, "server", "vexa-replay-check")


def newest_postgres():
    """The server binaries of the newest PostgreSQL installed (15 in Debian 12, 17 in Debian 13)."""
    base = "/usr/lib/postgresql"
    majors = [int(name) for name in (os.listdir(base) if os.path.isdir(base) else [])
              if name.isdigit() and os.path.exists(os.path.join(base, name, "bin", "initdb"))]
    return os.path.join(base, str(max(majors)), "bin") if majors else base


PG_BIN = os.environ.get("VEXA_PG_BIN") or newest_postgres()
CONNECTIONS = (1, 16, 64)
RUN_TAGS = iter("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ")


def seed_rows(count):
    rng = random.Random(7)
    for i in range(count):
        yield ("s%d" % i, rng.randrange(0, 2000000), i % 3, 1700000000 + i, "10.%d.%d.%d" % (i >> 16 & 255, i >> 8 & 255, i & 255))


class Postgres:
    """A scratch cluster as in the tests: defaults kept (fsync on), owned by nobody when run as root."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="vexa-pg-bench-")
        self.run_as = []
        if os.geteuid() == 0:
            shutil.chown(self.dir, "nobody", "nogroup")
            self.run_as = ["runuser", "-u", "nobody", "--"]
        data = os.path.join(self.dir, "data")
        subprocess.run(self.run_as + [PG_BIN + "/initdb", "-A", "trust", "-U", "vexa", "-D", data],
                       check=True, stdout=subprocess.DEVNULL)
        self.port = 25000 + os.getpid() % 20000
        subprocess.run(self.run_as + [PG_BIN + "/pg_ctl", "-D", data, "-l", os.path.join(self.dir, "log"), "-w",
                                      "-o", "-p %d -k %s -c listen_addresses=127.0.0.1 -c max_connections=200"
                                      % (self.port, self.dir), "start"], check=True, stdout=subprocess.DEVNULL)
        self.url = "postgresql://vexa@127.0.0.1:%d/postgres" % self.port

    def psql(self, sql):
        subprocess.run(["psql", self.url, "-q", "-v", "ON_ERROR_STOP=1", "-c", sql], check=True,
                       stdout=subprocess.DEVNULL)

    def processes(self):
        """The postmaster and every backend of the cluster."""
        with open(os.path.join(self.dir, "data", "postmaster.pid")) as f:
            main = int(f.readline())
        children = subprocess.run(["pgrep", "-P", str(main)], capture_output=True, text=True).stdout.split()
        return [main] + [int(pid) for pid in children]

    def signal_all(self, number):
        for pid in self.processes():
            try:
                os.kill(pid, number)
            except ProcessLookupError:
                pass

    def stop(self):
        subprocess.run(self.run_as + [PG_BIN + "/pg_ctl", "-D", os.path.join(self.dir, "data"), "-m", "fast", "stop"],
                       stdout=subprocess.DEVNULL)
        shutil.rmtree(self.dir, ignore_errors=True)


def prepare(backend, size, folder, postgres):
    """A database with `size` scores; its location."""
    if backend == "sqlite":
        path = os.path.join(folder, "bench-%d.db" % size)
        server = ScoreServer(database=path, folder=folder).start()  # creates the schema
        server.terminate()
        db = sqlite3.connect(path)
        db.executemany("INSERT INTO scores (name, score, difficulty, created_at, address) VALUES (?,?,?,?,?)",
                       seed_rows(size))
        db.commit()
        db.close()
        return path
    server = ScoreServer(database=postgres.url, folder=folder).start()
    server.terminate()
    postgres.psql("TRUNCATE scores")
    postgres.psql("INSERT INTO scores (name, score, difficulty, created_at, address) SELECT 's' || i, "
                  "(hashint4(i) & 2147483647) %% 2000000, i %% 3, 1700000000 + i, '10.0.0.1' "
                  "FROM generate_series(1, %d) AS i; ANALYZE scores" % size)
    return postgres.url


def wrk_command(url, connections, seconds, script=None):
    command = ["wrk", "-t", str(min(connections, 4)), "-c", str(connections), "-d", "%ds" % seconds, "--latency",
               "--timeout", "10s"]
    return command + (["-s", script] if script else []) + [url]


def wrk_result(out):
    rate = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))

    def latency(percent):
        found = re.search(r"^\s+%s%%\s+([\d.]+)(us|ms|s)\s*$" % percent, out, re.M)
        if not found:
            return float("nan")  # nothing was answered
        value, unit = found.groups()
        return float(value) * {"us": 0.001, "ms": 1.0, "s": 1000.0}[unit]

    errors = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    failed = re.search(r"Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+)", out)
    return rate, latency(50), latency(99), (int(errors.group(1)) if errors else 0) + (
        sum(int(n) for n in failed.groups()) if failed else 0)


def submit_env():
    return {"ALPHABET": ALPHABET, "KEY": KEY, "RUN": next(RUN_TAGS)}


SUBMIT_SCRIPT = os.path.join(ROOT, "bench", "server_submit.lua")


class SlowClients:
    """`count` connections, each from its own address of 127.0.1.0/24, that send a
    request head a byte a second and open again when the server closes them."""

    def __init__(self, port, count):
        self.port, self.count = port, count
        self.open = 0
        self.loop = None
        self.stop = None
        self.thread = threading.Thread(target=lambda: asyncio.run(self.main()), daemon=True)

    async def one(self, number):
        head = b"GET /healthz HTTP/1.1\r\nHost: x\r\nX-Slow: " + b"s" * 100000
        while True:
            try:
                reader, writer = await asyncio.open_connection(
                    "127.0.0.1", self.port, local_addr=("127.0.1.%d" % (number % 250 + 1), 0))
            except OSError:
                await asyncio.sleep(1)
                continue
            self.open += 1
            try:
                for byte in head:
                    writer.write(bytes([byte]))
                    await writer.drain()
                    await asyncio.sleep(1)
                    if reader.at_eof():
                        break
            except OSError:
                pass
            finally:
                self.open -= 1
                writer.close()

    async def main(self):
        self.loop = asyncio.get_running_loop()
        self.stop = asyncio.Event()
        tasks = [asyncio.create_task(self.one(n)) for n in range(self.count)]
        await self.stop.wait()
        for task in tasks:
            task.cancel()
        await asyncio.gather(*tasks, return_exceptions=True)

    def __enter__(self):
        self.thread.start()
        deadline = time.time() + 30
        while self.open < self.count and time.time() < deadline:
            time.sleep(0.1)
        return self

    def __exit__(self, *exc):
        self.loop.call_soon_threadsafe(self.stop.set)
        self.thread.join(30)


def raise_open_files(wanted):
    """Lets this process hold `wanted` sockets (as far as the hard limit allows)."""
    import resource
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    target = wanted if hard == resource.RLIM_INFINITY else min(wanted, hard)
    if soft < target:
        resource.setrlimit(resource.RLIMIT_NOFILE, (target, hard))


class Crowd:
    """`count` connections from `addresses` loopback addresses of 127.0.<net>.0/24
    (spread evenly). Each either sends GET /healthz every `every` seconds on its
    kept-alive connection, or (every None) says nothing; either way one that the
    server closes is opened again. Counts the answers by status and the
    connections closed with a request unanswered."""

    def __init__(self, port, count, addresses, net, every=None):
        self.port, self.count, self.addresses, self.net, self.every = port, count, addresses, net, every
        self.open = 0
        self.answered_once = 0  # connections answered at least once
        self.statuses = {}
        self.unanswered = 0
        self.loop = self.stop = None
        self.thread = threading.Thread(target=lambda: asyncio.run(self.main()), daemon=True)

    async def one(self, number):
        local = "127.0.%d.%d" % (self.net, number % self.addresses + 1)
        request = b"GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"
        first = True
        while True:
            try:
                reader, writer = await asyncio.open_connection("127.0.0.1", self.port, local_addr=(local, 0))
            except OSError:
                await asyncio.sleep(0.5)
                continue
            self.open += 1
            try:
                while True:
                    if self.every is None:
                        await reader.read(4096)  # held until the server lets go (or answers 503)
                        break
                    writer.write(request)
                    await writer.drain()
                    head = await reader.readuntil(b"\r\n\r\n")
                    status = int(head[9:12])
                    length = int(re.search(rb"(?i)content-length: *(\d+)", head).group(1))
                    await reader.readexactly(length)
                    self.statuses[status] = self.statuses.get(status, 0) + 1
                    if first:
                        self.answered_once += 1
                    if b"close" in head.lower():
                        break
                    # Answered once, the crowd's requests spread over the interval.
                    await asyncio.sleep(random.random() * self.every if first else self.every)
                    first = False
            except (OSError, asyncio.IncompleteReadError, asyncio.LimitOverrunError):
                if self.every is not None:
                    self.unanswered += 1
            finally:
                self.open -= 1
                writer.close()

    async def main(self):
        self.loop = asyncio.get_running_loop()
        self.stop = asyncio.Event()
        tasks = [asyncio.create_task(self.one(n)) for n in range(self.count)]
        await self.stop.wait()
        for task in tasks:
            task.cancel()
        await asyncio.gather(*tasks, return_exceptions=True)

    def __enter__(self):
        """Returns once every connection is open and (when it asks) answered once, or after 30 s."""
        self.thread.start()
        deadline = time.time() + 30
        while time.time() < deadline and (self.open < self.count or
                                          (self.every is not None and self.answered_once < self.count)):
            time.sleep(0.1)
        return self

    def __exit__(self, *exc):
        self.loop.call_soon_threadsafe(self.stop.set)
        self.thread.join(60)


def new_clients(port, count, net):
    """`count` new clients one after another, each from its own address of
    127.0.<net>.0/24: the time from connecting to the whole answer (ms) and
    its status (0: none within 5 s)."""
    results = []
    for i in range(count):
        started = time.perf_counter()
        status = 0
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=5,
                                          source_address=("127.0.%d.%d" % (net, i % 250 + 1), 0)) as sock:
                sock.sendall(b"GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
                answer = b""
                while True:
                    chunk = sock.recv(4096)
                    if not chunk:
                        break
                    answer += chunk
                if answer.startswith(b"HTTP/1.1 "):
                    status = int(answer[9:12])
        except OSError:
            pass
        results.append(((time.perf_counter() - started) * 1000, status))
    return results


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(len(ordered) * share))] if ordered else float("nan")


def crowd_cases(server, seconds, label):
    """(case, label, rate or count, p50, p99, note) of the crowds of issue-size loads at the defaults."""
    rows = []
    raise_open_files(12000)
    with Crowd(server.port, 1000, 32, 2, every=4) as crowd:
        held = crowd.open
        rate, p50, p99, errors = wrk(server.url("/healthz"), 16, seconds)
        note = "%d of 1 000 open, %d answered before the run; their answers %s, %d cut unanswered" % (
            held, crowd.answered_once, dict(sorted(crowd.statuses.items())), crowd.unanswered)
        rows.append(("16 clients, beside 1 000 keep-alive ones (32 addresses, /healthz every 4 s)", label,
                     rate, p50, p99, errors, note))
    with Crowd(server.port, 5000, 250, 4) as crowd:
        held = crowd.open
        results = new_clients(server.port, 20, 5)
        times = [ms for ms, _ in results]
        statuses = {}
        for _, status in results:
            statuses[status] = statuses.get(status, 0) + 1
        note = "%d of 5 000 open when measured; answers %s" % (held, dict(sorted(statuses.items())))
        rows.append(("20 new clients one by one, 5 000 idle connections held (250 addresses)", label,
                     len(results), percentile(times, 0.5), percentile(times, 0.99),
                     statuses.get(0, 0), note))
    return rows


class Submitters:
    """`count` clients submitting in a loop, each on a connection of its own
    (opened again after a close); every outcome counted: the status, or
    "closed unanswered" when the connection ended with no answer."""

    def __init__(self, port, count):
        self.port, self.count = port, count
        self.outcomes = {}
        self.serial = 0
        self.loop = self.stop = None
        self.thread = threading.Thread(target=lambda: asyncio.run(self.main()), daemon=True)

    def count_outcome(self, what):
        self.outcomes[what] = self.outcomes.get(what, 0) + 1

    async def one(self, number):
        from score_server import submission_target
        while not self.stop.is_set():
            try:
                reader, writer = await asyncio.open_connection("127.0.0.1", self.port,
                                                               local_addr=("127.0.6.%d" % (number + 1), 0))
            except OSError:
                await asyncio.sleep(0.2)
                continue
            try:
                while not self.stop.is_set():
                    self.serial += 1
                    target = submission_target("S%d" % self.serial, self.serial, self.serial % 3)
                    writer.write(("GET %s HTTP/1.1\r\nHost: x\r\n\r\n" % target).encode())
                    await writer.drain()
                    try:
                        head = await asyncio.wait_for(reader.readuntil(b"\r\n\r\n"), 60)
                    except (asyncio.IncompleteReadError, ConnectionError):
                        self.count_outcome("closed unanswered")
                        break
                    length = int(re.search(rb"(?i)content-length: *(\d+)", head).group(1))
                    await reader.readexactly(length)
                    self.count_outcome(int(head[9:12]))
                    if b"connection: close" in head.lower():
                        break
            except (OSError, asyncio.IncompleteReadError, asyncio.TimeoutError):
                self.count_outcome("closed unanswered")
            finally:
                writer.close()

    async def main(self):
        self.loop = asyncio.get_running_loop()
        self.stop = asyncio.Event()
        await asyncio.gather(*[self.one(n) for n in range(self.count)], return_exceptions=True)

    def __enter__(self):
        self.thread.start()
        while self.loop is None or self.stop is None:
            time.sleep(0.01)
        return self

    def __exit__(self, *exc):
        self.loop.call_soon_threadsafe(self.stop.set)
        self.thread.join(90)


def stall_case(server, stall, resume, label, backend):
    """16 clients submit for 4 s, then the database stalls for 12 s (`stall` and
    `resume` do it), then 4 s more: how every submission was answered."""
    with Submitters(server.port, 16) as clients:
        time.sleep(4)
        stall()
        time.sleep(12)
        resume()
        time.sleep(4)
    outcomes = dict(clients.outcomes)
    what = "PostgreSQL stopped (SIGSTOP) 12 s" if backend == "postgres" else \
        "another process holds the SQLite write lock 12 s"
    return [("16 clients submitting, " + what, label, outcomes)]


def hold_write_lock(path, holder):
    """Another process takes the SQLite file's write lock and keeps it."""
    holder.append(subprocess.Popen([sys.executable, "-c",
                                    "import sqlite3, sys, time\n"
                                    "db = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                    "db.execute('BEGIN IMMEDIATE')\n"
                                    "print('held', flush=True)\n"
                                    "time.sleep(3600)\n", path], stdout=subprocess.PIPE, text=True))
    holder[-1].stdout.readline()


def release_write_lock(holder):
    for process in holder:
        process.kill()
        process.wait()


def wrk(url, connections, seconds, script=None, env=None):
    command = wrk_command(url, connections, seconds, script)
    out = subprocess.run(command, capture_output=True, text=True, check=True,
                         env=dict(os.environ, **(env or {}))).stdout
    return wrk_result(out)


def table_cases(server, seconds):
    """(request, connections, rate, p50, p99, errors) of each request at each number of connections."""
    for connections in CONNECTIONS:
        for what, target, script in (("/healthz", "/healthz", None),
                                     ("page view", "/scores.php?difficulty=1", None),
                                     ("submission", "/", SUBMIT_SCRIPT)):
            env = submit_env() if script else None
            yield (what, connections, *wrk(server.url(target), connections, seconds, script, env))


def hostile_cases(server, seconds, label):
    """(case, label, rate, p50, p99, errors) of the slow-client and mixed cases against a running server."""
    rows = []
    with SlowClients(server.port, 200) as slow:
        held = slow.open
        rate, p50, p99, errors = wrk(server.url("/"), 16, seconds, SUBMIT_SCRIPT, submit_env())
        rows.append(("submissions, 16 clients, 200 slow ones connected", label, rate, p50, p99, errors))
        print("  (200 slow clients: %d connections open when the run began)" % held, file=sys.stderr, flush=True)
    # Page views and submissions side by side: two wrk runs at once.
    pages = subprocess.Popen(wrk_command(server.url("/scores.php?difficulty=1"), 16, seconds),
                             stdout=subprocess.PIPE, text=True)
    submitted = wrk(server.url("/"), 16, seconds, SUBMIT_SCRIPT, submit_env())
    viewed = wrk_result(pages.communicate()[0])
    rows.append(("page views, 16 clients, while 16 others submit", label, *viewed))
    rows.append(("submissions, 16 clients, while 16 others view pages", label, *submitted))
    return rows


def recorded(**options):
    """A replay file's bytes, recorded by the tests' recorder with the rules library."""
    arguments = [RECORDER] + ["%s=%s" % (key.replace("_", "-"), value) for key, value in options.items()]
    return subprocess.run(arguments, capture_output=True, check=True, timeout=300,
                          env=dict(os.environ, VEXA_SOURCE_DIR=ROOT)).stdout


class Verifiers:
    """Clients that send replays without a pause, each waiting for its answer
    before the next: short games, and games in 1 ms frames that cost the
    checker more than its CPU limit, so every checker is busy all along."""

    def __init__(self, port, replays):
        self.port, self.replays = port, replays
        self.answers = {}
        self.stopping = threading.Event()
        self.threads = [threading.Thread(target=self.run, args=(replay,)) for replay in replays]

    def run(self, replay):
        import http.client
        while not self.stopping.is_set():
            connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
            try:
                connection.request("POST", "/api/replays?name=Bench", body=replay)
                status = connection.getresponse().status
            except OSError:
                status = "failed"
            finally:
                connection.close()
            self.answers[status] = self.answers.get(status, 0) + 1

    def __enter__(self):
        for thread in self.threads:
            thread.start()
        return self

    def __exit__(self, *_):
        self.stopping.set()
        for thread in self.threads:
            thread.join()


def verifying_cases(server, seconds, label):
    """(case, label, rate, p50, p99, errors) of page views alone, then while replays are checked without a pause."""
    short = [recorded(seed="%016x" % (i + 1), difficulty=1, game_ms=60000) for i in range(4)]
    costly = [recorded(seed="%016x" % (i + 100), difficulty=0, frame_ms=1) for i in range(4)]
    page = "/scores.php?difficulty=1&list=unverified"
    rows = [("page views (100 rows), 16 clients, nothing verified", label, *wrk(server.url(page), 16, seconds))]
    # Eight senders: with wrk's 16 connections within the 32 one address may hold open.
    for case, replays in (("while every checker re-plays games past its CPU limit", costly * 2),
                          ("while short games are re-played without a pause", short + costly)):
        with Verifiers(server.port, replays) as verifiers:
            rows.append(("page views (100 rows), 16 clients, " + case, label, *wrk(server.url(page), 16, seconds)))
        print("  (replays answered meanwhile, by status: %s)" % verifiers.answers, file=sys.stderr, flush=True)
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=int, default=5)
    parser.add_argument("--sizes", default="10000,1000000")
    parser.add_argument("--backends", default="sqlite,postgres")
    parser.add_argument("--cases", default="table,hostile,verifying,crowds,stall")
    parser.add_argument("--before", help="build folder of the server to compare with")
    args = parser.parse_args()
    cases = args.cases.split(",")
    rows, hostile, crowds, stalls = [], [], [], []
    folder = tempfile.mkdtemp(prefix="vexa-bench-")
    postgres = Postgres() if "postgres" in args.backends else None
    servers = [("after", None)]
    if args.before:
        servers.insert(0, ("before", os.path.join(args.before, "server", "vexa-scores")))
    try:
        for backend in args.backends.split(","):
            for size in (int(s) for s in args.sizes.split(",")):
                location = prepare(backend, size, folder, postgres)
                # Each run: where its rows go, the server's flags past --rate-limit 0 (without it every
                # submission after the 30th is refused), its binary, what it measures and how its
                # progress line names a row and what did not succeed.
                runs = []
                if "table" in cases:
                    runs.append((rows, ["--threads", "128"], None, table_cases, "%-10s %3d", "not 2xx"))
                if "hostile" in cases:
                    # The hostile cases at the server's defaults otherwise.
                    runs += [(hostile, [], binary, functools.partial(hostile_cases, label=label), "%s [%s]", "failed")
                             for label, binary in servers]
                if "verifying" in cases and size == int(args.sizes.split(",")[0]):
                    # The defaults otherwise: a checker a core, the queue of 64.
                    runs.append((hostile, ["--checker", CHECKER], None,
                                 functools.partial(verifying_cases, label="after"), "%s [%s]", "failed"))
                for into, flags, binary, measure, key, failure in runs:
                    server = ScoreServer("--rate-limit", "0", *flags, database=location, folder=folder,
                                         binary=binary).start()
                    try:
                        for first, second, rate, p50, p99, errors in measure(server, args.seconds):
                            into.append((backend, size, first, second, rate, p50, p99, errors))
                            print(("%-8s %8d " + key + ": %9.0f/s p50 %7.2f ms p99 %7.2f ms%s") % (
                                backend, size, first, second, rate, p50, p99,
                                "  (%d %s)" % (errors, failure) if errors else ""), file=sys.stderr, flush=True)
                    finally:
                        server.stop()
        # The loads of a server past its limits and of a stalled database, at the
        # defaults (the rate limit off), on the first size only.
        for backend in args.backends.split(","):
            if not {"crowds", "stall"} & set(cases):
                break
            size = int(args.sizes.split(",")[0])
            location = prepare(backend, size, folder, postgres)
            for label, binary in servers:
                server = ScoreServer("--rate-limit", "0", database=location, folder=folder, binary=binary).start()
                try:
                    if "crowds" in cases:
                        for row in crowd_cases(server, args.seconds, label):
                            crowds.append((backend, size) + row)
                            print("%-8s %s [%s]: %.0f p50 %.2f ms p99 %.2f ms, %d failed; %s" % (
                                (backend,) + row), file=sys.stderr, flush=True)
                    if "stall" in cases:
                        if backend == "postgres":
                            stall = functools.partial(postgres.signal_all, signal.SIGSTOP)
                            resume = functools.partial(postgres.signal_all, signal.SIGCONT)
                        else:
                            holder = []
                            stall = functools.partial(hold_write_lock, location, holder)
                            resume = functools.partial(release_write_lock, holder)
                        for row in stall_case(server, stall, resume, label, backend):
                            stalls.append((backend, size) + row)
                            print("%-8s %s [%s]: %s" % ((backend,) + row), file=sys.stderr, flush=True)
                finally:
                    server.stop()
    finally:
        if postgres:
            postgres.signal_all(signal.SIGCONT)
            postgres.stop()
        shutil.rmtree(folder, ignore_errors=True)

    def name(backend):
        return "SQLite" if backend == "sqlite" else "PostgreSQL"

    if rows:
        print("| database | stored scores | request | connections | per second | p50 ms | p99 ms |")
        print("|---|---:|---|---:|---:|---:|---:|")
        for backend, size, what, connections, rate, p50, p99, errors in rows:
            note = " (%d refused)" % errors if errors else ""
            print("| %s | %s | %s | %d | %.0f%s | %.2f | %.2f |" % (
                name(backend), format(size, ",").replace(",", " "), what, connections, rate, note, p50, p99))
    if hostile:
        labels = [label for label, _ in servers]
        print()
        print("| database | stored scores | case | " + " | ".join(
            "%s: per second | %s: p99 ms" % (label, label) for label in labels) + " |")
        print("|---|---:|---|" + "---:|---:|" * len(labels))
        keys = []
        for backend, size, case, *_ in hostile:
            if (backend, size, case) not in keys:
                keys.append((backend, size, case))
        for backend, size, case in keys:
            cells = []
            for label in labels:
                for b, sz, c, l, rate, p50, p99, errors in hostile:
                    if (b, sz, c, l) == (backend, size, case, label):
                        note = " (%d failed)" % errors if errors else ""
                        cells.append("%.0f%s | %s" % (rate, note, "%.2f" % p99 if rate > 0 else "none answered"))
            print("| %s | %s | %s | %s |" % (name(backend), format(size, ",").replace(",", " "), case,
                                              " | ".join(cells)))
    if crowds:
        print()
        print("| database | case | server | answered (a second / in all) | p50 ms | p99 ms | failed | notes |")
        print("|---|---|---|---:|---:|---:|---:|---|")
        for backend, size, case, label, count, p50, p99, failed, note in crowds:
            print("| %s | %s | %s | %.0f | %.2f | %.2f | %d | %s |" % (name(backend), case, label, count, p50, p99,
                                                                      failed, note))
    if stalls:
        print()
        print("| database | case | server | 200 | 503 | closed unanswered | other |")
        print("|---|---|---|---:|---:|---:|---|")
        for backend, size, case, label, outcomes in stalls:
            other = {k: v for k, v in outcomes.items() if k not in (200, 503, "closed unanswered")}
            print("| %s | %s | %s | %d | %d | %d | %s |" % (name(backend), case, label, outcomes.get(200, 0),
                                                           outcomes.get(503, 0),
                                                           outcomes.get("closed unanswered", 0), other or ""))


if __name__ == "__main__":
    main()
