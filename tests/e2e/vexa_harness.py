"""Runs the real game binary as a player would: in a temporary folder of its
own, on a private Xvfb with a window manager (openbox) as on a desktop, or
on a bare X server, driven by X input events, judged by its files, by what
the window manager and the X server see, and by screenshots.

Input is held for frames, not for seconds: every game started here has the
frame counter (tools/swap_counter.c) preloaded, so the harness knows when a
frame has seen a key."""
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import numpy
from PIL import Image, ImageFilter
from Xlib import X, XK, Xatom, Xutil
from Xlib import display as xdisplay
from Xlib import error as xerror
from Xlib.ext import xtest
from Xlib.protocol import event as xevent

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import wm_ready  # noqa: E402

SOURCE_DIR = os.environ.get("VEXA_SOURCE_DIR", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
# Longest wait for Xvfb or the window manager to come up on a busy machine.
START_TIMEOUT_S = 30
# Longest wait for one frame of the game at full speed on a busy machine
# (a video mode change, which makes every texture and list again, included).
FRAME_TIMEOUT_S = 10
# The menu ignores input for 200 ms of game time after each action.
MENU_PAUSE_S = 0.35
# Between two bursts of typed keys: well past the 2 ms within which SDL takes a
# release and a new press of the same key for its key repeat.
BURST_GAP_S = 0.01
# A key press is seen by the first frame that starts after it; two frames
# counted from the press cover it even when one had already begun.
HOLD_FRAMES = 2

# The window manager's settings (see the file).
OPENBOX_RC = os.path.join(SOURCE_DIR, "tools", "openbox-rc.xml")


def game_binary():
    """The binary under test, looked up when a game is made so callers may set VEXA_BINARY late."""
    return os.environ.get("VEXA_BINARY", os.path.join(SOURCE_DIR, "build", "vexa"))


BINARY = game_binary()


def swap_counter():
    """The built frame counter: VEXA_SWAP_COUNTER, else beside the binary's build."""
    path = os.environ.get("VEXA_SWAP_COUNTER") or os.path.join(
        os.path.dirname(os.path.abspath(game_binary())), "tests", "libvexa_swap_counter.so")
    if not os.path.exists(path):
        raise RuntimeError("no frame counter at %s (built as vexa_swap_counter; set VEXA_SWAP_COUNTER)" % path)
    return os.path.abspath(path)


def sdl12_compat_expected():
    """Whether the suite runs the game on sdl12-compat (SDL 1.2 over SDL2):
    tools/test.sh names its folder in VEXA_SDL12_COMPAT: in its second pass, and where the system's own SDL 1.2 is sdl12-compat."""
    return bool(os.environ.get("VEXA_SDL12_COMPAT"))


def sdl12_libraries(pid):
    """The SDL 1.2 library files the process has loaded, or None when it is
    gone. sdl12-compat's file is libSDL-1.2.so.1.2.N, the classic one's
    libSDL-1.2.so.0.11.N. (SDL2 alone tells nothing: SDL_mixer's MIDI library
    loads it under either.)"""
    try:
        with open("/proc/%d/maps" % pid) as maps:
            return sorted({line.split()[-1] for line in maps if "/libSDL-1.2.so" in line})
    except OSError:
        return None


def wait_until(condition, timeout, interval=0.2, message="condition"):
    """Polls condition until it gives a true value, which is returned."""
    deadline = time.time() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.time() >= deadline:
            raise AssertionError("timed out after %.0f s waiting for %s" % (timeout, message))
        time.sleep(interval)


# One connection per display, kept open: every poll of the window list or
# the screen would otherwise open one.
_connections = {}


def x_connection(display_name):
    connection = _connections.get(display_name)
    if connection is None:
        connection = xdisplay.Display(display_name)
        _connections[display_name] = connection
    return connection


def _close_connection(display_name):
    connection = _connections.pop(display_name, None)
    if connection is not None:
        try:
            connection.close()
        except Exception:  # the server is already gone
            pass


def _atom(connection, name):
    return connection.intern_atom(name)


def _property(connection, window, name, kind=X.AnyPropertyType):
    """A window property's value (a list of numbers or bytes), or None."""
    try:
        found = connection.create_resource_object("window", window).get_full_property(_atom(connection, name), kind)
    except xerror.XError:
        return None
    return None if found is None else found.value


def window_manager_running(display_name):
    connection = x_connection(display_name)
    return bool(_property(connection, connection.screen().root.id, "_NET_SUPPORTING_WM_CHECK"))


class Xvfb:
    """A private X server; the display number is picked by the server itself.
    With window_manager, openbox runs on it as on a player's desktop.
    -noreset: without it the server resets whenever its last client leaves,
    which drops the game while it re-creates its window."""

    def __init__(self, size="1280x1024x24", window_manager=False, timeout=START_TIMEOUT_S):
        self.size = size
        self.window_manager = None
        self.folder = tempfile.mkdtemp(prefix="vexa-x-")
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", size, "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            ready, _, _ = select.select([pipe], [], [], timeout)
            number = pipe.readline().strip() if ready else ""
        if not number:
            self.stop()
            raise RuntimeError("Xvfb did not start within %d s" % timeout)
        self.display = ":" + number
        if window_manager:
            self.start_window_manager(timeout)

    def start_window_manager(self, timeout=START_TIMEOUT_S):
        config = OPENBOX_RC
        env = self.env()
        env["XDG_CONFIG_HOME"] = env["XDG_CACHE_HOME"] = self.folder  # nothing of the user's desktop
        self.window_manager = subprocess.Popen(["openbox", "--sm-disable", "--config-file", config], env=env,
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not wm_ready.ready(x_connection(self.display), time.time() + timeout,
                              lambda: self.window_manager.poll() is None):
            self.stop()
            raise RuntimeError("the window manager was not ready within %d s" % timeout)

    def env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env["SDL_AUDIODRIVER"] = env.get("SDL_AUDIODRIVER", "dummy")
        env["LIBGL_ALWAYS_SOFTWARE"] = "1"
        return env

    def stop(self):
        _close_connection(getattr(self, "display", None))
        for process in (self.window_manager, self.process):
            if process is None or process.poll() is not None:
                continue
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait(5)
        shutil.rmtree(self.folder, ignore_errors=True)


class XWindow(tuple):
    """A window as a player sees it on the screen: (id, title or None, x, y,
    width, height) of the client (the application's own window, not the
    window manager's frame around it), with the frame and whether the
    window manager manages it."""

    def __new__(cls, wid, title, x, y, width, height, frame, managed):
        window = super().__new__(cls, (wid, title, x, y, width, height))
        window.frame = frame
        window.managed = managed
        return window


def _title(connection, window):
    name = _property(connection, window, "_NET_WM_NAME", _atom(connection, "UTF8_STRING"))
    if name is None:
        name = _property(connection, window, "WM_NAME", Xatom.STRING)
    if name is None:
        return None
    return name.decode("utf-8", "replace") if isinstance(name, bytes) else str(name)


def x_windows(display_name):
    """Mapped top-level windows, bottom of the stack first, as XWindow. Under
    a window manager each managed window is given as the client inside its
    frame; windows it does not manage (a full-screen window of SDL, which
    bypasses it) as themselves."""
    connection = x_connection(display_name)
    root = connection.screen().root
    frames = {}
    for client in _property(connection, root.id, "_NET_CLIENT_LIST") or []:
        try:
            window = connection.create_resource_object("window", client)
            top = window
            while True:
                parent = top.query_tree().parent
                if parent.id == root.id:
                    break
                top = parent
            frames[top.id] = client
        except xerror.XError:
            continue  # gone meanwhile
    found = []
    for top in root.query_tree().children:
        try:
            if top.get_attributes().map_state != X.IsViewable:
                continue
            wid = frames.get(top.id, top.id)
            window = connection.create_resource_object("window", wid)
            geometry = window.get_geometry()
            where = root.translate_coords(window, 0, 0)
            found.append(XWindow(wid, _title(connection, wid), where.x, where.y, geometry.width, geometry.height,
                                 top.id, top.id in frames))
        except xerror.XError:
            continue
    return found


def splash_size():
    """The splash window: its picture with the progress bar below."""
    with Image.open(os.path.join(SOURCE_DIR, "data", "splash", "splash.jpg")) as picture:
        width, height = picture.size
    with Image.open(os.path.join(SOURCE_DIR, "data", "splash", "barfull.png")) as bar:
        return (width, height + bar.size[1])


def _draws_the_game(window, splash):
    """Not one of the small helper windows (32 x 32), nor the splash (titled Vexa as well)."""
    width, height = window[4:6]
    return width > 64 and height > 64 and (width, height) != splash


def _keysyms(name):
    """The keysyms of an xdotool-style key name ("Return", "alt+Return",
    "shift+a"), modifiers first; a modifier word means its left key."""
    words = {"alt": "Alt_L", "shift": "Shift_L", "ctrl": "Control_L", "super": "Super_L"}
    keysyms = []
    for part in name.split("+"):
        keysym = XK.string_to_keysym(words.get(part.lower(), part))
        if keysym == 0:
            raise ValueError("no key named " + part)
        keysyms.append(keysym)
    return keysyms


class Game:
    """The game installed into a temporary folder (a copy of the binary, and
    data/ copied so a test may damage it)."""

    def __init__(self, xvfb, copy_data=True):
        self.xvfb = xvfb
        self.folder = tempfile.mkdtemp(prefix="vexa-play-")
        shutil.copy2(game_binary(), os.path.join(self.folder, "vexa"))
        data = os.path.join(SOURCE_DIR, "data")
        target = os.path.join(self.folder, "data")
        if copy_data:
            shutil.copytree(data, target, symlinks=False)
        else:
            os.symlink(data, target)
        self.swap_file = os.path.join(self.folder, "swaps")
        self.process = None
        # What a test changes of the game's environment (None removes a name),
        # and whether an opener for Web scores stands in (False: none at all).
        self.env_changes = {}
        self.stand_in_opener = True

    def path(self, name):
        return os.path.join(self.folder, name)

    def read(self, name, mode="r"):
        with open(self.path(name), mode) as f:
            return f.read()

    def _fresh_output(self):
        """A new output.txt in the game's folder and no frame count left from
        an earlier start, ready for a (re)start."""
        if getattr(self, "output", None):
            self.output.close()  # a restart in the same folder
        if os.path.exists(self.swap_file):
            os.remove(self.swap_file)
        self.output = open(os.path.join(self.folder, "output.txt"), "wb")

    def start(self, *args):
        # Started from another folder: the game must find its own.
        self._fresh_output()
        env = self.xvfb.env()
        env["LD_PRELOAD"] = " ".join(filter(None, [swap_counter(), env.get("LD_PRELOAD")]))
        env["VEXA_SWAP_FILE"] = self.swap_file
        self._stand_in_browser(env)
        for name, value in self.env_changes.items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        # VEXA_WRAPPER runs the game under a tool, e.g. "valgrind --error-exitcode=9" or gdb.
        wrapper = os.environ.get("VEXA_WRAPPER", "").split()
        self.process = subprocess.Popen(wrapper + [self.path("vexa")] + list(args), cwd="/", env=env,
                                        stdout=self.output, stderr=subprocess.STDOUT)
        return self

    def _stand_in_browser(self, env):
        """Web scores opens the page through xdg-open: unless the test put an
        opener of its own first on PATH, one that only notes the address in
        opened.txt stands in, so no test starts the machine's browser. A
        machine without any: no folder of PATH that holds one."""
        if not self.stand_in_opener:
            folders = env.get("PATH", "").split(os.pathsep)
            env["PATH"] = os.pathsep.join(f for f in folders if not os.path.exists(os.path.join(f, "xdg-open")))
            return
        found = shutil.which("xdg-open", path=env.get("PATH"))
        if found and not found.startswith("/usr/"):
            return
        bin_dir = self.path("bin")
        opener = os.path.join(bin_dir, "xdg-open")
        if not os.path.exists(opener):
            os.makedirs(bin_dir, exist_ok=True)
            with open(opener, "w") as f:
                f.write('#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' % self.path("opened.txt"))
            os.chmod(opener, 0o755)
        env["PATH"] = bin_dir + os.pathsep + env.get("PATH", "")

    def x(self):
        return x_connection(self.xvfb.display)

    def xdotool(self, *args, check=True, timeout=FRAME_TIMEOUT_S * 3):
        """xdotool's output; a failure (a window gone, say) or a hang is a
        test failure that names the command."""
        try:
            run = subprocess.run(["xdotool", *args], env=self.xvfb.env(), capture_output=True, text=True,
                                 timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("xdotool %s did not finish within %d s" % (" ".join(args), timeout))
        if check and run.returncode != 0:
            raise AssertionError("xdotool %s failed (%d): %s" % (" ".join(args), run.returncode, run.stderr.strip()))
        return run.stdout.strip()

    # --- Frames ---

    def swaps(self):
        """Frames the game has drawn since it started (0 before the first)."""
        try:
            with open(self.swap_file) as f:
                return int(f.read().strip() or 0)
        except (OSError, ValueError):
            return 0

    def frames(self, count=HOLD_FRAMES, since=None, timeout=None, may_end=False):
        """Waits until count frames have been drawn after since (a swaps()
        value; by default now). A game that ends meanwhile fails the wait
        unless may_end (a key that quits, or one that minimises the game,
        as Web scores does: a frame has been drawn, then none while its
        window is off the screen)."""
        start = self.swaps() if since is None else since
        target = start + count
        looked = [0.0]

        def hidden():
            if time.time() - looked[0] < 0.1:  # the window list costs X round trips
                return False
            looked[0] = time.time()
            return self.swaps() > start and not self.game_windows()

        def drawn():
            if self.process.poll() is not None:
                if may_end:
                    return True
                raise AssertionError("the game ended (status %s)" % self.process.returncode)
            return self.swaps() >= target or (may_end and hidden())

        wait_until(drawn, timeout or FRAME_TIMEOUT_S * (count + 1), 0.002, "%d frames" % count)

    def quiet(self, still_s=1.0, timeout=FRAME_TIMEOUT_S * 3):
        """Waits until the game has drawn no frame for still_s; the frames drawn so far."""
        last = [self.swaps(), time.time()]

        def still():
            now = self.swaps()
            if now != last[0]:
                last[:] = [now, time.time()]
            return time.time() - last[1] >= still_s

        wait_until(still, timeout, 0.05, "the game to stop drawing")
        return last[0]

    # --- Windows ---

    def windows(self):
        """Mapped top-level windows as (id, title or None, x, y, width, height); see x_windows."""
        return x_windows(self.xvfb.display)

    def game_windows(self):
        """The windows the game draws into: neither the splash nor its small
        helper windows, nor the window of another program (one whose
        _NET_WM_PID is not the game's)."""
        splash = splash_size()
        connection = self.x()

        def ours(window):
            pid = _property(connection, window[0], "_NET_WM_PID")
            return not pid or pid[0] == self.process.pid

        return [w for w in self.windows() if _draws_the_game(w, splash) and ours(w)]

    def main_window(self, size=None, timeout=30.0):
        """The game's window once it is mapped, has kept its id and the game
        has drawn a frame since it was first seen, titled or not (a
        full-screen window has no title); size = (w, h) picks only a window
        of that size. The topmost one wins (a full-screen window covers the
        managed one left below it). A new window shows one blank frame before
        the game has loaded its pictures into it (at start-up, before the
        start has finished): the frame after that is the game's own."""
        first_seen = [None]  # (window, frames drawn when it was first seen)

        def settled():
            if self.process.poll() is not None:
                raise AssertionError("the game ended (status %s)" % self.process.returncode)
            drawn = self.swaps()
            if drawn == 0:
                return None  # the splash, or no mode set yet
            candidates = [w for w in self.game_windows() if size is None or (w[4], w[5]) == tuple(size)]
            current = str(candidates[-1][0]) if candidates else None
            if current is None or first_seen[0] is None or first_seen[0][0] != current:
                first_seen[0] = (current, drawn) if current is not None else None
                return None
            return current if drawn > first_seen[0][1] else None

        try:
            found = wait_until(settled, timeout, 0.2, "a game window" + (" of %dx%d" % tuple(size) if size else ""))
        except AssertionError as failure:
            shown = ["%s %dx%d+%d+%d%s" % (w[1], w[4], w[5], w[2], w[3], " managed" if w.managed else "")
                     for w in self.windows() if w[4] > 1]
            managed = self.managed_window()
            state = window_properties(self.xvfb.display, managed) if managed else None
            raise AssertionError("%s; %d frames drawn; on the screen: %s; the game's managed window: %s" %
                                 (failure, self.swaps(), shown, state))
        # A pass meant for one SDL that got the other would vouch for nothing.
        loaded = sdl12_libraries(self.process.pid)
        on_compat = loaded is not None and any(os.path.basename(f).startswith("libSDL-1.2.so.1.2.") for f in loaded)
        if loaded is not None and on_compat != sdl12_compat_expected():
            raise AssertionError("the game runs on %s, the suite asked for %s" %
                                 (loaded, "sdl12-compat" if sdl12_compat_expected() else "the classic SDL 1.2"))
        return found

    window = main_window

    def geometry(self, window):
        """(x, y, width, height) of a window on the screen, or None when it is gone."""
        connection = self.x()
        try:
            handle = connection.create_resource_object("window", int(window))
            geometry = handle.get_geometry()
            where = connection.screen().root.translate_coords(handle, 0, 0)
        except xerror.XError:
            return None
        return (where.x, where.y, geometry.width, geometry.height)

    def video_mode(self):
        """What the game draws into, as the X server sees it: size and visual of
        each of its windows (resolution, full screen and multisampling each hold
        their own amount of driver memory); "none" while no such window is mapped."""
        connection = self.x()
        mode = []
        for window in self.game_windows():
            try:
                visual = connection.create_resource_object("window", window[0]).get_attributes().visual
            except xerror.XError:
                continue
            mode.append("%dx%d/%#x" % (window[4], window[5], visual))
        return " ".join(sorted(mode)) or "none"

    def managed_window(self):
        """The game's window that the window manager manages (its _NET_WM_PID
        is the game's), or None. In full screen it is left beneath the
        full-screen window, which the window manager does not manage."""
        connection = self.x()
        root = connection.screen().root.id
        for client in _property(connection, root, "_NET_CLIENT_LIST") or []:
            pid = _property(connection, client, "_NET_WM_PID")
            if pid and pid[0] == self.process.pid:
                return client
        return None

    def active_window(self):
        """The window manager's active window (_NET_ACTIVE_WINDOW), or None."""
        connection = self.x()
        found = _property(connection, connection.screen().root.id, "_NET_ACTIVE_WINDOW")
        return found[0] if found and found[0] else None

    def focus(self, window):
        """Gives the game's window the keyboard focus as a player would: the
        window manager activates it (the managed window of the game, when
        window is the full-screen one); with no window manager the focus
        follows the pointer, which is moved onto the window."""
        if window_manager_running(self.xvfb.display):
            target = int(window)
            connection = self.x()
            if target not in (_property(connection, connection.screen().root.id, "_NET_CLIENT_LIST") or []):
                target = self.managed_window() or target
            if self.active_window() != target:
                self.activate(target)
        else:
            self.point(window, 20, 20)

    def _on_screen(self, window):
        return int(window) in [w[0] for w in self.windows()]

    def activate(self, window):
        """xdotool windowactivate --sync: the window manager raises the
        window, maps it again if it was minimised, and gives it the focus.
        xdotool may return before the window manager is done; the window is
        then waited for as the active one, on the screen."""
        self.xdotool("windowactivate", "--sync", str(int(window)))
        wait_until(lambda: self.active_window() == int(window) and self._on_screen(window), FRAME_TIMEOUT_S, 0.02,
                   "window %s to be active" % window)

    def minimise(self, window):
        """Iconifies the window through the window manager (WM_CHANGE_STATE)."""
        self.xdotool("windowminimize", "--sync", str(int(window)))
        wait_until(lambda: not self._on_screen(window), FRAME_TIMEOUT_S, 0.02, "window %s to be minimised" % window)

    def close_window(self, window):
        """What a window manager does when the player closes the window: it
        sends WM_DELETE_WINDOW (asked to by _NET_CLOSE_WINDOW when one runs)."""
        connection = self.x()
        root = connection.screen().root
        target = int(window)
        if window_manager_running(self.xvfb.display):
            # A window the manager has not taken on yet ignores the request,
            # and a busy machine may map it well before that.
            deadline = time.monotonic() + 30
            while target not in (_property(connection, root.id, "_NET_CLIENT_LIST") or []):
                managed = self.managed_window()
                if managed or time.monotonic() > deadline:
                    target = managed or target
                    break
                time.sleep(0.05)
            message = xevent.ClientMessage(window=connection.create_resource_object("window", target),
                                           client_type=_atom(connection, "_NET_CLOSE_WINDOW"),
                                           data=(32, [X.CurrentTime, 2, 0, 0, 0]))
            root.send_event(message, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        else:
            handle = connection.create_resource_object("window", target)
            message = xevent.ClientMessage(window=handle, client_type=_atom(connection, "WM_PROTOCOLS"),
                                           data=(32, [_atom(connection, "WM_DELETE_WINDOW"), X.CurrentTime, 0, 0,
                                                      0]))
            handle.send_event(message)
        connection.sync()

    # --- Input ---

    def _fake(self, kind, detail, **where):
        connection = self.x()
        xtest.fake_input(connection, kind, detail, **where)
        connection.sync()

    def key_down(self, name):
        for keysym in _keysyms(name):
            code = self.x().keysym_to_keycode(keysym)
            if code == 0:
                raise ValueError("no key carries " + name)
            self._fake(X.KeyPress, code)

    def key_up(self, name):
        for keysym in reversed(_keysyms(name)):
            self._fake(X.KeyRelease, self.x().keysym_to_keycode(keysym))

    def hold(self, key, frames=HOLD_FRAMES):
        """The key (xdotool-style name, "alt+Return" for a combination) held
        down until the game has drawn the given number of frames since it
        went down, then released at once: seen by a frame, and not held on
        through the menu's input pause."""
        since = self.swaps()
        self.key_down(key)
        try:
            self.frames(frames, since, may_end=True)
        finally:
            self.key_up(key)

    def hold_button(self, button, frames=HOLD_FRAMES):
        """A mouse button held down where the pointer is until the game has
        drawn the given number of frames since it went down, as hold() does a key."""
        since = self.swaps()
        self.button_down(button)
        try:
            self.frames(frames, since, may_end=True)
        finally:
            self.button_up(button)

    def hold_button_until(self, button, condition, timeout, message="the game to answer"):
        """A mouse button held down for at least a frame's worth and on until condition() holds
        or timeout seconds have passed; whether it held."""
        since = self.swaps()
        self.button_down(button)
        try:
            self.frames(HOLD_FRAMES, since, may_end=True)
            try:
                return wait_until(condition, timeout, 0.005, message)
            except AssertionError:
                return False
        finally:
            self.button_up(button)

    def hold_until(self, key, condition, timeout=FRAME_TIMEOUT_S * 3, message="the game to answer"):
        """The key held down until condition() holds, released the moment it
        does. For keys that change the window: a new window that still finds
        the key down would take it as a second press."""
        self.key_down(key)
        try:
            return wait_until(condition, timeout, 0.005, message)
        finally:
            self.key_up(key)

    def key(self, window, *keys):
        self.focus(window)
        for key in keys:
            self.hold(key)

    def press(self, window, *keys, pause=MENU_PAUSE_S):
        """Each key held for frames, then the menu's input pause passes."""
        self.focus(window)
        for key in keys:
            self.hold(key)
            time.sleep(pause)

    def type_burst(self, text):
        """Types text in bursts of key events, each sent at once. SDL takes
        a key released and pressed again within 2 ms for its key repeat and
        drops the release: classic SDL 1.2 when the press comes next, SDL2
        (under sdl12-compat) when it is anywhere in the events it has read,
        so a lost Shift release would shift the letters after it. A burst
        therefore presses each key once, capitals taking the left and the
        right Shift in turn; text that needs a key again (a third capital, a
        letter twice) goes on in a new burst a few milliseconds later."""
        connection = self.x()
        for number, burst in enumerate(burst_keys(connection, text)):
            if number:
                time.sleep(BURST_GAP_S)
            for down, code in burst:
                xtest.fake_input(connection, X.KeyPress if down else X.KeyRelease, code)
            connection.sync()

    def point(self, window, x, y):
        """The pointer to (x, y) of the window."""
        geometry = self.geometry(window)
        if geometry is None:
            raise AssertionError("window %s is gone" % window)
        self._fake(X.MotionNotify, False, x=geometry[0] + int(x), y=geometry[1] + int(y))

    def point_screen(self, x, y):
        self._fake(X.MotionNotify, False, x=int(x), y=int(y))

    def button_down(self, button=1):
        self._fake(X.ButtonPress, int(button))

    def button_up(self, button=1):
        self._fake(X.ButtonRelease, int(button))

    def click(self, window, x, y, button=1):
        """Onto (x, y) for a frame, the button down for frames and up, then the menu's input pause passes."""
        since = self.swaps()
        self.point(window, x, y)
        self.frames(HOLD_FRAMES, since)
        since = self.swaps()
        self.button_down(button)
        try:
            self.frames(HOLD_FRAMES, since, may_end=True)
        finally:
            self.button_up(button)
        time.sleep(MENU_PAUSE_S)

    def change_window(self, act, size=None, timeout=FRAME_TIMEOUT_S * 3):
        """Does act once (a press that changes the mode or the size) and
        returns the game's new window: the old one is gone, so its id must
        not be used again."""
        before = {w[0] for w in self.game_windows()}
        act(lambda: {w[0] for w in self.game_windows()} != before)
        return self.main_window(size=size, timeout=timeout)

    # --- Pictures ---

    def wait(self, timeout=10.0):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def screenshot(self, name):
        target = os.path.join(self.folder, name)
        subprocess.run(["import", "-window", "root", target], env=self.xvfb.env(), check=True)
        return target

    def grab(self, window):
        """The window's pixels as an array of rows of RGB, read from the screen."""
        geometry = self.geometry(window)
        if geometry is None:
            raise AssertionError("window %s is gone" % window)
        x, y, w, h = geometry
        screen = self.x().screen()
        x0, y0 = max(x, 0), max(y, 0)
        x1, y1 = min(x + w, screen.width_in_pixels), min(y + h, screen.height_in_pixels)
        if x1 <= x0 or y1 <= y0:
            return numpy.zeros((0, 0, 3), dtype=int)
        try:
            raw = screen.root.get_image(x0, y0, x1 - x0, y1 - y0, X.ZPixmap, 0xFFFFFFFF).data
        except xerror.XError:
            raise AssertionError("window %s could not be read" % window)
        pixels = numpy.frombuffer(raw, dtype=numpy.uint8).reshape(y1 - y0, x1 - x0, 4)
        return pixels[:, :, 2::-1].astype(int)

    def stop(self):
        if os.environ.get("VEXA_KEEP_FOLDER"):
            print("game folder kept:", self.folder)
            return
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
            self.process.wait(5)
        if self.process:
            self.output.close()
        shutil.rmtree(self.folder, ignore_errors=True)


# What a player's session passes on to the game; nothing else of the harness's environment.
PASSED_ON = ("LIBGL_ALWAYS_SOFTWARE", "LP_NUM_THREADS", "SDL_AUDIODRIVER", "MESA_GL_VERSION_OVERRIDE")


class SessionGame(Game):
    """An installed game as a player's desktop session starts it: a home of
    its own, only what the session passes on, its files where the XDG rules
    put them. A subclass sets home, folder (output.txt and the frame count)
    and swap_file, and starts the process."""

    OWN_FILES = {"user.xml": ".config/vexa", "scores.xml": ".local/share/vexa", "runtime.log": ".local/state/vexa"}

    def path(self, name):
        return os.path.join(self.home, self.OWN_FILES[name], name)

    def session_env(self, home, user, swap_file):
        """The session's environment as the game sees it: home, user and the
        frame count's file as paths the game's process reaches."""
        env = {"HOME": home, "DISPLAY": self.xvfb.display, "PATH": "/usr/bin:/bin", "USER": user,
               "VEXA_SWAP_FILE": swap_file}
        source = self.xvfb.env()
        env.update({k: source[k] for k in PASSED_ON if k in source})
        return env


def burst_keys(connection, text):
    """The bursts of Game.type_burst: lists of (down, keycode) that type text,
    none pressing a key twice."""
    shifts = [connection.keysym_to_keycode(XK.string_to_keysym(name)) for name in ("Shift_L", "Shift_R")]
    bursts, pressed = [[]], set()
    for character in text:
        # Latin-1 keysyms are the characters' own codes.
        found = [(code, index) for code, index in connection.keysym_to_keycodes(ord(character)) if index in (0, 1)]
        if not found:
            raise ValueError("no key types %r" % character)
        code, shifted = min(found, key=lambda f: f[1])
        for fresh in (False, True):
            if fresh:
                bursts.append([])
                pressed = set()
            free = [shift for shift in shifts if shift and shift not in pressed]
            if code not in pressed and (free or not shifted):
                break
        keys = [free[0], code] if shifted else [code]
        pressed.update(keys)
        bursts[-1] += [(True, key) for key in keys] + [(False, key) for key in reversed(keys)]
    return bursts


def send_delete_window(display_name, window):
    """What a window manager sends when the player closes the window."""
    connection = x_connection(display_name)
    handle = connection.create_resource_object("window", int(window))
    handle.send_event(xevent.ClientMessage(window=handle, client_type=_atom(connection, "WM_PROTOCOLS"),
                                           data=(32, [_atom(connection, "WM_DELETE_WINDOW"), X.CurrentTime, 0, 0,
                                                      0])))
    connection.sync()


def fake_key(display_name, keysym, down):
    """Presses or releases the one key that carries keysym, through XTest.
    xdotool presses Alt_L along with Alt_R (it adds the modifier it thinks the
    key needs), which would hide the difference between the two Alt keys."""
    connection = x_connection(display_name)
    code = connection.keysym_to_keycode(XK.string_to_keysym(keysym))
    if code == 0:
        raise RuntimeError("no key carries " + keysym)
    xtest.fake_input(connection, X.KeyPress if down else X.KeyRelease, code)
    connection.sync()


def window_properties(display_name, window):
    """What the window manager reads of a window: title (_NET_WM_NAME and
    WM_NAME), icon title, _NET_WM_STATE as atom names, WM_STATE (1 normal,
    3 iconic) and the icon pixmap of WM_HINTS (None without one)."""
    connection = x_connection(display_name)
    handle = connection.create_resource_object("window", int(window))
    utf8 = _atom(connection, "UTF8_STRING")

    def text(name, kind):
        value = _property(connection, int(window), name, kind)
        return value.decode("utf-8", "replace") if isinstance(value, bytes) else value

    states = _property(connection, int(window), "_NET_WM_STATE") or []
    wm_state = _property(connection, int(window), "WM_STATE")
    try:
        hints = handle.get_wm_hints()
    except xerror.XError:
        hints = None
    icon = hints.icon_pixmap.id if hints is not None and hints.flags & Xutil.IconPixmapHint else None
    return {
        "_NET_WM_NAME": text("_NET_WM_NAME", utf8),
        "WM_NAME": text("WM_NAME", Xatom.STRING),
        "WM_ICON_NAME": text("WM_ICON_NAME", Xatom.STRING),
        "_NET_WM_STATE": [connection.get_atom_name(a) for a in states],
        "WM_STATE": wm_state[0] if wm_state else None,
        "icon": icon,
    }


def window_icon(display_name, window):
    """The window's icon as a window manager shows it, rows of RGB, or None:
    _NET_WM_ICON (ARGB pictures, the first taken), which SDL2 sets, else the
    icon pixmap of WM_HINTS, which classic SDL 1.2 sets."""
    data = _property(x_connection(display_name), int(window), "_NET_WM_ICON")
    if data is not None and len(data) >= 2 and len(data) >= 2 + data[0] * data[1]:
        width, height = data[0], data[1]
        argb = numpy.array(data[2:2 + width * height], dtype=numpy.uint32).reshape(height, width)
        return numpy.stack([(argb >> shift) & 0xFF for shift in (16, 8, 0)], axis=2).astype(int)
    pixmap = window_properties(display_name, window)["icon"]
    return None if pixmap is None else pixmap_pixels(display_name, pixmap)


def pixmap_pixels(display_name, pixmap):
    """A pixmap's pixels as rows of RGB (a window icon, say)."""
    connection = x_connection(display_name)
    handle = connection.create_resource_object("pixmap", int(pixmap))
    geometry = handle.get_geometry()
    raw = handle.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap, 0xFFFFFFFF).data
    pixels = numpy.frombuffer(raw, dtype=numpy.uint8).reshape(geometry.height, geometry.width, -1)
    return pixels[:, :, 2::-1].astype(int)


class OtherWindow:
    """Another program's window for the focus to move to: a plain top-level
    window of this process, managed by the window manager like any other."""

    def __init__(self, display_name, x=0, y=0, width=240, height=160, title="Another window"):
        self.display_name = display_name
        connection = x_connection(display_name)
        screen = connection.screen()
        self.window = screen.root.create_window(x, y, width, height, 0, screen.root_depth,
                                                background_pixel=screen.white_pixel)
        self.window.set_wm_name(title)
        self.window.set_wm_class("other", "Other")
        self.window.set_wm_hints(flags=Xutil.InputHint, input=1)
        self.window.set_wm_normal_hints(flags=1 | 4, x=x, y=y)  # USPosition | PPosition: where it asked
        self.window.change_property(_atom(connection, "_NET_WM_PID"), Xatom.CARDINAL, 32, [os.getpid()])
        self.window.map()
        connection.sync()
        self.id = self.window.id

    def close(self):
        try:
            self.window.destroy()
            x_connection(self.display_name).sync()
        except xerror.XError:
            pass


def refresh_rate(display_name):
    """Frames a second the X screen shows as RandR tells it (the rate of
    its configuration; Xvfb gives 0), or None when it tells none."""
    connection = x_connection(display_name)
    if not connection.has_extension("RANDR"):
        return None
    rate = connection.screen().root.xrandr_get_screen_info().rate
    return rate if rate > 0 else None


def cpu_ticks(pid):
    """utime + stime of a process, in clock ticks; -1 when it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
    except OSError:
        return -1
    return int(fields[11]) + int(fields[12])


def cpu_share(pid, seconds):
    """The share of one core a process used over the next seconds."""
    before, start = cpu_ticks(pid), time.time()
    time.sleep(seconds)
    after, end = cpu_ticks(pid), time.time()
    return (after - before) / os.sysconf("SC_CLK_TCK") / (end - start)


def save_png(pixels, path):
    Image.fromarray(numpy.clip(pixels, 0, 255).astype(numpy.uint8)).save(path)


def differs(a, b, threshold=40):
    """Share of pixels of two equal-sized pictures that differ visibly."""
    if a.shape != b.shape:
        return 1.0
    return float((numpy.abs(a - b).sum(axis=2) > threshold).mean())


def centred_picture(width, height, proportions=(4, 3)):
    """(x, y, w, h) of the game's picture in a full-screen window of width x
    height: the largest centred rectangle of the picture's proportions, with
    black bars beside it (or above and below)."""
    across, down = proportions
    if width * down > height * across:
        w = height * across // down
        return ((width - w) // 2, 0, w, height)
    h = width * down // across
    return (0, (height - h) // 2, width, h)


def topmost_shown(windows, width, height):
    """The topmost of windows (x_windows, bottom first) with a pixel on a
    width x height screen: window managers keep small helper windows of their
    own above everything, off the screen."""
    shown = [w for w in windows if w[2] < width and w[3] < height and w[2] + w[4] > 0 and w[3] + w[5] > 0]
    return shown[-1] if shown else None


class MenuFace:
    """Where the front page of the menu cube lies in a 4:3 window of height H:
    a square of side 0.63 H with its top-left corner at (0.24 H, 0.14 H); page
    coordinates run 0 to 256 across it, as in data/menu.xml."""

    def __init__(self, height):
        self.height = height

    def to_window(self, page_x, page_y, width=256.0):
        h = self.height
        return (0.24 * h + page_x / width * 0.63 * h, 0.14 * h + page_y / width * 0.63 * h)

    def item_centre(self, item):
        """item: (top, bottom, left, right) in page units."""
        top, bottom, left, right = item
        return self.to_window((left + right) / 2.0, (top + bottom) / 2.0)


class MenuPictures:
    """Recognises which page picture the menu cube shows at its front: the
    face's square of the window against each page picture scaled to it, both
    softened so a pixel of misplacement does not count. A pixel counts as
    matching the page when it is near the page's background or its
    highlight picture (the selected item is drawn from the latter)."""

    NAMES = ["page%d" % n for n in range(6)] + ["page0_paused"]

    def __init__(self, data_dir):
        self.data_dir = data_dir
        self.cache = {}

    def _pictures(self, name, side):
        key = (name, side)
        if key not in self.cache:
            pair = []
            for suffix in ("", "_highlight"):
                picture = Image.open(os.path.join(self.data_dir, "menu", name + suffix + ".png")).convert("RGB")
                picture = picture.resize((side, side), Image.BILINEAR).filter(ImageFilter.GaussianBlur(1.5))
                pair.append(numpy.asarray(picture).astype(int))
            self.cache[key] = pair
        return self.cache[key]

    def _face(self, pixels):
        height = pixels.shape[0]
        side = int(round(0.63 * height))
        x0, y0 = int(round(0.24 * height)), int(round(0.14 * height))
        face = pixels[y0:y0 + side, x0:x0 + side]
        if face.shape[:2] != (side, side):
            return None, side
        softened = Image.fromarray(face.astype(numpy.uint8)).filter(ImageFilter.GaussianBlur(1.5))
        return numpy.asarray(softened).astype(int), side

    def distances(self, pixels):
        """Mean colour distance of the front face to each page picture."""
        face, side = self._face(pixels)
        if face is None:
            return {name: 999.0 for name in self.NAMES}
        result = {}
        for name in self.NAMES:
            back, high = self._pictures(name, side)
            near = numpy.minimum(numpy.abs(face - back).sum(axis=2), numpy.abs(face - high).sum(axis=2))
            result[name] = float(near.mean())
        return result

    def selected(self, pixels, name, items):
        """Which of the page's items (rectangles (top, bottom, left, right) in
        page units) is drawn highlighted, or None."""
        face, side = self._face(pixels)
        if face is None:
            return None
        back, high = self._pictures(name, side)
        best, best_gain = None, 0.0
        for index, (top, bottom, left, right) in enumerate(items):
            y0, y1 = int(top / 256.0 * side) + 2, int(bottom / 256.0 * side) - 2
            x0, x1 = int(left / 256.0 * side) + 2, int(right / 256.0 * side) - 2
            region = face[y0:y1, x0:x1]
            to_back = numpy.abs(region - back[y0:y1, x0:x1]).sum(axis=2).mean()
            to_high = numpy.abs(region - high[y0:y1, x0:x1]).sum(axis=2).mean()
            gain = to_back - to_high
            if gain > best_gain and to_high < 0.6 * to_back:
                best, best_gain = index, gain
        return best

    def shown(self, pixels, limit=50.0, margin=0.85):
        """The page at the front ("page0" … "page5", "page0_paused"), or None
        while the cube turns or shows something else. The paused page 0
        differs from page 0 only in its labels, hence the margin."""
        found = self.distances(pixels)
        ranked = sorted(found, key=found.get)
        best, second = ranked[0], ranked[1]
        return best if found[best] <= limit and found[best] <= margin * found[second] else None


def choose_item(game, window, pictures, name, items, target, timeout=30):
    """Moves the menu's selection on the page shown to item target by the
    down and up keys, looking at the highlight after each press, so a press
    the game missed is simply made again."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        current = pictures.selected(game.grab(window), name, items)
        if current == target:
            return
        if current is None:
            # Nothing highlighted yet: Escape on page 0 selects its last item.
            game.press(window, "Escape" if name.startswith("page0") else "Down")
            continue
        count = len(items)
        down = (target - current) % count
        game.press(window, "Down" if down <= count - down else "Up")
    raise AssertionError("item %d of %s could not be selected" % (target, name))


def confirm(game, window, act, reached, tries=3, wait=8, interval=0.3):
    """Acts (a key press, a click in the menus) until reached() holds,
    waiting long enough after each try that an act the game did see is never
    repeated (a press made while a page still turns is not taken); reached()
    is polled every interval seconds, or throughout with 0. Never for
    acts that change the window: those are done once, with
    Game.change_window, and the window is looked up again."""
    for _ in range(tries):
        act()
        try:
            return wait_until(reached, wait, interval, "the game to answer")
        except AssertionError:
            continue
    raise AssertionError("the game did not answer %d tries" % tries)


def menu_items(data_dir=None):
    """Per page of data/menu.xml, its items as dictionaries of their numbers."""
    import xml.etree.ElementTree as ElementTree
    root = ElementTree.parse(os.path.join(data_dir or os.path.join(SOURCE_DIR, "data"), "menu.xml")).getroot()
    pages = []
    for page in root:
        items = []
        for item in page.find("controls"):
            items.append({child.tag: child.text.strip() for child in item if child.text and child.text.strip()})
        pages.append(items)
    return pages


def item_rect(item):
    return tuple(float(item[k]) for k in ("top", "bottom", "left", "right"))


def start_from_page0(game, window, pictures, item, started=None):
    """Activates item (0 easy, 1 normal, 2 hard, 3 tutorial) of page 0 by
    keys; started() tells that it took (by default: the menu is gone)."""
    rects = [item_rect(i) for i in menu_items()[0]]
    wait_until(lambda: pictures.shown(game.grab(window)) == "page0", 30, 0.3, "page 0")
    choose_item(game, window, pictures, "page0", rects, item)
    confirm(game, window, lambda: game.press(window, "Return"),
            started or (lambda: pictures.shown(game.grab(window)) is None))
