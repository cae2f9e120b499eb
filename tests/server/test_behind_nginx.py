"""vexa-scores behind Debian's nginx, configured with the block docs/server.md
shows (upstream connections kept alive), nginx run by this test on
loopback as an unprivileged process with folders of its own. Clients come
from addresses of their own in 127.0.0.0/8, so the proxy's address and
theirs differ as they would on the internet. Also: requests smuggled inside
a GET's body, sent straight to the server and through nginx."""
import os
import re
import shutil
import socket
import sqlite3
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from score_server import SOURCE_DIR, ScoreServer, submission_target, wait_until  # noqa: E402

NGINX = "/usr/sbin/nginx"


def documented_nginx_block():
    with open(os.path.join(SOURCE_DIR, "docs", "server.md")) as f:
        return re.search(r"```nginx\n(.*?)```", f.read(), re.S).group(1)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Nginx:
    """nginx in the foreground with the block of docs/server.md, pointed at `upstream_port`."""

    def __init__(self, upstream_port):
        self.dir = tempfile.mkdtemp(prefix="vexa-nginx-")
        self.port = free_port()
        block = documented_nginx_block()
        block = block.replace("listen 80;", "listen 127.0.0.1:%d;" % self.port)
        block = block.replace("server 127.0.0.1:8080;", "server 127.0.0.1:%d;" % upstream_port)
        temp = "".join("    %s_temp_path %s/%s;\n" % (kind, self.dir, kind)
                       for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
        config = ("daemon off;\nworker_processes 1;\npid %s/nginx.pid;\nerror_log %s/error.log info;\n"
                  "events { worker_connections 256; }\nhttp {\n    access_log %s/access.log;\n%s%s}\n"
                  % (self.dir, self.dir, self.dir, temp, block))
        with open(os.path.join(self.dir, "nginx.conf"), "w") as f:
            f.write(config)
        command = [NGINX, "-p", self.dir, "-c", os.path.join(self.dir, "nginx.conf"), "-e",
                   os.path.join(self.dir, "error.log")]
        if os.geteuid() == 0:  # never as root: as nobody, in a folder nobody owns
            shutil.chown(self.dir, "nobody")
            command = ["runuser", "-u", "nobody", "--"] + command
        self.process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)

        def listening():
            if self.process.poll() is not None:
                raise AssertionError("nginx ended: " + self.error_log())
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return True
            except OSError:
                return False

        wait_until(listening, 30, "nginx to listen")

    def error_log(self):
        try:
            with open(os.path.join(self.dir, "error.log")) as f:
                return f.read()[-3000:]
        except OSError:
            return ""

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(30)
        shutil.rmtree(self.dir, ignore_errors=True)


def connect(port, source):
    sock = socket.socket()
    sock.settimeout(30)
    sock.bind((source, 0))
    sock.connect(("127.0.0.1", port))
    return sock


def read_answer(sock):
    """One answer from a connection: (status, headers text, body), or (None, '', b'') when it closed first."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(65536)
        if not chunk:
            return None, "", b""
        data += chunk
    head, body = data.split(b"\r\n\r\n", 1)
    head = head.decode("latin-1")
    length = re.search(r"(?im)^content-length:\s*(\d+)", head)
    length = int(length.group(1)) if length else 0
    while len(body) < length:
        chunk = sock.recv(65536)
        if not chunk:
            break
        body += chunk
    return int(head.split(" ")[1]), head, body


def game_request(name, score, level, extra=""):
    return ("GET %s HTTP/1.1\r\nHost: scores.example.org\r\nUser-Agent: Vexa Version 1.0\r\n%s\r\n"
            % (submission_target(name, score, level), extra)).encode()


def smuggling_cases():
    """(what, bytes of one request that hides a submission of 'Smuggled' in its body)."""
    inner = game_request("Smuggled", 999, 1)
    chunked = b"%x\r\n%s\r\n0\r\n\r\n" % (len(inner), inner)
    return [
        ("a length", b"GET /healthz HTTP/1.1\r\nHost: x\r\nContent-Length: %d\r\n\r\n%s" % (len(inner), inner)),
        ("chunks", b"GET /healthz HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked),
        ("a submission with a length", game_request("Outer", 5, 0, "Content-Length: %d\r\n" % len(inner)) + inner),
    ]


class BehindNginx(unittest.TestCase):
    def setUp(self):
        if not os.path.exists(NGINX):
            if os.environ.get("CI") == "true":
                self.fail("no nginx at %s (tools/setup.sh installs it)" % NGINX)
            self.skipTest("no nginx at %s (tools/setup.sh installs it)" % NGINX)
        self.server = ScoreServer("--rate-limit", "3", "--trusted-proxy", "127.0.0.1")
        self.addCleanup(self.server.stop)
        self.server.start()
        self.nginx = Nginx(self.server.port)
        self.addCleanup(self.nginx.stop)

    def stored(self):
        db = sqlite3.connect(self.server.database)
        try:
            return db.execute("SELECT name, address FROM scores ORDER BY id").fetchall()
        finally:
            db.close()

    def exchange(self, source, request):
        sock = connect(self.nginx.port, source)
        try:
            sock.sendall(request)
            return read_answer(sock)
        finally:
            sock.close()

    def test_each_client_behind_the_proxy_is_counted_and_stored_as_itself(self):
        steps = [  # (client address, extra header, name, status)
            ("127.0.0.2", "", "Ada", 200),
            ("127.0.0.2", "X-Forwarded-For: 6.6.6.6\r\n", "Bix", 200),  # a client cannot name another
            ("127.0.0.2", "", "Cy", 200),
            ("127.0.0.2", "X-Forwarded-For: 6.6.6.7\r\n", "Dee", 429),  # its fourth this minute
            ("127.0.0.3", "", "Eve", 200),  # the proxy's other clients are not held back
        ]
        for source, extra, name, status in steps:
            self.assertEqual(self.exchange(source, game_request(name, 10, 0, extra))[0], status, (source, name))
        self.assertEqual(self.stored(), [("Ada", "127.0.0.2"), ("Bix", "127.0.0.2"), ("Cy", "127.0.0.2"),
                                         ("Eve", "127.0.0.3")])
        log = self.server.output()
        self.assertRegex(log, r'127\.0\.0\.2 "GET /dascoresbossdascores\.php\?name=[^"]*" 200 7 "Vexa Version 1\.0"')
        self.assertRegex(log, r'127\.0\.0\.2 "GET [^"]*" 429 21 "Vexa Version 1\.0" "rate limit of 3/min"')

    def test_a_request_in_a_get_body_is_never_taken_for_one(self):
        for what, request in smuggling_cases():
            for through in ("nginx", "straight"):
                port = self.nginx.port if through == "nginx" else self.server.port
                sock = connect(port, "127.0.0.4")
                try:
                    sock.sendall(request)
                    status = read_answer(sock)[0]
                    self.assertEqual(status, 400, "%s %s" % (what, through))
                    # Whatever follows on the same connection is answered for itself, if at all.
                    sock.sendall(b"GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n")
                    after = read_answer(sock)[0]
                    self.assertIn(after, (200, None), "%s %s" % (what, through))
                finally:
                    sock.close()
                # Ordinary traffic through the kept-alive upstream connections stays ordinary.
                for _ in range(4):
                    self.assertEqual(self.exchange("127.0.0.5", b"GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n")[0], 200)
        self.assertEqual([name for name, _ in self.stored()], [])
        self.assertEqual(self.exchange("127.0.0.5", game_request("After", 1, 2))[0], 200)
        self.assertEqual([name for name, _ in self.stored()], ["After"])
        self.assertIn('"body on a GET"', self.server.output())


if __name__ == "__main__":
    unittest.main()
