"""The real binary's command line, and a game whose folder lies deep: a path
of any length the system gives works; one beyond what the system can give
stops the game with one clear error line."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from vexa_harness import SOURCE_DIR, game_binary  # noqa: E402

from game_case import GameCase  # noqa: E402

USAGE = "Usage: vexa [--help] [--version] [--log-level N] [--replay FILE | --verify FILE]"


def version():
    with open(os.path.join(SOURCE_DIR, "CMakeLists.txt")) as f:
        for line in f:
            if line.startswith("project(Vexa VERSION "):
                return line.split()[2]
    raise AssertionError("no version in CMakeLists.txt")


class CommandLine(unittest.TestCase):
    def run_game(self, *args):
        # No display: an option must be answered before any window is made.
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        return subprocess.run([game_binary(), *args], capture_output=True, text=True, env=env, timeout=20)

    def test_help_and_version_print_and_succeed(self):
        for args in (["--help"], ["-h"]):
            with self.subTest(args=args):
                run = self.run_game(*args)
                self.assertEqual(run.returncode, 0)
                self.assertTrue(run.stdout.startswith(USAGE + "\n"), run.stdout)
                self.assertIn("XDG_CONFIG_HOME", run.stdout)
                self.assertEqual(run.stderr, "")
        run = self.run_game("--version")
        self.assertEqual((run.returncode, run.stdout, run.stderr), (0, "vexa %s\n" % version(), ""))

    def test_anything_else_gets_one_line_of_usage_and_status_2(self):
        for args, named in ((["--fullscreen"], "--fullscreen"), (["-x"], "-x"), (["level3"], "level3"),
                            (["--help", "now"], "now"), (["--version", "--version"], "--version"),
                            ([""], "")):
            with self.subTest(args=args):
                run = self.run_game(*args)
                self.assertEqual(run.returncode, 2)
                self.assertEqual(run.stdout, "")
                self.assertEqual(run.stderr, "vexa: unknown option '%s'. %s\n" % (named, USAGE))


class DeepFolder(GameCase):
    def test_a_folder_path_longer_than_255_bytes_plays(self):
        # Moved down into a folder whose path is some 400 bytes long.
        deep = os.path.join(self.game.folder, *(["level-%02d-" % i + "x" * 40 for i in range(8)]))
        os.makedirs(deep)
        for name in ("vexa", "data"):
            os.rename(self.game.path(name), os.path.join(deep, name))
        self.assertGreater(len(deep.encode()), 300)
        top, self.game.folder = self.game.folder, deep
        self.addCleanup(shutil.rmtree, top, ignore_errors=True)

        window = self.start_window()
        self.assertIn("<settings>", self.game.read("user.xml"))
        self.game.close_window(window)
        self.assertEqual(self.game.wait(20), 0)
        self.assertFalse(os.path.exists(self.game.path("runtime.log")),
                         "errors logged: the data was not found")

    def test_a_path_beyond_what_the_system_gives_stops_with_one_error_line(self):
        # Over 4096 bytes: made and entered one folder at a time, as no path
        # that long can be named whole.
        top = tempfile.mkdtemp(prefix="vexa-deeper-")
        self.addCleanup(shutil.rmtree, top, ignore_errors=True)
        fd = os.open(top, os.O_RDONLY)
        for _ in range(24):
            os.mkdir("d" * 200, dir_fd=fd)
            inner = os.open("d" * 200, os.O_RDONLY, dir_fd=fd)
            os.close(fd)
            fd = inner
        self.addCleanup(os.close, fd)
        os.link(self.game.path("vexa"), "vexa", dst_dir_fd=fd)
        os.symlink(os.path.join(SOURCE_DIR, "data"), "data", dir_fd=fd)
        run = subprocess.run(["./vexa"], preexec_fn=lambda: os.fchdir(fd), pass_fds=(fd,), env=self.xvfb.env(),
                             capture_output=True, text=True, timeout=30)
        self.assertEqual(run.returncode, 1)
        self.assertEqual(run.stdout, "")
        lines = run.stderr.splitlines()
        self.assertEqual(len(lines), 1, run.stderr)
        self.assertTrue(lines[0].startswith("vexa: cannot find the game's own folder"), lines[0])


if __name__ == "__main__":
    unittest.main()
