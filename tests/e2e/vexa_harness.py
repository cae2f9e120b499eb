"""Runs the real game binary as a player would: in a temporary folder of its
own, under a private Xvfb, driven with xdotool, judged by its files and by
screenshots."""
import contextlib
import ctypes
import os
import shutil
import signal
import subprocess
import tempfile
import time

SOURCE_DIR = os.environ.get("VEXA_SOURCE_DIR", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
def game_binary():
    """The binary under test, looked up when a game is made so callers may set VEXA_BINARY late."""
    return os.environ.get("VEXA_BINARY", os.path.join(SOURCE_DIR, "build", "vexa"))


BINARY = game_binary()


class Xvfb:
    """A private X server; the display number is picked by the server itself.
    -noreset: without it the server resets whenever its last client leaves,
    which drops the game while it re-creates its window."""

    def __init__(self, size="1280x1024x24"):
        self.size = size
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
        shutil.copy2(game_binary(), os.path.join(self.folder, "vexa"))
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
        if getattr(self, "output", None):
            self.output.close()  # a restart in the same folder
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


def _xlib():
    """libX11 with the prototypes the helpers below call."""
    xlib = ctypes.cdll.LoadLibrary("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    xlib.XStringToKeysym.restype = ctypes.c_ulong
    xlib.XStringToKeysym.argtypes = [ctypes.c_char_p]
    xlib.XKeysymToKeycode.restype = ctypes.c_ubyte
    xlib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return xlib


@contextlib.contextmanager
def _display(display_name):
    """(libX11, an open connection to display_name), flushed and closed afterwards."""
    xlib = _xlib()
    display = xlib.XOpenDisplay(display_name.encode())
    if not display:
        raise RuntimeError("cannot open display " + display_name)
    try:
        yield xlib, display
        xlib.XFlush(display)
    finally:
        xlib.XCloseDisplay(display)


def send_delete_window(display_name, window):
    """What a window manager sends when the player closes the window."""
    with _display(display_name) as (xlib, display):
        event = _XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = xlib.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = xlib.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        xlib.XSendEvent(display, window, 0, 0, ctypes.byref(event))


def fake_key(display_name, keysym, down):
    """Presses or releases the one key that carries keysym, through XTest.
    xdotool presses Alt_L along with Alt_R (it adds the modifier it thinks the
    key needs), which would hide the difference between the two Alt keys."""
    xtst = ctypes.cdll.LoadLibrary("libXtst.so.6")
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    with _display(display_name) as (xlib, display):
        code = xlib.XKeysymToKeycode(display, xlib.XStringToKeysym(keysym.encode()))
        if code == 0:
            raise RuntimeError("no key carries " + keysym)
        xtst.XTestFakeKeyEvent(display, code, 1 if down else 0, 0)


# --- Playing helpers: input held long enough for a frame to see it, windows
# found without a title, screenshots read as pixels, and the menu cube's
# pages recognised on screen. ---

import re  # noqa: E402

import numpy  # noqa: E402
from PIL import Image, ImageFilter  # noqa: E402

# The game polls held keys and buttons once per frame; under software GL a
# frame may take 100 ms, so a press must stand longer than that. The menu then
# ignores input for 200 ms after each action.
HOLD_S = 0.15
MENU_PAUSE_S = 0.35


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


def _game_hold(self, key, seconds=HOLD_S):
    # One xdotool run for both edges: a second process may start late under
    # load, and a key held past the menu's input pause acts twice.
    self.xdotool("keydown", key, "sleep", str(seconds), "keyup", key)


def _game_press(self, window, *keys, pause=MENU_PAUSE_S):
    """Each key held for a frame or more, then the menu's input pause passes."""
    self.focus(window)
    for key in keys:
        self.hold(key)
        time.sleep(pause)


def _game_point(self, window, x, y):
    self.xdotool("mousemove", "--window", str(window), str(int(x)), str(int(y)))


def _game_click(self, window, x, y, button=1, settle=0.3):
    """Moves onto (x, y), lets a frame see the pointer there, then clicks."""
    self.point(window, x, y)
    time.sleep(settle)
    self.xdotool("mousedown", str(button), "sleep", str(HOLD_S), "mouseup", str(button))
    time.sleep(MENU_PAUSE_S)


def _mapped_windows(self):
    """Mapped top-level windows as ((id, title or None, x, y, width, height),
    the window's xwininfo report)."""
    out = subprocess.run(["xwininfo", "-root", "-children"], env=self.xvfb.env(), capture_output=True,
                         text=True).stdout
    found = []
    for line in out.splitlines():
        m = re.match(r'\s*(0x[0-9a-f]+) (?:"(.*)"|\(has no name\)):.*?\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)', line)
        if not m:
            continue
        wid = int(m.group(1), 16)
        state = subprocess.run(["xwininfo", "-id", str(wid)], env=self.xvfb.env(), capture_output=True,
                               text=True).stdout
        if "IsViewable" not in state:
            continue
        found.append(((wid, m.group(2), int(m.group(5)), int(m.group(6)), int(m.group(3)), int(m.group(4))), state))
    return found


def _game_windows(self):
    """Mapped top-level windows as (id, title or None, x, y, width, height)."""
    return [window for window, _ in _mapped_windows(self)]


def _draws_the_game(window, splash):
    """Not one of the small helper windows (32 x 32), nor the splash."""
    width, height = window[4:6]
    return width > 64 and height > 64 and (width, height) != splash


def _game_video_mode(self):
    """What the game draws into, as the X server sees it: size and visual of
    each of its windows (resolution, full screen and multisampling each hold
    their own amount of driver memory); "none" while no such window is mapped."""
    splash = splash_size()
    mode = []
    for window, state in _mapped_windows(self):
        if _draws_the_game(window, splash):
            visual = re.search(r"Visual: (0x[0-9a-f]+)", state)
            mode.append("%dx%d/%s" % (window[4], window[5], visual.group(1) if visual else "?"))
    return " ".join(sorted(mode)) or "none"


def _game_geometry(self, window):
    """(x, y, width, height) of a window, read with xwininfo."""
    out = subprocess.run(["xwininfo", "-id", str(window)], env=self.xvfb.env(), capture_output=True,
                         text=True).stdout
    values = {}
    for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
        m = re.search(key + r":\s+(-?\d+)", out)
        if not m:
            return None
        values[key] = int(m.group(1))
    return (values["Absolute upper-left X"], values["Absolute upper-left Y"], values["Width"], values["Height"])


def _game_main_window(self, size=None, timeout=30.0):
    """The game's window once it is mapped and has kept its id for a moment,
    titled or not (a full-screen window has no title); size = (w, h) picks
    only a window of that size. Small helper windows (32 x 32) and the
    splash are skipped."""
    last = [None]
    splash = splash_size()

    def settled():
        if self.process.poll() is not None:
            raise AssertionError("the game ended (status %s)" % self.process.returncode)
        candidates = [w for w in self.windows() if _draws_the_game(w, splash)
                      and (size is None or (w[4], w[5]) == tuple(size))]
        current = str(candidates[-1][0]) if candidates else None
        if current is not None and current == last[0]:
            return current
        last[0] = current
        return None

    return wait_until(settled, timeout, 0.5, "a game window" + (" of %dx%d" % tuple(size) if size else ""))


def splash_size():
    """The splash window: its picture with the progress bar below."""
    with Image.open(os.path.join(SOURCE_DIR, "data", "splash", "splash.jpg")) as picture:
        width, height = picture.size
    with Image.open(os.path.join(SOURCE_DIR, "data", "splash", "barfull.png")) as bar:
        return (width, height + bar.size[1])


def _game_grab(self, window):
    """The window's pixels as an array of rows of RGB, cut from a root screenshot."""
    geometry = self.geometry(window)
    if geometry is None:
        raise AssertionError("window %s is gone" % window)
    x, y, w, h = geometry
    shot = self.screenshot("grab.png")
    picture = numpy.asarray(Image.open(shot).convert("RGB")).astype(int)
    return picture[max(y, 0):y + h, max(x, 0):x + w]


Game.hold = _game_hold
Game.press = _game_press
Game.point = _game_point
Game.click = _game_click
Game.windows = _game_windows
Game.video_mode = _game_video_mode
Game.geometry = _game_geometry
Game.main_window = _game_main_window
Game.grab = _game_grab


def save_png(pixels, path):
    Image.fromarray(numpy.clip(pixels, 0, 255).astype(numpy.uint8)).save(path)


def differs(a, b, threshold=40):
    """Share of pixels of two equal-sized pictures that differ visibly."""
    if a.shape != b.shape:
        return 1.0
    return float((numpy.abs(a - b).sum(axis=2) > threshold).mean())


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


def confirm(game, window, act, reached, tries=3, wait=8):
    """Acts (a key press, a click) until reached() holds, waiting long enough
    after each try that an act the game did see is never repeated."""
    for _ in range(tries):
        act()
        try:
            return wait_until(reached, wait, 0.3, "the menu to answer")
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
