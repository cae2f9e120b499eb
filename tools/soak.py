#!/usr/bin/env python3
"""Monkey test: drives the real game under a private Xvfb with seeded random
input (bound keys and others, pointer moves, drags, clicks, Escape, F1, F2,
F3, Alt+Return) and checks that it stays alive, responsive and on screen and
that its resident memory does not keep growing within one video mode.

    tools/soak.py [--seconds N] [--seed S] [--binary PATH]

Prints the seed; run again with --seed to replay a failure."""
import argparse
import os
import random
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from vexa_harness import Game, Xvfb, window_properties  # noqa: E402

KEYS = os.environ["VEXA_SOAK_KEYS"].split() if os.environ.get("VEXA_SOAK_KEYS") else ["w", "s", "a", "d", "q", "e", "space", "Return", "Up", "Down", "Left", "Right", "Escape",
        "F1", "F2", "F3", "alt+Return", "KP_Enter", "Pause", "x", "1", "BackSpace", "Tab", "shift+a"]
WARM_UP_SECONDS = 20
ALLOWED_GROWTH = 0.05
# A mode change maps the new window within a second or two; a game still
# running with none for this long has lost it (a mode the display refused).
WINDOWLESS_SAMPLES = 10


def rss_kb(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:  # the game has just ended (Quit in the menu)
        pass
    return 0


def cpu_ticks(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
    except OSError:
        return -1
    return int(fields[11]) + int(fields[12])  # utime + stime


def frozen(cpu_history):
    """The frame loop never sleeps while its window is shown, so its CPU time
    keeps growing; flat for the last few samples means the game hangs. (Window
    ids change with every mode change and a full-screen window has no title,
    so the window itself is no reliable handle.)"""
    recent = cpu_history[-4:]
    return len(recent) == 4 and recent[0] >= 0 and recent[-1] >= 0 and recent[-1] <= recent[0]


def memory_growth(samples):
    """(mode, samples, head, tail, growth) for each video mode held for at
    least 9 samples, from (mode, rss) pairs in time order. A mode's buffers
    are a step, not a creep (multisampling alone adds some 12 MB on
    llvmpipe), so each mode is judged only against itself; medians of its
    first and last thirds show growth without mistaking one swing for it.
    Samples taken while no game window was mapped (a mode change under way)
    are left out."""
    by_mode = {}
    for mode, rss in samples:
        if mode != "none":
            by_mode.setdefault(mode, []).append(rss)
    verdicts = []
    for mode, values in by_mode.items():
        if len(values) < 9:
            continue
        third = len(values) // 3
        head = statistics.median(values[:third])
        tail = statistics.median(values[-third:])
        verdicts.append((mode, len(values), head, tail, (tail - head) / head if head else 0.0))
    return verdicts


def grew(samples, seed):
    """Prints the verdict of one run of the game; True when it failed."""
    grown = False
    for mode, count, head, tail, growth in memory_growth(samples):
        print(f"soak: RSS {head:.0f} kB -> {tail:.0f} kB ({growth * 100:+.1f} %) over {count} samples in {mode}")
        grown = grown or growth > ALLOWED_GROWTH
    if grown:
        print(f"soak: FAILED, resident memory grew more than 5 % (seed {seed})")
    return grown


def samples_in_force(game):
    """The samples per pixel of the game's last video mode, from its log (the
    game runs with VEXA_LOG_LEVEL=1, which logs what each mode was granted).
    sdl12-compat draws into a multisampled buffer of its own behind an
    unchanged window, so the X server alone cannot tell antialiasing on from
    off, and at 1280x1024 that buffer is some 40 MB: a step, not a creep."""
    try:
        log = game.read("runtime.log", "rb").decode("utf-8", "replace")
    except OSError:
        return "?"
    granted = [line for line in log.splitlines() if "SDL_GL_MULTISAMPLESAMPLES: requested" in line]
    return granted[-1].rsplit("got", 1)[-1].strip() if granted else "?"


def web_pages_asked(game):
    """How often the game has handed a page to the stand-in browser."""
    try:
        return len(game.read("opened.txt").splitlines())
    except OSError:
        return 0


def restore_minimised(game):
    """Web scores minimises the game by design (the browser comes up in front);
    a player brings it back from the task bar, and so does the soak. True
    when a minimised game window was activated again."""
    managed = game.managed_window()
    if not managed or window_properties(game.xvfb.display, managed)["WM_STATE"] != 3:  # iconic
        return False
    print("soak: the game was minimised (web pages asked for: %d); brought back" % web_pages_asked(game), flush=True)
    try:
        game.activate(managed)
    except AssertionError:
        return False
    return True


def describe_windows(game):
    """What the X server and the window manager show, for a failure's report."""
    for window in game.windows():
        print(f"soak: mapped {window} frame {window.frame:#x} managed {window.managed}")
    managed = game.managed_window()
    if managed:
        print(f"soak: the game's managed window {managed:#x}: {window_properties(game.xvfb.display, managed)}")
    print(f"soak: active window {game.active_window()}, frames drawn {game.swaps()}")


def one_action(game, window, rng):
    roll = rng.random()
    only = os.environ.get("VEXA_SOAK_ONLY")  # narrows a replay: keys, moves, drags or clicks
    if only:
        roll = {"keys": 0.1, "moves": 0.6, "drags": 0.8, "clicks": 0.9}[only]
    env = game.xvfb.env()
    if roll < 0.5:
        key = rng.choice(KEYS)
        if key == "alt+F4":
            return
        subprocess.run(["xdotool", "key", key], env=env, capture_output=True, timeout=10)
    elif roll < 0.7:
        subprocess.run(["xdotool", "mousemove", "--window", window, str(rng.randrange(640)), str(rng.randrange(480))],
                       env=env, capture_output=True, timeout=10)
    elif roll < 0.85:
        x0, y0, x1, y1 = (rng.randrange(480) for _ in range(4))
        subprocess.run(["xdotool", "mousemove", "--window", window, str(x0), str(y0), "mousedown", "1",
                        "mousemove", "--window", window, str(x1), str(y1), "sleep", "0.1", "mouseup", "1"],
                       env=env, capture_output=True, timeout=10)
    else:
        subprocess.run(["xdotool", "click", rng.choice(["1", "3"])], env=env, capture_output=True, timeout=10)


def soak(seconds, seed, binary=None):
    if binary:
        os.environ["VEXA_BINARY"] = binary
    rng = random.Random(seed)
    print(f"soak: seed {seed}, {seconds} s", flush=True)
    xvfb = Xvfb(window_manager=True)
    game = Game(xvfb, copy_data=False)
    game.env_changes["VEXA_LOG_LEVEL"] = "1"
    # VEXA_SOAK_TRACE names a file that gets one "seconds rss_kB mode" line per sample.
    trace = open(os.environ["VEXA_SOAK_TRACE"], "w") if os.environ.get("VEXA_SOAK_TRACE") else None
    try:
        game.start()
        window = game.window(timeout=30)
        start = time.time()
        samples = []
        cpu_history = []
        windowless = 0  # samples in a row with no game window mapped
        next_sample = start + WARM_UP_SECONDS
        while time.time() - start < seconds:
            if game.process.poll() is not None:
                # Quit from the menu is a legitimate end: start again and go on.
                if game.process.returncode != 0:
                    print(f"soak: FAILED, the game ended with status {game.process.returncode} (seed {seed})")
                    return 1
                # Each run of the game is judged on its own memory.
                if grew(samples, seed):
                    return 1
                # Start windowed again: a full-screen window has no title to find it by.
                os.remove(game.path("user.xml"))
                game.start()
                window = game.window(timeout=30)
                samples = []
                cpu_history = []
                windowless = 0
                next_sample = time.time() + WARM_UP_SECONDS
                continue
            try:
                # The topmost game window (a mode change makes a new one), given
                # the focus by the window manager when it has lost it.
                shown = game.game_windows()
                if shown:
                    window = str(shown[-1][0])
                    try:
                        game.focus(window)
                    except AssertionError:
                        pass  # the window changed meanwhile; found again next time
                one_action(game, window, rng)
            except subprocess.TimeoutExpired:
                print(f"soak: FAILED, xdotool hung (seed {seed})")
                return 1
            if time.time() >= next_sample:
                cpu_history.append(cpu_ticks(game.process.pid))
                if frozen(cpu_history):
                    print(f"soak: FAILED, the game stopped running frames (seed {seed})")
                    return 1
                mode = game.video_mode()
                if mode == "none" and restore_minimised(game):
                    mode = game.video_mode()
                windowless = windowless + 1 if mode == "none" else 0
                if windowless >= WINDOWLESS_SAMPLES:
                    print(f"soak: FAILED, the game has shown no window for {windowless} s (seed {seed})")
                    describe_windows(game)
                    return 1
                rss = rss_kb(game.process.pid)
                if rss and mode != "none":
                    mode += f" samples {samples_in_force(game)}"
                if rss:
                    samples.append((mode, rss))
                    if trace:
                        trace.write(f"{time.time() - start:.1f} {rss} {mode}\n")
                        trace.flush()
                next_sample += 1.0
            time.sleep(rng.uniform(0.01, 0.08))
        if game.process.poll() is not None and game.process.returncode != 0:
            print(f"soak: FAILED, status {game.process.returncode} (seed {seed})")
            return 1
        if grew(samples, seed):
            return 1
        print("soak: passed")
        return 0
    finally:
        game.stop()
        xvfb.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--binary", default=None)
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    return soak(args.seconds, seed, args.binary)


if __name__ == "__main__":
    sys.exit(main())
