"""Runs the real game binary as a player would: in a temporary folder of its
own, under a private Xvfb, driven with xdotool, judged by its files and by
screenshots."""
import ctypes
import os
import shutil
import signal
import subprocess
import tempfile
import time

SOURCE_DIR = os.environ.get("VEXA_SOURCE_DIR", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
BINARY = os.environ.get("VEXA_BINARY", os.path.join(SOURCE_DIR, "build", "vexa"))


class Xvfb:
    """A private X server; the display number is picked by the server itself.
    -noreset: without it the server resets whenever its last client leaves,
    which drops the game while it re-creates its window."""

    def __init__(self, size="1280x1024x24"):
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", size, "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number

    def env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env["SDL_AUDIODRIVER"] = env.get("SDL_AUDIODRIVER", "dummy")
        env["LIBGL_ALWAYS_SOFTWARE"] = "1"
        return env

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()


class Game:
    """The game installed into a temporary folder (a copy of the binary, and
    data/ copied so a test may damage it)."""

    def __init__(self, xvfb, copy_data=True):
        self.xvfb = xvfb
        self.folder = tempfile.mkdtemp(prefix="vexa-play-")
        shutil.copy2(BINARY, os.path.join(self.folder, "vexa"))
        data = os.path.join(SOURCE_DIR, "data")
        target = os.path.join(self.folder, "data")
        if copy_data:
            shutil.copytree(data, target, symlinks=False)
        else:
            os.symlink(data, target)
        self.process = None

    def path(self, name):
        return os.path.join(self.folder, name)

    def read(self, name, mode="r"):
        with open(self.path(name), mode) as f:
            return f.read()

    def start(self):
        # Started from another folder: the game must find its own.
        self.output = open(os.path.join(self.folder, "output.txt"), "wb")
        # VEXA_WRAPPER runs the game under a tool, e.g. "valgrind --error-exitcode=9" or gdb.
        wrapper = os.environ.get("VEXA_WRAPPER", "").split()
        self.process = subprocess.Popen(wrapper + [self.path("vexa")], cwd="/", env=self.xvfb.env(),
                                        stdout=self.output, stderr=subprocess.STDOUT)
        return self

    def xdotool(self, *args, check=True):
        return subprocess.run(["xdotool", *args], env=self.xvfb.env(), capture_output=True, text=True,
                              check=check).stdout.strip()

    def window(self, timeout=20.0):
        """The game window's id once it is mapped with its title."""
        deadline = time.time() + timeout
        last = None
        while time.time() < deadline:
            if self.process.poll() is not None:
                raise AssertionError("the game ended before showing its window")
            found = self.xdotool("search", "--onlyvisible", "--name", "^Vexa$", check=False)
            current = found.split()[-1] if found else None
            # The splash's window is replaced by the game's; wait until it settles.
            if current and current == last:
                return current
            last = current
            time.sleep(0.5)
        raise AssertionError("no window titled Vexa appeared")

    def focus(self, window):
        # No window manager: the keyboard focus follows the pointer.
        self.xdotool("mousemove", "--window", window, "20", "20")

    def key(self, window, *keys):
        self.focus(window)
        self.xdotool("key", "--delay", "60", *keys)

    def close_window(self, window):
        send_delete_window(self.xvfb.display, int(window))

    def wait(self, timeout=10.0):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def screenshot(self, name):
        target = os.path.join(self.folder, name)
        subprocess.run(["import", "-window", "root", target], env=self.xvfb.env(), check=True)
        return target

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


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


def send_delete_window(display_name, window):
    """What a window manager sends when the player closes the window."""
    xlib = ctypes.cdll.LoadLibrary("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = xlib.XOpenDisplay(display_name.encode())
    if not display:
        raise RuntimeError("cannot open display " + display_name)
    event = _XEvent()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window
    event.xclient.message_type = xlib.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = xlib.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.xclient.data[1] = 0  # CurrentTime
    xlib.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    xlib.XFlush(display)
    xlib.XCloseDisplay(display)
