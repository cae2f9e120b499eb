"""The Debian packages as a player and an administrator get them, both from
one CPack run: the game's (vexa) and the score server's (vexa-scores),
checked by lintian, the desktop entry and metainfo validated.

The game, unpacked into a temporary root, is played by an ordinary user (not
root): the first start makes the user's XDG folders, a Hard game ends in the
name entry, the name is saved there and sent to the score server the
player's own ~/.config/vexa/scoreserver.txt names (the packaged server,
unpacked too), and nothing is written under the install prefix.

As root, both packages are installed on this machine for real: the server is
started the way its unit starts it, as its own account (systemd need not be
running), takes a score, and after a purge nothing of either package is left."""
import fcntl
import grp
import json
import os
import pwd
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "packaging"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "server"))
from vexa_harness import SOURCE_DIR, MenuPictures, SessionGame, start_from_page0, swap_counter  # noqa: E402

from game_case import XvfbCase, enter_name  # noqa: E402
from score_server import submission_target  # noqa: E402
from test_own_folder import version  # noqa: E402
from test_scores_e2e import read_lists, scores_xml  # noqa: E402
from unit_file import exec_start, last, read_unit  # noqa: E402

BUILD_DIR = os.environ.get("VEXA_BUILD_DIR", os.path.join(SOURCE_DIR, "build"))
PLAYER = "vexa-player"
NAME = "Ria Vo"
LOW_SCORES = [("Low%d" % i, -10 - i) for i in range(10)]
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def player_account():
    """(uid, gid) of an ordinary account to play as: this one when it is not
    root, else a system account made for the purpose."""
    if os.geteuid() != 0:
        return os.getuid(), os.getgid()
    try:
        entry = pwd.getpwnam(PLAYER)
    except KeyError:
        subprocess.run(["useradd", "--system", "--user-group", "--no-create-home", "--home-dir", "/nonexistent",
                        "--shell", "/usr/sbin/nologin", PLAYER], check=True)
        entry = pwd.getpwnam(PLAYER)
    return entry.pw_uid, entry.pw_gid


_built = {}


def built_packages():
    """Both packages of one cpack run, made once for the whole file: {package name: .deb path}."""
    if not _built:
        work = tempfile.mkdtemp(prefix="vexa-debs-")
        os.chmod(work, 0o755)  # apt and the player read the packages as users of their own
        _built["work"] = work
        run = subprocess.run(["cpack", "-G", "DEB", "-B", work], cwd=BUILD_DIR, capture_output=True, text=True)
        if run.returncode != 0:
            raise AssertionError("cpack failed:\n" + run.stdout + run.stderr)
        for name in ("vexa", "vexa-scores"):
            _built[name] = os.path.join(work, "%s_%s_amd64.deb" % (name, version()))
    return {name: path for name, path in _built.items() if name != "work"}


def tearDownModule():
    if "work" in _built:
        shutil.rmtree(_built["work"], ignore_errors=True)


def control_fields(package, *names):
    text = subprocess.run(["dpkg-deb", "-f", package, *names], capture_output=True, text=True, check=True).stdout
    return dict(re.findall(r"^([A-Za-z-]+): (.*)$", text, re.M))


def package_files(package):
    """Every path the package holds, absolute ("/usr/bin/x"), folders included."""
    listing = subprocess.run(["dpkg-deb", "--fsys-tarfile", package], capture_output=True, check=True).stdout
    names = subprocess.run(["tar", "-t"], input=listing, capture_output=True, check=True).stdout.decode()
    return sorted({"/" + name.lstrip("./").rstrip("/") for name in names.splitlines() if name.strip("./")})


def control_file(package, name):
    """One file of the package's control archive, empty when it has none."""
    with tempfile.TemporaryDirectory(prefix="vexa-control-") as folder:
        subprocess.run(["dpkg-deb", "-e", package, folder], check=True)
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            return ""
        with open(path) as f:
            return f.read()


def http_get(url, timeout=10):
    """(status, body text); status 0 when nothing answers."""
    try:
        with urllib.request.urlopen(url, timeout=timeout) as answer:
            return answer.status, answer.read().decode("utf-8")
    except urllib.error.HTTPError as error:
        return error.code, error.read().decode("utf-8")
    except OSError:
        return 0, ""


def wait_for(check, timeout, what):
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = check()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


class PackagedServer:
    """A packaged vexa-scores run with the given command line (its --listen
    turned to a free loopback port), as the given account and umask, in
    folder; its output in a file of the test's own."""

    def __init__(self, argv, folder, log_folder, account=None, umask=None, env=None):
        listen = argv.index("--listen")
        self.argv = argv[:listen + 1] + ["127.0.0.1:0"] + argv[listen + 2:]
        self.log_path = os.path.join(log_folder, "vexa-scores-%d.log" % time.time_ns())
        self.log = open(self.log_path, "w")
        as_account = {}
        if account:
            as_account = {"user": account[0], "group": account[1], "extra_groups": []}
        self.process = subprocess.Popen(self.argv, cwd=folder, stdout=self.log, stderr=subprocess.STDOUT,
                                        env=env if env is not None else dict(os.environ), umask=umask if umask is not None else -1,
                                        **as_account)

        def listening():
            if self.process.poll() is not None:
                raise AssertionError("vexa-scores ended: " + self.output())
            match = re.search(r"listening on 127\.0\.0\.1:(\d+)", self.output())
            return match and int(match.group(1))

        self.port = wait_for(listening, 30, "vexa-scores to listen")

    def output(self):
        with open(self.log_path) as f:
            return f.read()

    def url(self, target):
        return "http://127.0.0.1:%d%s" % (self.port, target)

    def scores(self, difficulty, listing=""):
        status, body = http_get(self.url("/api/scores?difficulty=%d%s" % (difficulty, listing)))
        if status != 200:
            raise AssertionError("GET /api/scores: %d %s" % (status, body))
        return json.loads(body)

    def stop(self):
        """SIGTERM, as systemd stops it; the exit status."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(30)
        self.log.close()
        return self.process.returncode


def stored_names(scores):
    return [entry["name"] for entry in scores["scores"]]


def tree(root):
    """Every file and folder under root with its size, time and mode."""
    found = {}
    for base, dirs, names in os.walk(root):
        for name in dirs + names:
            path = os.path.join(base, name)
            info = os.lstat(path)
            found[os.path.relpath(path, root)] = (info.st_size, info.st_mtime_ns, info.st_mode)
    return found


class InstalledGame(SessionGame):
    """The installed executable run as the player, with a home of its own and
    only what a desktop session would give it; its files read where the XDG
    rules put them."""

    def __init__(self, xvfb, executable, home, account):
        self.xvfb = xvfb
        self.executable = executable
        self.home = home
        self.uid, self.gid = account
        self.folder = tempfile.mkdtemp(prefix="vexa-installed-shots-")
        # The frame counter the harness waits on is written by the player's process.
        os.chown(self.folder, self.uid, self.gid)
        self.swap_file = os.path.join(self.folder, "swaps")
        # The counter is loaded by the player's process, which may not reach
        # the build tree (a checkout inside a private folder): it gets a copy.
        self.counter = os.path.join(self.folder, "libvexa_swap_counter.so")
        shutil.copyfile(swap_counter(), self.counter)
        os.chmod(self.counter, 0o755)
        # On the suite's sdl12-compat pass the player's game runs on it too, from a copy it can reach.
        self.libraries = None
        if os.environ.get("VEXA_SDL12_COMPAT"):
            self.libraries = os.path.join(self.folder, "lib")
            # Links kept: the harness tells the SDL by the name of the file loaded.
            # Only SDL's own files: the folder may be the system's library folder.
            os.makedirs(self.libraries)
            folder = os.environ["VEXA_SDL12_COMPAT"]
            for name in os.listdir(folder):
                if name.startswith("libSDL-1.2.so"):
                    shutil.copy2(os.path.join(folder, name), self.libraries, follow_symlinks=False)
        self.process = None
        self.output = None

    def start(self):
        self._fresh_output()
        env = self.session_env(self.home, PLAYER, self.swap_file)
        env["LD_PRELOAD"] = self.counter
        if self.libraries:
            env["LD_LIBRARY_PATH"] = self.libraries
        # A server with access control: the player gets a copy of the cookie, as a login would give.
        cookie = self.xvfb.env().get("XAUTHORITY")
        if cookie and os.path.isfile(cookie):
            env["XAUTHORITY"] = os.path.join(self.home, ".Xauthority")
            shutil.copyfile(cookie, env["XAUTHORITY"])
            os.chown(env["XAUTHORITY"], self.uid, self.gid)
        as_player = {} if self.uid == os.getuid() else {"user": self.uid, "group": self.gid, "extra_groups": []}
        self.process = subprocess.Popen([self.executable], cwd="/", env=env, stdout=self.output,
                                        stderr=subprocess.STDOUT, **as_player)
        return self


class InstalledPackage(XvfbCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.work = tempfile.mkdtemp(prefix="vexa-package-")
        os.chmod(cls.work, 0o755)  # the player walks through it to the installed game
        cls.packages = built_packages()
        cls.package = cls.packages["vexa"]
        cls.root = os.path.join(cls.work, "root")
        subprocess.run(["dpkg-deb", "-x", cls.package, cls.root], check=True)
        cls.server_root = os.path.join(cls.work, "server-root")
        subprocess.run(["dpkg-deb", "-x", cls.packages["vexa-scores"], cls.server_root], check=True)
        # Installed read-only, as dpkg leaves it for anyone but root.
        for base, dirs, names in os.walk(cls.root):
            for name in dirs + names:
                path = os.path.join(base, name)
                os.chmod(path, os.lstat(path).st_mode & ~0o222)
        cls.pictures = MenuPictures(os.path.join(SOURCE_DIR, "data"))

    @classmethod
    def tearDownClass(cls):
        for base, dirs, _ in os.walk(cls.work):
            for name in dirs:
                os.chmod(os.path.join(base, name), 0o755)
        shutil.rmtree(cls.work, ignore_errors=True)
        super().tearDownClass()

    def installed(self, *parts):
        return os.path.join(self.root, "usr", *parts)

    def test_package_holds_the_game_where_debian_puts_it_and_lintian_finds_no_error(self):
        fields = subprocess.run(["dpkg-deb", "-f", self.package, "Package", "Version", "Architecture", "Depends",
                                 "Recommends", "Section"], capture_output=True, text=True, check=True).stdout
        self.assertIn("Package: vexa\n", fields)
        self.assertIn("Version: %s\n" % version(), fields)
        self.assertIn("Architecture: amd64\n", fields)
        self.assertIn("Section: games\n", fields)
        # Web scores opens the page through xdg-open, which a bare system lacks.
        self.assertIn("Recommends: xdg-utils\n", fields)
        depends = re.search(r"^Depends: (.*)$", fields, re.M).group(1)
        named = set(re.findall(r"([a-z0-9][a-z0-9.+-]+)(?: \([^)]*\))?", depends))
        # libgl1: sdl12-compat opens libGL.so.1 while running, out of the shared-library scan's sight.
        for library in ("libsdl1.2debian", "libsdl-mixer1.2", "libpng16-16", "libjpeg62-turbo", "libcurl4", "libc6",
                        "libgl1"):
            # Debian 13 renamed the libraries whose interface holds a time_t ("t64").
            self.assertTrue(library in named or library + "t64" in named, "%s not in %s" % (library, depends))

        executable = self.installed("games", "vexa")
        self.assertTrue(os.stat(executable).st_mode & stat.S_IXOTH)
        for name in ("menu.xml", "objects.dat", "splash/splash.jpg", "fonts/squareunique.ttf"):
            self.assertTrue(os.path.isfile(self.installed("share", "vexa", "data", name)), name)
        self.assertFalse(os.path.exists(self.installed("share", "vexa", "data", "icons")))
        self.assertFalse(os.path.exists(self.installed("games", "data")))

        # The machine's score-server file is a conffile naming no server: the built-in default stands.
        self.assertEqual(control_file(self.package, "conffiles").split(), ["/etc/vexa/scoreserver.txt"])
        with open(os.path.join(self.root, "etc", "vexa", "scoreserver.txt")) as f:
            self.assertEqual([line for line in f if line.strip() and not line.startswith("#")], [])
        self.assertEqual([f for f in package_files(self.package) if "vexa-scores" in f], [])

        for package in self.packages.values():
            with self.subTest(package=os.path.basename(package)):
                lint = subprocess.run(["lintian", "--tag-display-limit", "0", package], capture_output=True,
                                      text=True)
                errors = [line for line in lint.stdout.splitlines() if line.startswith("E: ")]
                self.assertEqual(errors, [], lint.stdout + lint.stderr)
                self.assertEqual(lint.returncode, 0, lint.stdout + lint.stderr)

    def test_server_package_holds_the_server_its_unit_account_state_and_font(self):
        package = self.packages["vexa-scores"]
        fields = control_fields(package, "Package", "Version", "Architecture", "Depends")
        self.assertEqual((fields["Package"], fields["Version"], fields["Architecture"]),
                         ("vexa-scores", version(), "amd64"))
        for library in ("libsqlite3-0", "libpq5", "libc6"):
            self.assertIn(library, fields["Depends"])
        self.assertRegex(fields["Depends"], r"\blibssl3")  # the seeds' HMAC (libssl3t64 in Debian 13)
        self.assertNotRegex(fields["Depends"], r"\bvexa\b|libsdl")
        files = package_files(package)
        for path in ("/usr/bin/vexa-scores", "/usr/bin/vexa-replay-check",
                     "/usr/lib/systemd/system/vexa-scores.service", "/usr/lib/sysusers.d/vexa-scores.conf",
                     "/usr/lib/tmpfiles.d/vexa-scores.conf",
                     "/usr/share/vexa-scores/fonts/squareunique.ttf", "/usr/share/doc/vexa-scores/copyright",
                     "/usr/share/man/man1/vexa-scores.1.gz"):
            self.assertIn(path, files)
        self.assertEqual([f for f in files if f.startswith(("/etc", "/var", "/usr/games", "/usr/share/vexa/"))], [])
        with open(os.path.join(self.server_root, "usr/lib/sysusers.d/vexa-scores.conf")) as f:
            self.assertRegex(f.read(), r"(?m)^u vexa-scores - .* /var/lib/vexa-scores$")
        with open(os.path.join(self.server_root, "usr/lib/tmpfiles.d/vexa-scores.conf")) as f:
            self.assertRegex(f.read(), r"(?m)^d /var/lib/vexa-scores 0750 vexa-scores vexa-scores -$")
        # The unit's command line names what the package holds: the server and its font.
        argv = exec_start(read_unit(os.path.join(self.server_root, "usr/lib/systemd/system/vexa-scores.service")))
        self.assertIn(argv[0], files)
        font_folder = argv[argv.index("--data") + 1]
        self.assertIn(font_folder + "/fonts/squareunique.ttf", files)
        for script in ("postinst", "postrm"):
            self.assertTrue(control_file(package, script).startswith("#!/bin/sh\n"), script)

    def test_desktop_entry_icons_and_metainfo_validate(self):
        from PIL import Image
        entry = self.installed("share", "applications", "vexa.desktop")
        run = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual((run.returncode, run.stdout + run.stderr), (0, ""))
        with open(entry) as f:
            text = f.read()
        self.assertIn("\nCategories=Game;LogicGame;\n", text)
        self.assertIn("\nIcon=vexa\n", text)
        self.assertIn("\nExec=vexa\n", text)

        metainfo = self.installed("share", "metainfo", "io.github.vexa.Vexa.metainfo.xml")
        run = subprocess.run(["appstreamcli", "validate", "--no-net", metainfo], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        with open(metainfo) as f:
            text = f.read()
        self.assertIn('<release version="%s"' % version(), text)
        for shot in re.findall(r"/docs/screens/([a-z_]+\.png)<", text):
            self.assertTrue(os.path.isfile(os.path.join(SOURCE_DIR, "docs", "screens", shot)), shot)

        for size in ICON_SIZES:
            with self.subTest(size=size):
                with Image.open(self.installed("share", "icons", "hicolor", "%dx%d" % (size, size), "apps",
                                               "vexa.png")) as icon:
                    self.assertEqual(icon.size, (size, size))
                    self.assertEqual(icon.mode, "RGBA")
                    alpha = icon.getchannel("A")
                    # A shape on a clear ground: the corners are see-through, the middle is not.
                    self.assertEqual(alpha.getpixel((0, 0)), 0)
                    self.assertEqual(alpha.getpixel((size // 2, size // 2)), 255)

    def test_an_ordinary_user_plays_a_hard_game_with_files_in_the_xdg_folders(self):
        account = player_account()
        self.assertNotEqual(account[0], 0, "the player is not root")
        home = tempfile.mkdtemp(prefix="vexa-player-home-")
        self.addCleanup(shutil.rmtree, home, ignore_errors=True)
        os.chown(home, *account)
        os.chmod(home, 0o700)
        before = tree(self.root)
        game = InstalledGame(self.xvfb, self.installed("games", "vexa"), home, account)
        self.addCleanup(game.stop)
        # The packaged server, unpacked beside the game; the player's own file sends the scores to it.
        server_argv = exec_start(read_unit(os.path.join(self.server_root,
                                                        "usr/lib/systemd/system/vexa-scores.service")))
        state = tempfile.mkdtemp(prefix="vexa-installed-server-")
        self.addCleanup(shutil.rmtree, state, ignore_errors=True)
        server_argv = [self.server_root + argv if argv.startswith("/usr/") else argv for argv in server_argv]
        server_argv[server_argv.index("--database") + 1] = os.path.join(state, "scores.db")
        server = PackagedServer(server_argv, state, state)
        self.addCleanup(server.stop)

        # First start: the folders are made, private to the player, with the settings in place.
        game.start()
        window = game.main_window()
        self.assertIn("<settings>", game.read("user.xml"))
        for folder in (".config/vexa", ".local/share/vexa", ".local/state/vexa"):
            info = os.stat(os.path.join(home, folder))
            self.assertEqual((info.st_uid, stat.S_IMODE(info.st_mode)), (account[0], 0o700), folder)
        game.close_window(window)
        self.assertEqual(game.wait(20), 0)

        # Every hard list entry is beaten by any score, so the game asks for a name.
        with open(game.path("scores.xml"), "w") as f:
            f.write(scores_xml([LOW_SCORES, LOW_SCORES, LOW_SCORES]))
        os.chown(game.path("scores.xml"), *account)
        own_server_file = os.path.join(home, ".config", "vexa", "scoreserver.txt")
        with open(own_server_file, "w") as f:
            f.write("# my server\n127.0.0.1:%d\n" % server.port)
        os.chown(own_server_file, *account)
        game.start()
        window = game.main_window()
        start_from_page0(game, window, self.pictures, 2)
        deadline = time.time() + 120  # left alone, every shape misses
        self.assertTrue(enter_name(game, window, NAME, deadline), "no name entry took %r" % NAME)
        lists = read_lists(game.read("scores.xml"))
        self.assertEqual(lists[2][0][0], NAME)
        self.assertEqual(lists[2][1:], LOW_SCORES[:9])
        # The send runs behind the menus, and the server re-plays the game before it stores it.
        wait_for(lambda: NAME in stored_names(server.scores(2)), 60, "the score on the server: " + server.output())
        game.close_window(window)
        self.assertEqual(game.wait(20), 0)

        # Everything the game wrote is in the three folders, owned by the player
        # (the GL driver may keep its shader cache in the XDG cache folder).
        made = sorted(os.path.relpath(os.path.join(base, name), home)
                      for base, _, names in os.walk(home) for name in names)
        self.assertEqual([m for m in made if not m.startswith((".config/vexa/", ".local/share/vexa/",
                                                               ".local/state/vexa/", ".Xauthority",
                                                               ".cache/"))], [], made)
        self.assertIn(".config/vexa/user.xml", made)
        for name in made:
            self.assertEqual(os.stat(os.path.join(home, name)).st_uid, account[0], name)
        # The log holds errors and the one line a score's send writes with the server's answer.
        if os.path.exists(game.path("runtime.log")):
            for line in game.read("runtime.log", "rb").split(b"\r\n"):
                self.assertTrue(line == b"" or line.startswith((b"ERROR: ", b"Score sent", b"Score not sent")), line)
        self.assertEqual(tree(self.root), before, "the installed files were changed")

def installed_status(name):
    run = subprocess.run(["dpkg-query", "-W", "-f=${Status}", name], capture_output=True, text=True)
    return run.stdout if run.returncode == 0 else ""


def apt_get(*arguments):
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    # Other work on the machine may hold dpkg's lock for a while.
    run = subprocess.run(["apt-get", "-y", "-o", "DPkg::Lock::Timeout=900", *arguments], capture_output=True,
                         text=True, env=env)
    if run.returncode != 0:
        raise AssertionError("apt-get %s failed:\n%s%s" % (" ".join(arguments), run.stdout, run.stderr))
    return run.stdout + run.stderr


SERVER_ACCOUNT = "vexa-scores"
STATE = "/var/lib/vexa-scores"
UNIT = "/usr/lib/systemd/system/vexa-scores.service"


def own_account_gone():
    for lookup in (pwd.getpwnam, grp.getgrnam):
        try:
            lookup(SERVER_ACCOUNT)
            return False
        except KeyError:
            pass
    return True


@unittest.skipUnless(os.geteuid() == 0, "installing packages on the machine needs root")
class SystemInstall(unittest.TestCase):
    """Both packages installed with apt as an administrator would, the server
    run as its unit runs it, everything purged again."""

    # One machine, one system install at a time: a second test command run
    # beside this one (a developer's, a helper's) would purge the packages
    # under this one's feet, or find them installed and skip. It waits here.
    LOCK = "/run/lock/vexa-system-install.lock"

    @classmethod
    def setUpClass(cls):
        cls.lock = open(cls.LOCK, "a")
        fcntl.flock(cls.lock, fcntl.LOCK_EX)
        try:
            cls.claim()
        except BaseException:
            cls.lock.close()
            raise

    @classmethod
    def claim(cls):
        for name in ("vexa", "vexa-scores"):
            if installed_status(name):
                raise unittest.SkipTest("%s is installed on this machine already; it stays untouched" % name)
        if not own_account_gone():
            raise unittest.SkipTest("an account or group %s exists already" % SERVER_ACCOUNT)
        cls.work = tempfile.mkdtemp(prefix="vexa-system-package-")
        cls.packages = built_packages()
        cls.paths = sorted({path for package in cls.packages.values() for path in package_files(package)})
        cls.there_before = {path for path in cls.paths if os.path.lexists(path)}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)
        cls.lock.close()  # and with it the lock

    def purge(self):
        present = [name for name in ("vexa", "vexa-scores") if installed_status(name)]
        if present:
            apt_get("purge", *present)

    def start_as_the_unit_does(self, unit):
        """The unit's ExecStart run by its User= and Group=, in its
        WorkingDirectory= with its UMask= and the environment systemd gives a
        system service."""
        user = pwd.getpwnam(last(unit, "Service", "User"))
        group = grp.getgrnam(last(unit, "Service", "Group"))
        env = {"PATH": "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", "LANG": "C.UTF-8",
               "HOME": user.pw_dir, "USER": user.pw_name, "LOGNAME": user.pw_name, "SHELL": user.pw_shell}
        return PackagedServer(exec_start(unit), last(unit, "Service", "WorkingDirectory"), self.work,
                              account=(user.pw_uid, group.gr_gid), umask=int(last(unit, "Service", "UMask"), 8),
                              env=env)

    def test_installed_the_server_runs_as_its_unit_says_and_a_purge_leaves_nothing(self):
        self.addCleanup(self.purge)
        apt_get("install", self.packages["vexa"], self.packages["vexa-scores"])
        for name in ("vexa", "vexa-scores"):
            self.assertEqual(installed_status(name), "install ok installed", name)

        # The account and the state folder exist before anything has run.
        account = pwd.getpwnam(SERVER_ACCOUNT)
        uid, gid = account.pw_uid, account.pw_gid
        self.assertLess(uid, 1000, "a system account")
        self.assertEqual(grp.getgrgid(gid).gr_name, SERVER_ACCOUNT)
        self.assertEqual(account.pw_dir, STATE)
        self.assertIn(os.path.basename(account.pw_shell), ("nologin", "false"))
        info = os.stat(STATE)
        self.assertEqual((info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode)), (uid, gid, 0o750))
        self.assertTrue(os.path.isfile("/etc/vexa/scoreserver.txt"))
        self.assertTrue(os.access("/usr/games/vexa", os.X_OK))
        verify = subprocess.run(["systemd-analyze", "verify", "--man=no", UNIT], capture_output=True, text=True)
        self.assertEqual(verify.returncode, 0, verify.stdout + verify.stderr)

        unit = read_unit(UNIT)
        server = self.start_as_the_unit_does(unit)
        try:
            self.assertEqual(http_get(server.url("/healthz"))[0], 200, server.output())
            status, body = http_get(server.url(submission_target("Ria Vo", 4321, 1)))
            self.assertEqual(status, 200, body)
            # The old request is a claim: stored, and listed among the unverified only.
            self.assertEqual(stored_names(server.scores(1, "&list=unverified")), ["Ria Vo"])
            self.assertEqual(stored_names(server.scores(1)), [])
            with open("/proc/%d/status" % server.process.pid) as f:
                ids = re.search(r"^Uid:\s+(\d+)", f.read(), re.M).group(1)
            self.assertEqual(int(ids), uid)
        finally:
            self.assertEqual(server.stop(), 0, server.output())
        database = last(unit, "Service", "ExecStart").split("--database ")[1].split()[0]
        self.assertTrue(database.startswith(STATE + "/"), database)
        info = os.stat(database)
        self.assertEqual((info.st_uid, stat.S_IMODE(info.st_mode) & 0o077), (uid, 0), "the scores are private")

        self.purge()
        for name in ("vexa", "vexa-scores"):
            self.assertNotIn("installed", installed_status(name), name)
        left = [path for path in self.paths if os.path.lexists(path) and path not in self.there_before]
        self.assertEqual(left, [])
        for path in (STATE, "/etc/vexa"):
            self.assertFalse(os.path.lexists(path), path)
        self.assertTrue(own_account_gone(), "the account %s stays" % SERVER_ACCOUNT)
        owned = subprocess.run(["find", "/etc", "/var", "/run", "/srv", "/opt", "/usr", "/home", "-xdev",
                                "(", "-uid", str(uid), "-o", "-gid", str(gid), ")", "-print"],
                               capture_output=True, text=True)
        self.assertEqual(owned.stdout, "", "files of the account stay")
        traces = subprocess.run(["find", "/etc/systemd", "/var/lib/systemd", "-name", "*vexa*"],
                                capture_output=True, text=True)
        self.assertEqual(traces.stdout, "", "the service's enable links stay")


if __name__ == "__main__":
    unittest.main()
