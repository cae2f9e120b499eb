"""The real vexa-scores against a PostgreSQL that asks for a password: the
password reaches the database from a file named on the command line or from
the service's credential (systemd's LoadCredential=), and it shows neither in
the process's command line, readable by every user, nor in what the server
prints."""
import os
import pwd
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "server"))
from score_server import postgres_bin, SERVER_BINARY, ScoreServer, wait_until  # noqa: E402

PG_BIN = postgres_bin()
PASSWORD = "c0rrect h@rse:st/ple?&%"


def free_port():
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


class PasswordCluster:
    """A private PostgreSQL on loopback whose one role, vexa, logs in by
    password only (scram-sha-256), run as nobody when this is root."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="vexa-pg-password-")
        self.as_user = {}
        if os.geteuid() == 0:
            nobody = pwd.getpwnam("nobody")
            os.chown(self.folder, nobody.pw_uid, nobody.pw_gid)
            self.as_user = {"user": nobody.pw_uid, "group": nobody.pw_gid, "extra_groups": []}
        self.data = os.path.join(self.folder, "data")
        password_file = os.path.join(self.folder, "superuser")
        with open(password_file, "w") as f:
            f.write(PASSWORD + "\n")
        if self.as_user:
            os.chown(password_file, self.as_user["user"], self.as_user["group"])
        self.run(PG_BIN + "/initdb", "--no-sync", "--auth=scram-sha-256", "--username=vexa",
                 "--pwfile=" + password_file, "-E", "UTF8", "-D", self.data)
        os.remove(password_file)
        for _ in range(5):
            self.port = free_port()
            started = subprocess.run(
                [PG_BIN + "/pg_ctl", "-D", self.data, "-l", os.path.join(self.folder, "log"), "-w", "-t", "60", "-o",
                 "-p %d -k %s -c listen_addresses=127.0.0.1 -c fsync=off" % (self.port, self.folder), "start"],
                capture_output=True, cwd=self.folder, **self.as_user)
            if started.returncode == 0:
                return
        raise AssertionError("pg_ctl start failed: " + started.stdout.decode() + started.stderr.decode())

    def run(self, *command):
        done = subprocess.run(list(command), capture_output=True, text=True, cwd=self.folder, **self.as_user)
        if done.returncode != 0:
            raise AssertionError("%s failed: %s%s" % (command[0], done.stdout, done.stderr))

    def url(self):
        return "postgresql://vexa@127.0.0.1:%d/postgres?connect_timeout=5" % self.port

    def stop(self):
        subprocess.run([PG_BIN + "/pg_ctl", "-D", self.data, "-m", "immediate", "-w", "stop"], capture_output=True,
                       cwd=self.folder, **self.as_user)
        shutil.rmtree(self.folder, ignore_errors=True)


@unittest.skipUnless(os.path.exists(PG_BIN + "/initdb") or os.environ.get("CI") == "true",
                     "no PostgreSQL at " + PG_BIN)
class DatabasePassword(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.cluster = PasswordCluster()

    @classmethod
    def tearDownClass(cls):
        cls.cluster.stop()

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vexa-password-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)

    def write(self, name, text):
        path = os.path.join(self.folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o600)
        return path

    def assert_served_without_showing_the_password(self, server):
        status, body = server.get("/healthz")
        self.assertEqual(status, 200, body + server.output())
        with open("/proc/%d/cmdline" % server.process.pid, "rb") as f:
            command_line = f.read().decode()
        self.assertNotIn(PASSWORD, command_line)
        self.assertNotIn("password=", command_line)
        server.terminate()
        self.assertNotIn(PASSWORD, server.output())

    def test_the_password_comes_from_a_file_or_the_service_credential(self):
        ways = {
            "file": ({}, ["--database-password-file", self.write("secret", PASSWORD + "\n")]),
            "credential": ({"CREDENTIALS_DIRECTORY": os.path.dirname(
                self.write("credentials/database-password", PASSWORD))}, []),
        }
        for way, (env, flags) in ways.items():
            with self.subTest(way=way):
                saved = dict(os.environ)
                os.environ.update(env)
                try:
                    server = ScoreServer(*flags, database=self.cluster.url(), folder=self.folder)
                    self.addCleanup(server.stop)
                    server.start()
                finally:
                    os.environ.clear()
                    os.environ.update(saved)
                self.assert_served_without_showing_the_password(server)

    def test_no_password_or_a_wrong_one_is_refused_and_the_wrong_one_never_printed(self):
        wrong = "n0t-the-r1ght-0ne"
        for way, flags in (("none", []), ("wrong", ["--database-password-file", self.write("wrong", wrong)])):
            with self.subTest(way=way):
                log = open(os.path.join(self.folder, "out-" + way), "w+")
                self.addCleanup(log.close)
                process = subprocess.Popen([SERVER_BINARY, "--listen", "127.0.0.1:0", "--database",
                                            self.cluster.url()] + flags, stdout=log, stderr=subprocess.STDOUT,
                                           cwd=self.folder)
                self.addCleanup(process.kill)

                def answer():
                    # Either it stops at once, or it serves and reports the database as down.
                    if process.poll() is not None:
                        return "exit %d" % process.returncode
                    log.seek(0)
                    text = log.read()
                    if "listening on 127.0.0.1:" not in text:
                        return None
                    port = int(text.split("listening on 127.0.0.1:")[1].split(",")[0])
                    server = ScoreServer(folder=self.folder)
                    server.port = port
                    status, _ = server.get("/healthz")
                    return "healthz %d" % status

                outcome = wait_until(answer, 60, "the server to refuse the database")
                self.assertNotEqual(outcome, "healthz 200")
                process.kill()
                process.wait(30)
                log.seek(0)
                text = log.read()
                self.assertNotIn(wrong, text)
                self.assertNotIn(PASSWORD, text)


if __name__ == "__main__":
    unittest.main()
