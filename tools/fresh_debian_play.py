#!/usr/bin/env python3
"""The game of a Debian root on an X server of this machine, for
tools/fresh-debian.sh. Each mode starts its own Xvfb with openbox (the harness's);
the root reaches its socket through /tmp/.X11-unix.

  command -- ARGV...   runs ARGV (tools/play.sh in the root) with DISPLAY set;
                       once the game's window shows the menu's first page, it
                       is closed as the window manager closes it, and ARGV must
                       end with status 0.
  package ROOT USER    the installed /usr/games/vexa, run in ROOT by its
                       ordinary account USER: the first start makes the XDG
                       folders, a Hard game ends in the name entry and the
                       name is stored in the player's scores.xml."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
from vexa_harness import (Game, MenuPictures, SessionGame, Xvfb, _draws_the_game,  # noqa: E402
                          send_delete_window, splash_size, start_from_page0, swap_counter, wait_until, x_windows)
from game_case import enter_name  # noqa: E402
from test_installed_package import LOW_SCORES, NAME  # noqa: E402
from test_scores_e2e import read_lists, scores_xml  # noqa: E402

# Set-up and build of a fresh root come before the first window: a long wait.
FIRST_WINDOW_S = 3600


def run_command(argv):
    xvfb = Xvfb(window_manager=True)
    process = None
    try:
        process = subprocess.Popen(argv, env=xvfb.env())
        splash = splash_size()
        pictures = MenuPictures(os.path.join(SOURCE_DIR, "data"))
        # Only the pixels are read through this: the game runs in the root, not under the harness.
        viewer = Game.__new__(Game)
        viewer.xvfb = xvfb

        def menu_window():
            if process.poll() is not None:
                raise AssertionError("the command ended (status %s) before the game showed its menu"
                                     % process.returncode)
            for window in x_windows(xvfb.display):
                if window[1] == "Vexa" and _draws_the_game(window, splash):
                    if pictures.shown(viewer.grab(window[0])) == "page0":
                        return window[0]
            return None

        window = wait_until(menu_window, FIRST_WINDOW_S, 1.0, "the game's menu")
        print("fresh_debian_play: the game shows its menu; closing its window", flush=True)
        send_delete_window(xvfb.display, window)
        try:
            status = process.wait(60)
        except subprocess.TimeoutExpired:
            process.kill()
            raise AssertionError("the game did not end within 60 s of its window's close")
        if status != 0:
            raise AssertionError("the command ended with status %d" % status)
    finally:
        if process and process.poll() is None:
            process.kill()
            process.wait()
        xvfb.stop()


def account(root, user):
    with open(os.path.join(root, "etc", "passwd")) as f:
        for line in f:
            fields = line.split(":")
            if fields[0] == user:
                return int(fields[2]), int(fields[3]), fields[5]
    raise AssertionError("no account %s in %s" % (user, root))


class RootedGame(SessionGame):
    """The installed game started in the root as its user, with only what a
    desktop session would pass on; files read through the root's folders."""

    def __init__(self, xvfb, root, user):
        self.xvfb = xvfb
        self.root = root
        self.uid, self.gid, self.home_inside = account(root, user)
        self.home = root + self.home_inside
        self.user = user
        # The frame counter and its count sit where the player's process reaches them.
        self.folder = tempfile.mkdtemp(prefix="vexa-frames-", dir=os.path.join(root, "tmp"))
        os.chmod(self.folder, 0o755)
        os.chown(self.folder, self.uid, self.gid)
        self.swap_file = os.path.join(self.folder, "swaps")
        shutil.copyfile(swap_counter(), os.path.join(self.folder, "libvexa_swap_counter.so"))
        self.process = None
        self.output = None

    def inside(self, path):
        return "/" + os.path.relpath(path, self.root)

    def start(self):
        self._fresh_output()
        env = self.session_env(self.home_inside, self.user, self.inside(self.swap_file))
        # chroot and env exec the game, so the process (and _NET_WM_PID) is the game's own;
        # the counter is preloaded from inside the root only, past chroot itself.
        chroot = shutil.which("chroot", path="/usr/sbin:/usr/bin:/sbin:/bin")
        preload = "LD_PRELOAD=" + self.inside(os.path.join(self.folder, "libvexa_swap_counter.so"))
        self.process = subprocess.Popen([chroot, "--userspec=%d:%d" % (self.uid, self.gid),
                                         "--groups=%d" % self.gid, self.root, "/usr/bin/env", preload,
                                         "/usr/games/vexa"],
                                        cwd="/", env=env, stdout=self.output, stderr=subprocess.STDOUT)
        return self

    def output_text(self):
        """What the game printed and what it logged, for a failure's message."""
        text = []
        sources = (("output", os.path.join(self.folder, "output.txt")), ("runtime.log", self.path("runtime.log")))
        for label, path in sources:
            try:
                with open(path, errors="replace") as f:
                    text.append("--- the game's %s:\n%s" % (label, f.read()))
            except OSError:
                pass
        return "\n".join(text)


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def play_package(root, user):
    # Scores go to a port where nothing listens, never out of this machine.
    with open(os.path.join(root, "usr/share/vexa/data/scoreserver.txt"), "w") as f:
        f.write("127.0.0.1:9\n")
    # The root's own SDL 1.2 (sdl12-compat in Debian 13): the harness checks the game loaded the one it expects.
    system_sdl = os.path.realpath(os.path.join(root, "usr/lib/x86_64-linux-gnu/libSDL-1.2.so.0"))
    if os.path.basename(system_sdl).startswith("libSDL-1.2.so.1.2."):
        os.environ["VEXA_SDL12_COMPAT"] = os.path.dirname(system_sdl)
    else:
        os.environ.pop("VEXA_SDL12_COMPAT", None)
    xvfb = Xvfb(window_manager=True)
    game = RootedGame(xvfb, root, user)
    try:
        game.start()
        window = game.main_window()
        check("<settings>" in game.read("user.xml"), "no settings written at the first start")
        for folder in (".config/vexa", ".local/share/vexa", ".local/state/vexa"):
            info = os.stat(os.path.join(game.home, folder))
            check((info.st_uid, info.st_mode & 0o777) == (game.uid, 0o700),
                       "%s: owner %d, mode %o" % (folder, info.st_uid, info.st_mode & 0o777))
        game.close_window(window)
        check(game.wait(20) == 0, "the first start did not end with 0 on close")

        # Every Hard entry is beaten by any score, so the game asks for a name.
        with open(game.path("scores.xml"), "w") as f:
            f.write(scores_xml([LOW_SCORES, LOW_SCORES, LOW_SCORES]))
        os.chown(game.path("scores.xml"), game.uid, game.gid)
        game.start()
        window = game.main_window()
        start_from_page0(game, window, MenuPictures(os.path.join(SOURCE_DIR, "data")), 2)
        deadline = time.time() + 120
        time.sleep(10)  # left alone, every shape misses
        check(enter_name(game, window, NAME, deadline), "no name entry took %r" % NAME)
        lists = read_lists(game.read("scores.xml"))
        check(lists[2][0][0] == NAME and lists[2][1:] == LOW_SCORES[:9], "Hard list: %r" % (lists[2],))
        game.close_window(window)
        check(game.wait(20) == 0, "the game did not end with 0 on close")
        print("fresh_debian_play: %s's name stored in %s" % (NAME, game.inside(game.path("scores.xml"))), flush=True)
    except AssertionError as failure:
        raise AssertionError("%s\n%s" % (failure, game.output_text()))
    finally:
        if game.process and game.process.poll() is None:
            game.process.kill()
            game.process.wait(5)
        if game.output:
            game.output.close()
        shutil.rmtree(game.folder, ignore_errors=True)
        xvfb.stop()


def main(args):
    if args[:2] == ["command", "--"] and len(args) > 2:
        run_command(args[2:])
    elif args[:1] == ["package"] and len(args) == 3:
        play_package(args[1], args[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    try:
        main(sys.argv[1:])
    except AssertionError as failure:
        print("fresh_debian_play: FAILED: %s" % failure, file=sys.stderr)
        sys.exit(1)
