"""Drawing helpers shared by the picture generators, and the two writers.

Pictures are written without metadata and with fixed encoder settings so that
a rebuild reproduces every file byte for byte.
"""

import os

import numpy as np
from PIL import Image, ImageDraw

import pixelfont

INK = (6, 8, 18)            # the darkest blue-black of the game
SLOT = (3, 4, 10)           # wells that carry printed text
WHITE = (255, 255, 255)

ACCENTS = {
    "cyan": (40, 215, 255),
    "gold": (255, 200, 40),
    "magenta": (255, 80, 200),
    "green": (70, 240, 110),
    "orange": (255, 145, 35),
    "violet": (170, 120, 255),
}


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def gradient(w, h, top, bottom):
    t = np.linspace(0.0, 1.0, h)[:, None, None]
    arr = np.array(top, float)[None, None, :] * (1 - t) + np.array(bottom, float)[None, None, :] * t
    arr = np.repeat(arr, w, axis=1)
    return Image.fromarray(np.clip(arr, 0, 255).astype(np.uint8), "RGB")


def grid_lines(img, step, colour, offset=0):
    d = ImageDraw.Draw(img)
    w, h = img.size
    for x in range(offset, w, step):
        d.line([(x, 0), (x, h)], fill=colour)
    for y in range(offset, h, step):
        d.line([(0, y), (w, y)], fill=colour)


def bevel_box(img, box, fill, light, dark, width=2):
    """A flat box with a lit top-left edge and a shaded bottom-right edge."""
    x0, y0, x1, y1 = [int(round(v)) for v in box]
    d = ImageDraw.Draw(img)
    d.rectangle([x0, y0, x1 - 1, y1 - 1], fill=fill)
    for i in range(width):
        d.line([(x0 + i, y0 + i), (x1 - 1 - i, y0 + i)], fill=light)
        d.line([(x0 + i, y0 + i), (x0 + i, y1 - 1 - i)], fill=light)
        d.line([(x0 + i, y1 - 1 - i), (x1 - 1 - i, y1 - 1 - i)], fill=dark)
        d.line([(x1 - 1 - i, y0 + i), (x1 - 1 - i, y1 - 1 - i)], fill=dark)


def frame(img, box, colour, width=2):
    x0, y0, x1, y1 = [int(round(v)) for v in box]
    d = ImageDraw.Draw(img)
    for i in range(width):
        d.rectangle([x0 + i, y0 + i, x1 - 1 - i, y1 - 1 - i], outline=colour)


def fill(img, box, colour):
    x0, y0, x1, y1 = [int(round(v)) for v in box]
    ImageDraw.Draw(img).rectangle([x0, y0, x1 - 1, y1 - 1], fill=colour)


def corner_marks(img, box, colour, size=10, width=3):
    """Short L-shaped marks in the four corners of a box."""
    x0, y0, x1, y1 = [int(round(v)) for v in box]
    d = ImageDraw.Draw(img)
    for cx, cy, sx, sy in ((x0, y0, 1, 1), (x1 - 1, y0, -1, 1), (x0, y1 - 1, 1, -1), (x1 - 1, y1 - 1, -1, -1)):
        d.rectangle(sorted_box(cx, cy, cx + sx * size, cy + sy * (width - 1)), fill=colour)
        d.rectangle(sorted_box(cx, cy, cx + sx * (width - 1), cy + sy * size), fill=colour)


def sorted_box(x0, y0, x1, y1):
    return [min(x0, x1), min(y0, y1), max(x0, x1), max(y0, y1)]


def text(img, x, y, s, scale, colour, shadow=INK, gap=0):
    pixelfont.draw_text(img, int(round(x)), int(round(y)), s, scale, colour,
                        shadow=shadow, shadow_offset=max(1, scale // 2) if shadow else None, gap=gap)


def text_centred(img, cx, y, s, scale, colour, shadow=INK, gap=0):
    w = pixelfont.text_width(s, scale)
    text(img, cx - w / 2, y, s, scale, colour, shadow=shadow, gap=gap)


def text_right(img, rx, y, s, scale, colour, shadow=INK, gap=0):
    w = pixelfont.text_width(s, scale)
    text(img, rx - w, y, s, scale, colour, shadow=shadow, gap=gap)


def glow(img, box, colour, radius=6, strength=0.5):
    """A soft halo around a box, added onto the picture."""
    x0, y0, x1, y1 = [int(round(v)) for v in box]
    w, h = img.size
    arr = np.asarray(img).astype(float)
    ys, xs = np.mgrid[0:h, 0:w]
    dx = np.maximum(np.maximum(x0 - xs, xs - (x1 - 1)), 0)
    dy = np.maximum(np.maximum(y0 - ys, ys - (y1 - 1)), 0)
    dist = np.sqrt(dx * dx + dy * dy)
    a = np.clip(1 - dist / radius, 0, 1) ** 2 * strength
    a[(dx == 0) & (dy == 0)] = 0
    arr = arr + a[:, :, None] * np.array(colour, float)[None, None, :]
    return Image.fromarray(np.clip(arr, 0, 255).astype(np.uint8), "RGB")


def save_png(img, path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if img.mode not in ("RGB", "RGBA"):
        img = img.convert("RGB")
    img.save(path, "PNG", optimize=False, compress_level=9)


def save_jpg(img, path, quality=92):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    img.convert("RGB").save(path, "JPEG", quality=quality, optimize=False,
                            progressive=False, subsampling=0)
