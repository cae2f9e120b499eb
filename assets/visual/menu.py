"""The menu cube: data/menu.xml and every picture it names.

Each page is laid out once, in page units (256 to a side), and that one layout
both paints the pictures (512 x 512, two pixels per unit) and writes the item
rectangles into the XML, so the two cannot drift apart. The program draws no
labels: they are all painted here. The highlight picture is the same page in
its lit look; the menu shows it only inside the selected item's rectangles.

Rectangles of value indicators (tick box, slider bar, roller window) lie
outside the item's own rectangle, because the highlight is drawn after the
indicator and would hide it.
"""

import os

from PIL import Image, ImageDraw

import paint
import pixelfont

PAGE_UNITS = 256
PX = 2  # picture pixels per page unit
SIZE = PAGE_UNITS * PX
TEXT_SCALE = 1.18359375  # page units to text units, used by the overlay texts

WINDOW_SIZES = [(640, 480), (800, 600), (1024, 768), (1152, 864), (1280, 960), (1600, 1200)]
DIFFICULTIES = ["EASY", "NORMAL", "HARD"]
ROLLER_CELL = 20  # page units: height of one roller value, also the roller's height

KEY_LABELS = [
    "ROTATE UP", "ROTATE DOWN", "ROTATE LEFT", "ROTATE RIGHT",
    "ROLL LEFT", "ROLL RIGHT", "MAGNET", "CONFIRM",
    "MENU UP", "MENU DOWN", "MENU LEFT", "MENU RIGHT",
    "FULL SCREEN", "PAUSE", "CONFIRM 2", "ALT KEY",
]
KEY_COLUMN = 150  # x of the printed key names

# A key row, in page units from the row's top. The program prints the key name
# on the item's bottom edge as its baseline, so the box the name stands in
# reaches below the item: the capitals (0.64 of the font's em, about 6.2 page
# units at every window size) sit above that line and the tails (about 2 units)
# below it, each with room inside the box. The box ends where the next row's
# item begins, 19 units down, so no highlight ever covers part of it.
KEY_ITEM_HEIGHT = 14    # item rectangle: the label, and the pointer's hit area
KEY_BOX_TOP = 3         # the box, from the row's top ...
KEY_BOX_BOTTOM = 19     # ... to 5 units past the item's bottom
KEY_LABEL_LIFT = 1.5    # the label's baseline above the item's bottom, clear of the lit frame

# Where the program prints the music track name: (62, 245) text units past the
# overlay offset (115, 64); the window of 21 characters starts there.
MUSIC_TEXT = (62, 245)


class Rect:
    def __init__(self, left, top, right, bottom):
        self.left, self.top, self.right, self.bottom = left, top, right, bottom

    def px(self):
        return (self.left * PX, self.top * PX, self.right * PX, self.bottom * PX)

    def xml(self, indent):
        pad = " " * indent
        return "".join("%s<%s>%s</%s>\n" % (pad, k, _num(getattr(self, k)), k)
                       for k in ("top", "bottom", "left", "right"))

    def inside_page(self):
        return 0 <= self.left < self.right <= PAGE_UNITS and 0 <= self.top < self.bottom <= PAGE_UNITS


def _num(v):
    return ("%d" % v) if float(v).is_integer() else ("%.3f" % v).rstrip("0")


def texture_path(name):
    return "data/menu/%s.png" % name


# ---------------------------------------------------------------- items

class Item:
    kind = None
    arrows = None  # (left Rect, right Rect) or None

    def __init__(self, label, rect):
        self.label = label
        self.rect = rect

    def xml_fields(self):
        return ""

    def paint(self, img, page, lit):
        pass

    def paint_arrows(self, img, page, lit):
        if not self.arrows:
            return
        for r, icon in zip(self.arrows, ("larrow", "rarrow")):
            x0, y0, x1, y1 = r.px()
            colour = page.accent
            if lit:
                paint.fill(img, r.px(), page.accent)
                colour = paint.INK
            else:
                paint.frame(img, r.px(), paint.mix(page.accent, paint.INK, 0.55), 2)
            scale = 3 if (x1 - x0) >= 30 else 2
            w = pixelfont.COLS * scale
            pixelfont.draw_icon(img, int(round((x0 + x1) / 2 - w / 2)), int(round((y0 + y1) / 2 - 7 * scale / 2)),
                                icon, scale, colour)

    def paint_label(self, img, page, lit, centred=False, scale=3, lit_right=None, baseline=None):
        x0, y0, x1, y1 = self.rect.px()
        if lit:
            lit_box = (x0, y0, x1 if lit_right is None else lit_right, y1)
            paint.fill(img, lit_box, page.accent)
            paint.frame(img, lit_box, paint.WHITE, 2)
        colour = paint.INK if lit else page.label
        shadow = None if lit else paint.INK
        # Cap bottom three units above the item's bottom, unless the caller
        # puts the label on another baseline.
        cap_top = (y1 - 3 * PX if baseline is None else baseline) - pixelfont.ASCENT_ROWS * scale
        if centred:
            paint.text_centred(img, (x0 + x1) / 2, cap_top, self.label, scale, colour, shadow=shadow)
        else:
            paint.text(img, x0 + 4 * PX, cap_top, self.label, scale, colour, shadow=shadow)


class Button(Item):
    def __init__(self, label, rect, action, value=None, paused=None, centred=True, scale=4):
        super().__init__(label, rect)
        self.action, self.value, self.paused = action, value, paused
        self.centred, self.scale = centred, scale

    def xml_fields(self):
        s = "      <action>%d</action>\n" % self.action
        if self.value is not None:
            s += "      <value>%d</value>\n" % self.value
        if self.paused:
            action, value = self.paused[0], self.paused[1]
            s += "      <paused>\n        <action>%d</action>\n" % action
            if value is not None:
                s += "        <value>%d</value>\n" % value
            s += "      </paused>\n"
        return s

    def paint(self, img, page, lit):
        if page.paused_look and self.paused and len(self.paused) > 2:
            label = self.paused[2]
            if label is None:
                return
            saved = self.label
            self.label = label
            inert = self.paused[0] not in range(0, 7)
            if inert:
                self.paint_caption(img, page)
            else:
                self.paint_label(img, page, lit, self.centred, self.scale)
            self.label = saved
            return
        self.paint_label(img, page, lit, self.centred, self.scale)

    def paint_caption(self, img, page):
        # An inert line of the pause menu: dim, with rules either side, and
        # the same in both looks so that it never seems selectable.
        x0, y0, x1, y1 = self.rect.px()
        cy = (y0 + y1) // 2
        dim = paint.mix(page.accent, paint.INK, 0.45)
        w = pixelfont.text_width(self.label, 3)
        cx = (x0 + x1) // 2
        d = ImageDraw.Draw(img)
        d.rectangle([x0 + 8, cy - 1, cx - w // 2 - 10, cy + 1], fill=dim)
        d.rectangle([cx + w // 2 + 10, cy - 1, x1 - 8, cy + 1], fill=dim)
        paint.text_centred(img, cx, cy - 10, self.label, 3, dim, shadow=None)


class Checkbox(Item):
    kind = 3

    def __init__(self, label, rect, stat, box):
        super().__init__(label, rect)
        self.stat, self.box = stat, box

    def xml_fields(self):
        return ("      <stat>%d</stat>\n      <texture>%s</texture>\n      <checkbox>\n%s      </checkbox>\n"
                % (self.stat, texture_path(self.texture()), self.box.xml(8)))

    def texture(self):
        return "tick_" + self.page.accent_name

    def paint(self, img, page, lit):
        self.paint_label(img, page, lit)
        paint_box(img, self.box.px(), page, ticked=False)


def paint_box(img, box, page, ticked):
    x0, y0, x1, y1 = box
    paint.fill(img, box, paint.SLOT)
    paint.frame(img, box, page.accent, 3)
    if ticked:
        # A bold tick in white over the accent colour.
        w, h = x1 - x0, y1 - y0
        d = ImageDraw.Draw(img)
        inset = 0.16
        paint.fill(img, (x0 + w * inset, y0 + h * inset, x1 - w * inset, y1 - h * inset), page.accent)
        pts = [(x0 + w * 0.24, y0 + h * 0.52), (x0 + w * 0.42, y0 + h * 0.70), (x0 + w * 0.76, y0 + h * 0.30)]
        d.line(pts, fill=paint.WHITE, width=max(2, int(w * 0.13)), joint="curve")


class Slider(Item):
    kind = 2

    def __init__(self, label, rect, stat, maximum, bar, arrows, delta=None):
        super().__init__(label, rect)
        self.stat, self.max, self.bar, self.arrows, self.delta = stat, maximum, bar, arrows, delta

    def texture(self, page):
        return "slider_" + page.accent_name

    def xml_fields(self):
        s = "      <stat>%d</stat>\n      <texture>%s</texture>\n      <max>%d</max>\n" % (
            self.stat, texture_path(self.texture(self.page)), self.max)
        if self.delta is not None:
            s += "      <delta>%d</delta>\n" % self.delta
        s += "      <slider>\n%s      </slider>\n" % self.bar.xml(8)
        s += arrows_xml(self.arrows)
        return s

    def paint(self, img, page, lit):
        self.paint_label(img, page, lit)
        x0, y0, x1, y1 = self.bar.px()
        paint.fill(img, (x0 - 3, y0 - 3, x1 + 3, y1 + 3), paint.mix(page.accent, paint.INK, 0.6))
        paint.fill(img, (x0, y0, x1, y1), paint.SLOT)
        step = (x1 - x0) / self.max
        dim = paint.mix(page.accent, paint.SLOT, 0.8)
        for i in range(self.max):
            sx = x0 + i * step
            paint.frame(img, (sx + step * 0.12, y0 + 4, sx + step * 0.88, y1 - 4), dim, 1)
        self.paint_arrows(img, page, lit)


def slider_notch(accent):
    """One value step of a slider; the bar repeats it once per value."""
    img = Image.new("RGB", (32, 32), paint.SLOT)
    paint.fill(img, (4, 4, 28, 28), accent)
    paint.fill(img, (4, 4, 28, 10), paint.mix(accent, paint.WHITE, 0.45))
    paint.fill(img, (4, 22, 28, 28), paint.mix(accent, paint.INK, 0.3))
    return img


class Roller(Item):
    kind = 1

    def __init__(self, label, rect, stat, values, window, arrows, texture, sizes=None):
        super().__init__(label, rect)
        self.stat, self.values, self.window, self.arrows = stat, values, window, arrows
        self.texture, self.sizes = texture, sizes

    def xml_fields(self):
        s = "      <stat>%d</stat>\n      <texture>%s</texture>\n      <values>\n" % (
            self.stat, texture_path(self.texture))
        for i, v in enumerate(self.values):
            if self.sizes:
                w, h = self.sizes[i]
                s += "        <value>\n          <width>%d</width>\n          <height>%d</height>\n        </value>\n" % (w, h)
            else:
                s += "        <value>%s</value>\n" % v.lower()
        s += "      </values>\n      <roller>\n%s          <delta>%d</delta>\n      </roller>\n" % (
            self.window.xml(10), ROLLER_CELL)
        s += arrows_xml(self.arrows)
        return s

    def paint(self, img, page, lit):
        self.paint_label(img, page, lit)
        x0, y0, x1, y1 = self.window.px()
        paint.fill(img, (x0 - 3, y0 - 3, x1 + 3, y1 + 3), paint.mix(page.accent, paint.INK, 0.6))
        paint.fill(img, (x0, y0, x1, y1), paint.SLOT)
        self.paint_arrows(img, page, lit)

    def strip(self, page):
        """The value cells, one ROLLER_CELL high each, in the window's columns."""
        img = Image.new("RGB", (SIZE, SIZE), paint.SLOT)
        x0, _, x1, _ = self.window.px()
        cell = ROLLER_CELL * PX
        for v, label in enumerate(self.values):
            top = v * cell
            paint.fill(img, (x0, top, x1, top + cell), paint.SLOT)
            scale = 3 if pixelfont.text_width(label, 3) <= (x1 - x0) - 8 else 2
            paint.text_centred(img, (x0 + x1) / 2, top + (cell - 7 * scale) // 2, label, scale,
                               paint.WHITE, shadow=paint.mix(page.accent, paint.INK, 0.3))
        return img


class KeyItem(Item):
    kind = 4

    def __init__(self, label, rect, key):
        super().__init__(label, rect)
        self.key = key

    def xml_fields(self):
        return "      <key>%d</key>\n" % self.key

    def box(self):
        """The box the key name is printed in, in picture pixels."""
        top = self.rect.top
        return (int((KEY_COLUMN - 4) * PX), int((top + KEY_BOX_TOP) * PX),
                int(self.rect.right * PX) - 2, int((top + KEY_BOX_BOTTOM) * PX))

    def paint(self, img, page, lit):
        x0, y0, x1, y1 = self.rect.px()
        box = self.box()
        # Lit, only the label lights: the highlight covers the item, not the
        # box's lower part, so the box is the same in both looks.
        self.paint_label(img, page, lit, lit_right=box[0] - 3 * PX, baseline=y1 - KEY_LABEL_LIFT * PX)
        paint.fill(img, box, paint.SLOT)
        paint.frame(img, box, page.accent, 2)


class MusicItem(Item):
    kind = 5

    def __init__(self, rect, arrows):
        super().__init__("", rect)
        self.arrows = arrows

    def xml_fields(self):
        return arrows_xml(self.arrows)

    def paint(self, img, page, lit):
        box = self.rect.px()
        paint.fill(img, box, page.accent if lit else paint.mix(page.accent, paint.INK, 0.55))
        x0, y0, x1, y1 = box
        paint.fill(img, (x0 + 4, y0 + 4, x1 - 4, y1 - 4), paint.SLOT)
        self.paint_arrows(img, page, lit)


def arrows_xml(arrows):
    if not arrows:
        return ""
    return ("      <arrowleft>\n%s      </arrowleft>\n      <arrowright>\n%s      </arrowright>\n"
            % (arrows[0].xml(8), arrows[1].xml(8)))


# ---------------------------------------------------------------- pages

class Page:
    def __init__(self, name, accent_name, title, items, show=None, extra=None, paused=False):
        self.name = name
        self.accent_name = accent_name
        self.accent = paint.ACCENTS[accent_name]
        self.label = paint.mix(self.accent, paint.WHITE, 0.55)
        self.title = title
        self.items = items
        self.show = show
        self.extra = extra
        self.has_paused = paused
        self.paused_look = False
        for it in items:
            it.page = self

    def picture(self, lit, paused=False):
        self.paused_look = paused
        top = paint.mix(self.accent, paint.INK, 0.88)
        img = paint.gradient(SIZE, SIZE, top, paint.INK)
        paint.grid_lines(img, 32, paint.mix(self.accent, paint.INK, 0.93))
        paint.frame(img, (0, 0, SIZE, SIZE), self.accent, 4)
        paint.frame(img, (8, 8, SIZE - 8, SIZE - 8), paint.mix(self.accent, paint.INK, 0.7), 1)
        paint.corner_marks(img, (12, 12, SIZE - 12, SIZE - 12), self.accent, 18, 4)
        title = self.title[1] if (paused and isinstance(self.title, tuple)) else (
            self.title[0] if isinstance(self.title, tuple) else self.title)
        tscale, ty = (8, 22) if title == "VEXA" else (4, 14)
        if title == "VEXA":
            paint.text_centred(img, SIZE / 2 + 3, ty + 4, title, tscale, paint.mix(self.accent, paint.INK, 0.5),
                               shadow=None, gap=1)
            paint.text_centred(img, SIZE / 2, ty, title, tscale, self.accent, shadow=None, gap=1)
        else:
            paint.text_centred(img, SIZE / 2, ty, title, tscale, self.accent)
            w = pixelfont.text_width(title, tscale)
            d = ImageDraw.Draw(img)
            d.rectangle([SIZE / 2 - w / 2, ty + 7 * tscale + 6, SIZE / 2 + w / 2, ty + 7 * tscale + 8],
                        fill=paint.mix(self.accent, paint.INK, 0.4))
        if self.extra:
            self.extra(img, self)
        for it in self.items:
            it.paint(img, self, lit)
        self.paused_look = False
        return img

    def xml(self):
        s = "  <page>\n"
        s += "    <background>%s</background>\n" % texture_path(self.name)
        s += "    <highlight>%s</highlight>\n" % texture_path(self.name + "_highlight")
        if self.has_paused:
            s += "    <paused>\n      <background>%s</background>\n      <highlight>%s</highlight>\n    </paused>\n" % (
                texture_path(self.name + "_paused"), texture_path(self.name + "_paused_highlight"))
        s += "    <width>%d</width>\n" % PAGE_UNITS
        s += "    <controls>\n"
        for i, it in enumerate(self.items):
            s += "    <!-- %d: %s -->\n" % (i, (it.label or "music track").lower())
            s += "    <item>\n"
            s += it.rect.xml(6)
            if it.kind is not None:
                s += "      <type>%d</type>\n" % it.kind
            s += it.xml_fields()
            s += "    </item>\n"
        s += "    </controls>\n"
        if self.show:
            s += "    <show>\n" + "".join("      <%s>%s</%s>\n" % (k, _num(v), k) for k, v in self.show) + "    </show>\n"
        s += "  </page>\n"
        return s


def arrows_for(window, y0, y1, width=16):
    return (Rect(window.left - 4 - width, y0, window.left - 4, y1),
            Rect(window.right + 4, y0, window.right + 4 + width, y1))


def option_row(y, h=21):
    return y, y + h


def main_page():
    items = []
    labels = [
        ("NEW GAME EASY", 1, 0, (2, None, "RESUME")),
        ("NEW GAME NORMAL", 1, 1, (4, None, "MAIN MENU")),
        ("NEW GAME HARD", 1, 2, (7, None, "GAME PAUSED")),
        ("TUTORIAL", 5, None, None),
        ("HIGH SCORES", 3, 1, None),
        ("OPTIONS", 3, 2, None),
        ("QUIT", 0, None, None),
    ]
    for i, (label, action, value, paused) in enumerate(labels):
        y = 58 + i * 27
        items.append(Button(label, Rect(22, y, 234, y + 23), action, value, paused))
    return Page("page0", "cyan", "VEXA", items, paused=True)


def scores_extra(img, page):
    x0, y0, x1, y1 = 10 * PX, 55 * PX, 246 * PX, 197 * PX
    paint.fill(img, (x0, y0, x1, y1), paint.SLOT)
    paint.frame(img, (x0, y0, x1, y1), paint.mix(page.accent, paint.INK, 0.45), 2)
    for k in range(10):
        top = (56 + 14 * k) * PX
        if k % 2:
            paint.fill(img, (x0 + 2, top, x1 - 2, top + 14 * PX), paint.mix(page.accent, paint.SLOT, 0.94))
        colour = page.accent if k < 3 else page.label
        paint.text_right(img, 34 * PX, top + 8, "%d" % (k + 1), 2, colour, shadow=None)
    d = ImageDraw.Draw(img)
    d.line([(38 * PX, y0 + 4), (38 * PX, y1 - 4)], fill=paint.mix(page.accent, paint.INK, 0.6), width=2)


def scores_page():
    window = Rect(132, 30, 222, 30 + ROLLER_CELL)
    items = [
        Roller("LEVEL", Rect(10, 30, 106, 50), 4, DIFFICULTIES, window, arrows_for(window, 30, 50),
               "roller_difficulty"),
        Button("WEB SCORES", Rect(40, 203, 216, 225), 6, None, scale=3),
        Button("BACK", Rect(40, 228, 216, 250), 3, 0, scale=3),
    ]
    show = [("type", 0), ("block1", 44), ("block2", 150), ("top", 70), ("delta", 14)]
    return Page("page1", "gold", "HIGH SCORES", items, show=show, extra=scores_extra)


def options_page():
    items = []
    y = 30
    step = 24
    box = lambda y0: Rect(212, y0 + 2, 230, y0 + 20)
    window = Rect(126, y, 222, y + ROLLER_CELL)
    items.append(Roller("WINDOW", Rect(10, y, 100, y + 21), 0,
                        ["%d X %d" % s for s in WINDOW_SIZES], window,
                        arrows_for(window, y, y + ROLLER_CELL), "roller_window", sizes=WINDOW_SIZES))
    rows = [("FULL SCREEN", 5), ("ANTIALIASING", 6), ("GAMMA", 8), ("BACKGROUNDS", 9), ("CEL SHADING", 10)]
    for label, stat in rows:
        y += step
        if stat == 8:
            bar = Rect(124, y + 3, 224, y + 18)
            items.append(Slider(label, Rect(10, y, 100, y + 21), stat, 20, bar,
                                arrows_for(bar, y + 1, y + 20)))
        else:
            items.append(Checkbox(label, Rect(10, y, 200, y + 21), stat, box(y)))
    for label, page in (("SOUND", 3), ("CONTROLS", 4), ("BACK", 0)):
        y += step
        items.append(Button(label, Rect(40, y, 216, y + 21), 3, page, scale=3))
    return Page("page2", "magenta", "OPTIONS", items)


def music_extra(img, page):
    # Heading and a row of equaliser bars above the track window.
    paint.text_centred(img, SIZE / 2, 160 * PX, "MUSIC TRACK", 3, page.accent)
    heights = [5, 9, 14, 8, 12, 17, 10, 6, 13, 16, 7, 11, 15, 9, 5]
    x = 128 * PX - len(heights) * 7
    for h in heights:
        for j in range(h // 3 + 1):
            colour = paint.mix(page.accent, paint.INK, 0.15 + 0.6 * (1 - j / 6))
            paint.fill(img, (x, 150 * PX - j * 8, x + 10, 150 * PX - j * 8 + 5), colour)
        x += 14


def sound_page():
    bar = Rect(116, 37, 222, 54)
    # The track name starts at text x 62 past the overlay offset: about page
    # x 52, baseline near page y 205; 21 characters fill up to x 172.
    box = Rect(44, 190, 180, 213)
    items = [
        # Sixteen steps of 8 up to the mixer's 128; the default step 8 is the default volume 64.
        Slider("VOLUME", Rect(10, 34, 94, 56), 1, 16, bar, arrows_for(bar, 35, 56), delta=8),
        Checkbox("MUTE EFFECTS", Rect(10, 66, 200, 88), 2, Rect(212, 68, 232, 88)),
        Checkbox("MUTE MUSIC", Rect(10, 96, 200, 118), 3, Rect(212, 98, 232, 118)),
        MusicItem(box, arrows_for(box, 190, 213)),
        Button("BACK", Rect(40, 226, 216, 248), 3, 2, scale=3),
    ]
    return Page("page3", "green", "SOUND", items, show=[("type", 1)], extra=music_extra)


def controls_page():
    bar = Rect(116, 27, 222, 42)
    items = [Slider("MOUSE", Rect(10, 24, 94, 44), 7, 20, bar, arrows_for(bar, 25, 44), delta=30)]
    for i in range(8):
        y = 46 + 19 * i
        items.append(KeyItem(KEY_LABELS[i], Rect(10, y, 246, y + KEY_ITEM_HEIGHT), i))
    items.append(Button("MORE KEYS", Rect(40, 204, 216, 224), 3, 5, scale=3))
    items.append(Button("BACK", Rect(40, 228, 216, 248), 3, 2, scale=3))
    return Page("page4", "orange", "CONTROLS", items, show=[("type", 2), ("col", KEY_COLUMN)])


def keys_page():
    items = []
    for i in range(8):
        y = 34 + 20 * i
        items.append(KeyItem(KEY_LABELS[8 + i], Rect(10, y, 246, y + KEY_ITEM_HEIGHT), 8 + i))
    items.append(Button("PREVIOUS KEYS", Rect(40, 204, 216, 224), 3, 4, scale=3))
    items.append(Button("BACK", Rect(40, 228, 216, 248), 3, 2, scale=3))
    return Page("page5", "violet", "MORE KEYS", items, show=[("type", 2), ("col", KEY_COLUMN)])


def pages():
    return [main_page(), scores_page(), options_page(), sound_page(), controls_page(), keys_page()]


def menu_xml(all_pages):
    s = '<?xml version="1.0"?>\n'
    s += "<!-- The menu cube, pages 0 to 5 on faces front, back, top, bottom, right, left.\n"
    s += "     Made by assets/visual/menu.py; edit the generator, not this file.\n"
    s += "     Coordinates are page units, 256 to a side, y downward. -->\n"
    s += "<menu>\n"
    for p in all_pages:
        s += p.xml()
    s += "</menu>\n"
    return s


def build(out_root):
    folder = os.path.join(out_root, "menu")
    all_pages = pages()
    for p in all_pages:
        paint.save_png(p.picture(False), os.path.join(folder, p.name + ".png"))
        paint.save_png(p.picture(True), os.path.join(folder, p.name + "_highlight.png"))
        if p.has_paused:
            paint.save_png(p.picture(False, paused=True), os.path.join(folder, p.name + "_paused.png"))
            paint.save_png(p.picture(True, paused=True), os.path.join(folder, p.name + "_paused_highlight.png"))
    # Indicators, each in the colour of its page.
    done = set()
    for p in all_pages:
        for it in p.items:
            if isinstance(it, Checkbox) and it.texture() not in done:
                done.add(it.texture())
                tick = Image.new("RGB", (64, 64), paint.SLOT)
                paint_box(tick, (0, 0, 64, 64), p, ticked=True)
                paint.save_png(tick, os.path.join(folder, it.texture() + ".png"))
            if isinstance(it, Slider) and it.texture(p) not in done:
                done.add(it.texture(p))
                paint.save_png(slider_notch(p.accent), os.path.join(folder, it.texture(p) + ".png"))
            if isinstance(it, Roller):
                paint.save_png(it.strip(p), os.path.join(folder, it.texture + ".png"))
    with open(os.path.join(out_root, "menu.xml"), "w", newline="\n") as f:
        f.write(menu_xml(all_pages))
