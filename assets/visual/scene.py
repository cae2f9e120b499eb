"""Pictures of the game scene: the cel-shading ramps, the background cell, the
menu's sails, the multiplier signs and the high-score name-entry panel.
"""

import math
import os

import numpy as np
from PIL import Image, ImageDraw

import paint
import pixelfont

TAN = math.tan(math.radians(22.5))


# ---------------------------------------------------------------- ramps

def ramp(bands, width=16, height=4):
    """A shading ramp: only the top row is read, at s = shading value, with
    nearest filtering. Texel 0 is the dark band (faces turned away, and s = 1
    wrapping round); the value multiplies the object's colour."""
    row = []
    for level, count in bands:
        row += [level] * count
    assert len(row) == width
    arr = np.repeat(np.array(row, float)[None, :], height, axis=0)
    arr = np.repeat(arr[:, :, None], 3, axis=2)
    return Image.fromarray(np.round(arr * 255).astype(np.uint8), "RGB")


SHAPE_RAMP = [(0.30, 3), (0.58, 4), (0.84, 6), (1.00, 3)]
FACE_RAMP = [(0.42, 4), (0.70, 5), (0.90, 5), (1.00, 2)]


# ---------------------------------------------------------------- cell

def cell():
    """One background cell: a lit glass tile with a dark rim (64 x 64)."""
    n = 64
    y, x = np.mgrid[0:n, 0:n].astype(float)
    c = (n - 1) / 2
    edge = np.minimum(np.minimum(x, n - 1 - x), np.minimum(y, n - 1 - y))
    base = np.array([20, 150, 210], float)
    light = np.array([170, 245, 255], float)
    # Brighter toward the top-left, the direction the light comes from.
    t = np.clip(1 - (x + y) / (2 * n) * 1.2, 0, 1)[:, :, None]
    arr = base * (1 - t) + light * t
    # Inner bevel: a lit top-left band and a shaded bottom-right band.
    band = (edge >= 4) & (edge < 9)
    tl = band & ((x < y) == False) & (y < n - 1 - x)
    br = band & ~tl
    arr[tl] = arr[tl] * 0.6 + 255 * 0.4
    arr[br] = arr[br] * 0.55
    # A soft highlight spot.
    spot = np.exp(-(((x - 20) ** 2 + (y - 20) ** 2) / 120.0))[:, :, None]
    arr = arr + spot * 70
    arr[edge < 4] = np.array([4, 18, 34], float)
    arr[(edge >= 4) & (edge < 5)] = np.array([120, 230, 255], float)
    return Image.fromarray(np.clip(arr, 0, 255).astype(np.uint8), "RGB")


# ---------------------------------------------------------------- sails

def sail_pair(w=512, h=256, seed=7):
    """One wide sail (two 12 x 12 halves side by side) of flowing ribbons,
    fading to black at the top and bottom edges. Drawn half transparent."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:h, 0:w].astype(float)
    u = x / w
    v = y / h
    arr = np.zeros((h, w, 3))
    arr += np.array([10, 14, 40], float)
    colours = [(60, 90, 255), (150, 70, 255), (30, 210, 255), (255, 90, 200), (80, 255, 200)]
    for i in range(9):
        col = np.array(colours[i % len(colours)], float)
        freq = rng.uniform(1.0, 2.5)
        phase = rng.uniform(0, 2 * math.pi)
        amp = rng.uniform(0.06, 0.16)
        centre = 0.15 + 0.7 * (i + 0.5) / 9 + amp * np.sin(2 * math.pi * freq * u + phase)
        width = rng.uniform(0.015, 0.05)
        d = np.abs(v - centre)
        ribbon = np.exp(-(d / width) ** 2)
        core = np.exp(-(d / (width * 0.18)) ** 2)
        arr += ribbon[:, :, None] * col * 0.55 + core[:, :, None] * 120
    fade = np.clip(np.sin(np.pi * v) * 1.4, 0, 1) ** 1.5
    arr *= fade[:, :, None]
    # Thin bright hems along the top and bottom edges tie the wheel together.
    hem = (np.abs(v - 0.04) < 0.006) | (np.abs(v - 0.96) < 0.006)
    arr[hem] = np.array([90, 200, 255], float)
    img = Image.fromarray(np.clip(arr, 0, 255).astype(np.uint8), "RGB")
    return img.crop((0, 0, w // 2, h)).resize((256, 256), Image.LANCZOS), \
        img.crop((w // 2, 0, w, h)).resize((256, 256), Image.LANCZOS)


# ---------------------------------------------------------------- multipliers

MULTIPLIER_COLOURS = {
    2: (60, 230, 110),
    3: (40, 200, 255),
    4: (255, 200, 40),
    5: (255, 70, 170),
}

TIMES = ["#...#", ".#.#.", "..#..", ".#.#.", "#...#"]


def multiplier(k):
    """The sign of multiplier k, 2:1, upright on the sign's quad."""
    w, h = 128, 64
    img = Image.new("RGB", (w, h), paint.INK)
    colour = MULTIPLIER_COLOURS[k]
    paint.rounded_box(img, [2, 2, w - 3, h - 3], 14, fill=paint.mix(colour, paint.INK, 0.55),
                      outline=colour, width=4)
    paint.rounded_box(img, [8, 8, w - 9, 22], 6, fill=paint.mix(colour, paint.INK, 0.35))
    d = ImageDraw.Draw(img)
    scale = 6
    digit_w = pixelfont.text_width(str(k), scale)
    times_w = 5 * 4
    total = times_w + 6 + digit_w
    x = (w - total) // 2
    for r, row in enumerate(TIMES):
        for c, ch in enumerate(row):
            if ch == "#":
                d.rectangle([x + c * 4, 30 + r * 4, x + c * 4 + 3, 30 + r * 4 + 3], fill=paint.WHITE)
    pixelfont.draw_text(img, x + times_w + 6 + 2, 11 + 2, str(k), scale, paint.INK)
    pixelfont.draw_text(img, x + times_w + 6, 11, str(k), scale, paint.WHITE)
    return img


# ---------------------------------------------------------------- name entry

# The panel's strips in model units (left end, middle, right end) and where it
# lands: 16 units from the eye, centred at x -1.8, y -2.2 in eye space.
PANEL_STRIPS = [("highScoreLeftSide", -7.0, -5.0, (128, 64)),
                ("highScore", -5.0, 5.705, (512, 64)),
                ("highScoreRightSideCurve", 5.695, 6.0, (32, 64))]
PANEL_EYE = (-1.8, -2.2, 16.0)
PX_PER_UNIT = 128


def panel_screen_box(width=640):
    """Window pixels (x0, y0, x1, y1), y down, covered by the whole panel."""
    height = width * 3 / 4
    ex, ey, ez = PANEL_EYE
    half_h = ez * TAN
    half_w = half_h * width / height
    to_x = lambda x: ((ex + x) / half_w + 1) / 2 * width
    to_y = lambda y: (1 - (ey + y) / half_h) / 2 * height
    return to_x(-7.0), to_y(0.5), to_x(6.0), to_y(-0.5)


def name_panel():
    """The whole panel at 128 px per unit, later cut into the three strips."""
    w = int(13.0 * PX_PER_UNIT)
    h = PX_PER_UNIT
    gold = paint.ACCENTS["gold"]
    cyan = paint.ACCENTS["cyan"]
    img = Image.new("RGB", (w, h), (0, 0, 0))
    ux = lambda x: int(round((x + 7.0) * PX_PER_UNIT))
    # Body: a rounded bar, dark, with gold rules; the round end is the curve.
    paint.rounded_box(img, [0, 6, w - 1, h - 7], (h - 13) // 2, fill=(16, 20, 44), outline=gold, width=6)
    paint.rounded_box(img, [12, 18, w - 13, h - 19], (h - 37) // 2, outline=paint.mix(gold, paint.INK, 0.5), width=2)
    # Left end: a badge with a star, the colour of a new record.
    paint.rounded_box(img, [16, 16, ux(-5.2), h - 17], (h - 33) // 2, fill=gold)
    cx, cy = ux(-6.0), h // 2
    pts = []
    for i in range(10):
        a = math.radians(-90 + 36 * i)
        r = 34 if i % 2 == 0 else 14
        pts.append((cx + r * math.cos(a), cy + 4 + r * math.sin(a)))
    paint.polygon(img, pts, paint.INK)
    # Middle: the well the typed name is printed in.
    well = (ux(-4.9), 26, ux(5.55), h - 27)
    paint.fill(img, well, paint.SLOT)
    paint.frame(img, well, paint.mix(cyan, paint.INK, 0.3), 3)
    # "NEW HIGH SCORE" along the right part of the well, clear of the text.
    label = "NEW HIGH SCORE"
    scale = 5
    lw = pixelfont.text_width(label, scale)
    paint.text(img, ux(5.3) - lw, (h - 7 * scale) // 2, label, scale, paint.mix(gold, paint.INK, 0.25), shadow=None)
    return img


def name_strips():
    panel = name_panel()
    out = []
    for name, x0, x1, size in PANEL_STRIPS:
        a = int(round((x0 + 7.0) * PX_PER_UNIT))
        b = int(round((x1 + 7.0) * PX_PER_UNIT))
        out.append((name, panel.crop((a, 0, b, PX_PER_UNIT)).resize(size, Image.LANCZOS)))
    return out


def build(out_root):
    paint.save_png(ramp(SHAPE_RAMP), os.path.join(out_root, "shader.png"))
    paint.save_png(ramp(FACE_RAMP), os.path.join(out_root, "shader2.png"))
    paint.save_jpg(cell(), os.path.join(out_root, "cell.jpg"))
    left, right = sail_pair()
    paint.save_jpg(left, os.path.join(out_root, "sail1.jpg"))
    paint.save_jpg(right, os.path.join(out_root, "sail2.jpg"))
    for k in (2, 3, 4, 5):
        paint.save_png(multiplier(k), os.path.join(out_root, "x%d.png" % k))
    for name, img in name_strips():
        paint.save_png(img, os.path.join(out_root, name + ".png"))
