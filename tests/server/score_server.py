"""Running the real vexa-scores for the scripts: on a free loopback port
(the server picks it and prints it), its access log in a file, and the
requests the game would send, built with the game's own alphabet and key."""
import os
import re
import signal
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

SOURCE_DIR = os.environ.get("VEXA_SOURCE_DIR") or os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD_DIR = os.environ.get("VEXA_BUILD_DIR") or os.path.join(SOURCE_DIR, "build")
SERVER_BINARY = os.path.join(BUILD_DIR, "server", "vexa-scores")


def postgres_bin():
    """The programs of the newest PostgreSQL installed (15 in Debian 12, 17 in
    Debian 13), as the C++ suites choose them; VEXA_PG_BIN chooses another."""
    chosen = os.environ.get("VEXA_PG_BIN")
    if chosen:
        return chosen
    versions = []
    if os.path.isdir("/usr/lib/postgresql"):
        versions = [int(v) for v in os.listdir("/usr/lib/postgresql")
                    if v.isdigit() and os.path.exists("/usr/lib/postgresql/%s/bin/initdb" % v)]
    return "/usr/lib/postgresql/%d/bin" % max(versions or [15])


def scramble_constants():
    with open(os.path.join(SOURCE_DIR, "src", "scores", "ScoreSubmission.h")) as f:
        header = f.read()
    alphabet = re.search(r'kAlphabet\[\] = "((?:[^"\\]|\\.)*)"', header).group(1)
    key = re.search(r'kKey\[\] = "((?:[^"\\]|\\.)*)"', header).group(1)
    return alphabet, key


ALPHABET, KEY = scramble_constants()


def scramble(text, limit=None):
    out = []
    for i, c in enumerate(text):
        if (limit is None or i < limit) and c in ALPHABET:
            c = ALPHABET[(ALPHABET.index(c) + ALPHABET.index(KEY[i % len(KEY)])) % len(ALPHABET)]
        out.append(c)
    return "".join(out)


def encode(text):
    return "".join(c if c in ALPHABET else "%%%02X" % ord(c) for c in text)


def submission_target(name, score, level):
    """The request target the game sends for this name, score and difficulty."""
    return "/dascoresbossdascores.php?name=%s&score=%s&level=%d" % (
        encode(scramble(name)), encode(scramble(str(score), 10)), level)


def wait_until(check, timeout, what):
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = check()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


class ScoreServer:
    """vexa-scores in a folder of its own; `database` defaults to a SQLite file there."""

    def __init__(self, *flags, database=None, folder=None, binary=None):
        self._own_folder = None if folder else tempfile.TemporaryDirectory(prefix="vexa-scores-")
        self.folder = folder or self._own_folder.name
        self.database = database or os.path.join(self.folder, "scores.db")
        self.flags = list(flags)
        self.binary = binary or SERVER_BINARY
        self.process = None
        self.port = None

    def start(self):
        if self.process:
            self.log.close()
        self.log_path = os.path.join(self.folder, "access-%d.log" % time.time_ns())
        self.log = open(self.log_path, "w")
        self.process = subprocess.Popen(
            [self.binary, "--listen", "127.0.0.1:0", "--database", self.database,
             "--data", os.path.join(SOURCE_DIR, "data")] + self.flags,
            stdout=self.log, stderr=subprocess.STDOUT, cwd=self.folder)

        def listening():
            if self.process.poll() is not None:
                raise AssertionError("vexa-scores ended: " + self.output())
            match = re.search(r"listening on 127\.0\.0\.1:(\d+)", self.output())
            return match and int(match.group(1))

        self.port = wait_until(listening, 30, "vexa-scores to listen")
        return self

    def output(self):
        with open(self.log_path) as f:
            return f.read()

    def url(self, target):
        return "http://127.0.0.1:%d%s" % (self.port, target)

    def get(self, target, timeout=10):
        """(status, body text) of a GET."""
        try:
            with urllib.request.urlopen(self.url(target), timeout=timeout) as answer:
                return answer.status, answer.read().decode("utf-8")
        except urllib.error.HTTPError as error:
            return error.code, error.read().decode("utf-8")

    def terminate(self, timeout=30):
        """SIGTERM, then the exit status."""
        self.process.send_signal(signal.SIGTERM)
        return self.process.wait(timeout)

    def kill(self):
        self.process.kill()
        self.process.wait(30)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait(30)
        if self.process:
            self.log.close()
        if self._own_folder:
            self._own_folder.cleanup()


CHROMIUM = "/usr/bin/chromium"


def chromium(url, *actions, width=1024, height=900, timeout=120):
    """Runs Debian's chromium headless on url with the given actions
    (--dump-dom, --screenshot=PATH); its standard output. A fresh profile
    each time, nothing fetched but the page."""
    with tempfile.TemporaryDirectory(prefix="vexa-chromium-") as profile:
        command = [CHROMIUM, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                   "--user-data-dir=" + profile, "--window-size=%d,%d" % (width, height)]
        if os.geteuid() == 0:
            command.append("--no-sandbox")  # the sandbox will not run as root
        command += list(actions) + [url]
        done = subprocess.run(command, capture_output=True, text=True, timeout=timeout, cwd=profile)
        if done.returncode != 0:
            raise AssertionError("chromium failed (%d): %s" % (done.returncode, done.stderr[-2000:]))
        return done.stdout


def seed_scores(server, entries):
    """Submits (name, score, level) entries the way the game does."""
    for name, score, level in entries:
        status, body = server.get(submission_target(name, score, level))
        if status != 200:
            raise AssertionError("%r not taken: %d %s" % (name, status, body))
