#!/usr/bin/python3
"""The score server under wrk: submissions and page views a second, with
p50 and p99 latency, at 1, 16 and 64 connections, on SQLite and on
PostgreSQL, with 10 000 and 1 000 000 scores already stored, against the
same server answering /healthz. Prints one Markdown table. Not a test.

    /usr/bin/python3 bench/server_bench.py [--seconds N] [--sizes 10000,1000000] [--backends sqlite,postgres]
"""
import argparse
import os
import random
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "server"))
from score_server import ALPHABET, KEY, ScoreServer  # noqa: E402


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


def wrk(url, connections, seconds, script=None, env=None):
    command = ["wrk", "-t", str(min(connections, 4)), "-c", str(connections), "-d", "%ds" % seconds, "--latency"]
    if script:
        command += ["-s", script]
    out = subprocess.run(command + [url], capture_output=True, text=True, check=True,
                         env=dict(os.environ, **(env or {}))).stdout
    rate = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))

    def latency(percent):
        value, unit = re.search(r"^\s+%s%%\s+([\d.]+)(us|ms|s)\s*$" % percent, out, re.M).groups()
        return float(value) * {"us": 0.001, "ms": 1.0, "s": 1000.0}[unit]

    errors = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    return rate, latency(50), latency(99), int(errors.group(1)) if errors else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=int, default=5)
    parser.add_argument("--sizes", default="10000,1000000")
    parser.add_argument("--backends", default="sqlite,postgres")
    args = parser.parse_args()
    rows = []
    folder = tempfile.mkdtemp(prefix="vexa-bench-")
    postgres = Postgres() if "postgres" in args.backends else None
    try:
        for backend in args.backends.split(","):
            for size in (int(s) for s in args.sizes.split(",")):
                location = prepare(backend, size, folder, postgres)
                server = ScoreServer("--rate-limit", "0", "--threads", "128", database=location, folder=folder).start()
                try:
                    for connections in CONNECTIONS:
                        for what, target, script in (("/healthz", "/healthz", None),
                                                     ("page view", "/scores.php?difficulty=1", None),
                                                     ("submission", "/", os.path.join(ROOT, "bench", "server_submit.lua"))):
                            env = {"ALPHABET": ALPHABET, "KEY": KEY, "RUN": next(RUN_TAGS)} if script else None
                            rate, p50, p99, errors = wrk(server.url(target), connections, args.seconds, script, env)
                            rows.append((backend, size, what, connections, rate, p50, p99, errors))
                            print("%-8s %8d %-10s %3d: %9.0f/s p50 %7.2f ms p99 %7.2f ms%s" % (
                                backend, size, what, connections, rate, p50, p99,
                                "  (%d not 2xx)" % errors if errors else ""), file=sys.stderr, flush=True)
                finally:
                    server.stop()
    finally:
        if postgres:
            postgres.stop()
        shutil.rmtree(folder, ignore_errors=True)

    print("| database | stored scores | request | connections | per second | p50 ms | p99 ms |")
    print("|---|---:|---|---:|---:|---:|---:|")
    for backend, size, what, connections, rate, p50, p99, errors in rows:
        note = " (%d refused)" % errors if errors else ""
        print("| %s | %s | %s | %d | %.0f%s | %.2f | %.2f |" % (
            "SQLite" if backend == "sqlite" else "PostgreSQL", format(size, ",").replace(",", " "), what,
            connections, rate, note, p50, p99))


if __name__ == "__main__":
    main()
