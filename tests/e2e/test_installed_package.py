"""The Debian package as a player gets it: built with CPack, checked by
lintian, its desktop entry and metainfo validated, installed into a
temporary root, and its game played by an ordinary user (not root): the
first start makes the user's XDG folders, a Hard game ends in the name
entry, the name is saved there, and nothing is written under the install
prefix."""
import os
import pwd
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from vexa_harness import SOURCE_DIR, Game, MenuPictures, start_from_page0, swap_counter  # noqa: E402

from game_case import XvfbCase, enter_name  # noqa: E402
from test_own_folder import version  # noqa: E402
from test_scores_e2e import read_lists, scores_xml  # noqa: E402

BUILD_DIR = os.environ.get("VEXA_BUILD_DIR", os.path.join(SOURCE_DIR, "build"))
PLAYER = "vexa-player"
NAME = "Ria Vo"
LOW_SCORES = [("Low%d" % i, -10 - i) for i in range(10)]
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
# What a player's session passes on to the game; nothing else of this test's environment.
PASSED_ON = ("LIBGL_ALWAYS_SOFTWARE", "LP_NUM_THREADS", "SDL_AUDIODRIVER", "MESA_GL_VERSION_OVERRIDE")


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


def tree(root):
    """Every file and folder under root with its size, time and mode."""
    found = {}
    for base, dirs, names in os.walk(root):
        for name in dirs + names:
            path = os.path.join(base, name)
            info = os.lstat(path)
            found[os.path.relpath(path, root)] = (info.st_size, info.st_mtime_ns, info.st_mode)
    return found


class InstalledGame(Game):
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
            shutil.copytree(os.environ["VEXA_SDL12_COMPAT"], self.libraries, symlinks=True)
        self.process = None
        self.output = None

    OWN_FILES = {"user.xml": ".config/vexa", "scores.xml": ".local/share/vexa", "runtime.log": ".local/state/vexa"}

    def path(self, name):
        return os.path.join(self.home, self.OWN_FILES[name], name)

    def start(self):
        if self.output:
            self.output.close()
        self.output = open(os.path.join(self.folder, "output.txt"), "wb")
        if os.path.exists(self.swap_file):
            os.remove(self.swap_file)
        env = {"HOME": self.home, "DISPLAY": self.xvfb.display, "PATH": "/usr/bin:/bin", "USER": PLAYER,
               "LD_PRELOAD": self.counter, "VEXA_SWAP_FILE": self.swap_file}
        source = self.xvfb.env()
        env.update({k: source[k] for k in PASSED_ON if k in source})
        if self.libraries:
            env["LD_LIBRARY_PATH"] = self.libraries
        # A server with access control: the player gets a copy of the cookie, as a login would give.
        cookie = source.get("XAUTHORITY")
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
        run = subprocess.run(["cpack", "-G", "DEB", "-B", cls.work], cwd=BUILD_DIR, capture_output=True, text=True)
        if run.returncode != 0:
            raise AssertionError("cpack failed:\n" + run.stdout + run.stderr)
        cls.package = os.path.join(cls.work, "vexa_%s_amd64.deb" % version())
        cls.root = os.path.join(cls.work, "root")
        subprocess.run(["dpkg-deb", "-x", cls.package, cls.root], check=True)
        # Scores go to a port where nothing listens, never out of this machine.
        with open(os.path.join(cls.root, "usr/share/vexa/data/scoreserver.txt"), "w") as f:
            f.write("127.0.0.1:9\n")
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
                                 "Section"], capture_output=True, text=True, check=True).stdout
        self.assertIn("Package: vexa\n", fields)
        self.assertIn("Version: %s\n" % version(), fields)
        self.assertIn("Architecture: amd64\n", fields)
        self.assertIn("Section: games\n", fields)
        depends = re.search(r"^Depends: (.*)$", fields, re.M).group(1)
        for library in ("libsdl1.2debian", "libsdl-mixer1.2", "libpng16-16", "libjpeg62-turbo", "libcurl4", "libc6"):
            self.assertIn(library, depends)

        executable = self.installed("games", "vexa")
        self.assertTrue(os.stat(executable).st_mode & stat.S_IXOTH)
        for name in ("menu.xml", "objects.dat", "splash/splash.jpg", "fonts/squareunique.ttf"):
            self.assertTrue(os.path.isfile(self.installed("share", "vexa", "data", name)), name)
        self.assertFalse(os.path.exists(self.installed("share", "vexa", "data", "icons")))
        self.assertFalse(os.path.exists(self.installed("games", "data")))

        lint = subprocess.run(["lintian", "--no-tag-display-limit", self.package], capture_output=True, text=True)
        errors = [line for line in lint.stdout.splitlines() if line.startswith("E: ")]
        self.assertEqual(errors, [], lint.stdout + lint.stderr)
        self.assertEqual(lint.returncode, 0, lint.stdout + lint.stderr)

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
        game.start()
        window = game.main_window()
        start_from_page0(game, window, self.pictures, 2)
        deadline = time.time() + 120
        time.sleep(10)  # left alone, every shape misses
        self.assertTrue(enter_name(game, window, NAME, deadline), "no name entry took %r" % NAME)
        lists = read_lists(game.read("scores.xml"))
        self.assertEqual(lists[2][0][0], NAME)
        self.assertEqual(lists[2][1:], LOW_SCORES[:9])
        game.close_window(window)
        self.assertEqual(game.wait(20), 0)

        # Everything the game wrote is in the three folders, owned by the player.
        made = sorted(os.path.relpath(os.path.join(base, name), home)
                      for base, _, names in os.walk(home) for name in names)
        self.assertEqual([m for m in made if not m.startswith((".config/vexa/", ".local/share/vexa/",
                                                               ".local/state/vexa/", ".Xauthority"))], [], made)
        self.assertIn(".config/vexa/user.xml", made)
        for name in made:
            self.assertEqual(os.stat(os.path.join(home, name)).st_uid, account[0], name)
        if os.path.exists(game.path("runtime.log")):
            for line in game.read("runtime.log", "rb").split(b"\r\n"):
                self.assertTrue(line == b"" or line.startswith(b"ERROR: "), line)
        self.assertEqual(tree(self.root), before, "the installed files were changed")


if __name__ == "__main__":
    unittest.main()
