#!/usr/bin/python3
"""The real game binary under valgrind memcheck, played as a player would:
started in a folder of its own under a private Xvfb, driven with xdotool
through the menus (high scores, options, sound options, a sound switch
flipped and back), a hard game left to run out, the name entry for the
high-score table (sent to a score server on 127.0.0.1), F1 to full screen
and back, and the window closed.

Under valgrind a frame takes a second or more, and the game reads held keys
and buttons once a frame, so every press is held until two frames have been
drawn and released for two more (F1 only until the window changes). Frames are counted by tools/swap_counter.c,
preloaded into the game. Usually run by tools/memcheck.sh.

  memcheck_binary.py --binary build-memcheck/vexa --probe build-memcheck/tests/libvexa_swap_counter.so \
                     --log build-memcheck/memcheck-binary.log
Exit status: 0 when the session ran and valgrind reported nothing, 9 when
valgrind reported errors or definitely lost blocks, 1 when the session failed.
With --no-valgrind the same session runs at full speed (the suite does so)."""
import argparse
import os
import re
import sys
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from vexa_harness import Game, MenuFace, MenuPictures, Xvfb, item_rect, menu_items, wait_until  # noqa: E402
from test_play_menus import goto_item  # noqa: E402
from test_scores_e2e import DEFAULTS, HARD, ScoreServer, read_lists, scores_xml  # noqa: E402

NAME = "Jun Bix"
# Longest wait for one frame: a video mode change under valgrind; without it, start-up on a busy machine.
FRAME_TIMEOUT_S = {"valgrind": 120, "plain": 4}
INPUT_PAUSE_S = 0.5  # the menu ignores input for a moment after each act; at full speed that is many frames


class Session:
    def __init__(self, args):
        self.frame_timeout = FRAME_TIMEOUT_S["plain" if args.no_valgrind else "valgrind"]
        os.environ["VEXA_BINARY"] = os.path.abspath(args.binary)
        # The harness preloads the frame counter into every game it starts;
        # valgrind keeps the preload of the game's environment and puts its own in front.
        os.environ["VEXA_SWAP_COUNTER"] = os.path.abspath(args.probe)
        os.environ["VEXA_WRAPPER"] = "" if args.no_valgrind else " ".join([
            "valgrind", "--tool=memcheck", "-v", "--leak-check=full", "--show-leak-kinds=definite",
            "--errors-for-leak-kinds=definite", "--error-exitcode=9", "--keep-debuginfo=yes",
            "--num-callers=40", "--suppressions=" + os.path.join(ROOT, "tools", "valgrind.supp"),
            "--gen-suppressions=all", "--log-file=" + os.path.abspath(args.log)])
        self.xvfb = Xvfb()
        self.server = ScoreServer()
        self.game = Game(self.xvfb)
        with open(self.game.path("data/scoreserver.txt"), "w") as f:
            f.write("127.0.0.1:%d\n" % self.server.port)
        # The hard list's last place is beaten by any score, so the game asks for a name.
        with open(self.game.path("scores.xml"), "w") as f:
            f.write(scores_xml([DEFAULTS, DEFAULTS, HARD]))
        self.pictures = MenuPictures(os.path.join(ROOT, "data"))
        self.pages = menu_items()
        self.face = MenuFace(480)
        self.window = None

    def stop(self):
        self.game.stop()
        self.server.stop()
        self.xvfb.stop()

    def say(self, text):
        print("[%5.0f s, frame %s] %s" % (time.time() - self.started, self.swaps(), text), flush=True)

    def swaps(self):
        return self.game.swaps()

    def frames(self, count=2):
        """Waits until count more frames have been drawn."""
        target = self.swaps() + count

        def drawn():
            if self.game.process.poll() is not None:
                raise AssertionError("the game ended (status %s)" % self.game.process.returncode)
            return self.swaps() >= target

        wait_until(drawn, self.frame_timeout * count, 0.1, "%d frames" % count)

    def shown(self):
        return self.pictures.shown(self.game.grab(self.window))

    def wait_page(self, page):
        wait_until(lambda: self.shown() == page, 10 * self.frame_timeout, 1.0, "page " + page)

    def click(self, x, y):
        # Hovered in one frame, pressed in the next, released in a later one.
        self.game.point(self.window, x, y)
        self.frames()
        self.game.xdotool("mousedown", "1")
        self.frames()
        self.game.xdotool("mouseup", "1")
        self.frames()
        time.sleep(INPUT_PAUSE_S)
        # Off the cube, so the next page's items are not hovered; still inside the window.
        self.game.point(self.window, 20, 20)

    def click_item(self, page, item):
        self.click(*self.face.item_centre(item_rect(self.pages[page][item])))

    def turn_to(self, page, target):
        self.say("page%d -> page%d" % (page, target))
        self.click_item(page, goto_item(self.pages, page, target))
        self.wait_page("page%d" % target)

    def full_screen(self):
        screen = tuple(int(n) for n in self.xvfb.size.split("x")[:2])
        return any(w[4:] == screen for w in self.game.windows())

    def press_f1(self):
        """F1 is released the moment the game's window changes: a new window
        that finds the key still down switches the mode back."""
        windows = lambda: {w[0] for w in self.game.windows()}  # noqa: E731
        before = windows()
        self.game.xdotool("keydown", "F1")
        try:
            wait_until(lambda: windows() != before, 5 * self.frame_timeout, 0.01, "the mode to change")
        finally:
            self.game.xdotool("keyup", "F1")

    def switch_mode(self, full):
        """Presses F1 until the game is in the wanted mode (a try that lands
        in the old mode is made again)."""
        for _ in range(4):
            self.press_f1()
            self.window = self.game.main_window(timeout=20 * self.frame_timeout)
            self.game.focus(self.window)
            self.frames(3)
            if self.full_screen() == full:
                return
        raise AssertionError("F1 did not switch to %s" % ("full screen" if full else "the window"))

    def run(self):
        self.started = time.time()
        self.game.start()
        self.window = self.game.main_window(timeout=20 * self.frame_timeout)
        self.game.focus(self.window)
        self.wait_page("page0")
        self.say("menu shown")

        self.turn_to(0, 1)  # high scores
        self.turn_to(1, 0)
        self.turn_to(0, 2)  # options
        self.turn_to(2, 3)  # sound
        for _ in range(2):  # mute effects, then sound again
            self.click_item(3, 1)
        self.turn_to(3, 2)
        self.turn_to(2, 0)

        self.say("hard game")
        hard = [i for i, item in enumerate(self.pages[0]) if item.get("action") == "1" and item.get("value") == "2"][0]
        self.click_item(0, hard)
        wait_until(lambda: self.shown() is None, 10 * self.frame_timeout, 1.0, "the game to start")

        # Every shape is left to miss. The name is typed in one burst, so one
        # frame takes it whole; before the entry opens the letters only turn
        # the cube (more misses), so it is typed again until it is stored.
        entered = None
        deadline = time.time() + 60 * self.frame_timeout
        while entered is None and time.time() < deadline:
            self.frames(3)
            # Spaced: SDL takes a key released and pressed again at once for key repeat.
            self.game.xdotool("key", "--delay", "30", *(["BackSpace"] * 10))
            self.game.type_burst(NAME)
            self.game.xdotool("key", "--delay", "0", "Return")
            self.frames(3)
            added = [n for n, _ in read_lists(self.game.read("scores.xml"))[2] if n not in dict(HARD)]
            entered = added[0] if added else None
        if entered is None:
            raise AssertionError("no name was stored")
        self.say("name stored: %r" % entered)
        self.wait_page("page1")
        wait_until(lambda: len(self.server.requests) == 1, 10 * self.frame_timeout, 1.0, "the score to be sent")

        self.say("F1 to full screen and back")
        for full in (True, False):
            self.switch_mode(full)
        self.wait_page("page1")

        self.say("closing the window")
        self.game.close_window(self.window)
        # Valgrind's leak check runs after the game's own shut-down.
        status = self.game.wait(30 * self.frame_timeout)
        self.say("ended with status %s" % status)
        if status is None:
            raise AssertionError("the game did not end after its window was closed")
        return status


def summary(log):
    with open(log) as f:
        text = f.read()
    lines = re.findall(r"^==\d+== +((?:ERROR SUMMARY|definitely lost|indirectly lost|possibly lost|"
                       r"suppressed):.*)$", text, re.M)
    lines = list(dict.fromkeys(lines))  # -v prints the error summary twice
    # -v names each suppression that matched, so a reader can see what was hidden.
    used = re.findall(r"used_suppression: +(\d+) (\S+) .*?(?:suppressed: (.*))?$", text, re.M)
    lines += ["suppression %s matched %s time(s)%s" % (name, count, ", " + size if size else "")
              for count, name, size in used]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--log", required=True, help="valgrind's log; the frame count is kept beside it")
    parser.add_argument("--no-valgrind", action="store_true",
                        help="the same session without valgrind (the suite runs it so this driver keeps working)")
    args = parser.parse_args()
    session = Session(args)
    try:
        status = session.run()
    except AssertionError as failure:
        print("session failed:", failure, flush=True)
        return 1
    finally:
        session.stop()
    if args.no_valgrind:
        return status
    print("== valgrind log:", args.log)
    print(summary(args.log))
    if status == 9:
        print("memcheck found errors (see the log)")
    return status


if __name__ == "__main__":
    sys.exit(main())
