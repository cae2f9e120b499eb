"""The start-up splash (title picture and the two progress-bar pictures) and
the window icon.

The splash window is the picture's size plus the bar's height. The bar fills
0 to 320 pixels from the left; the part beyond 320 is the same in both bar
pictures, so it stays put while loading.
"""

import math
import os

import numpy as np
from PIL import Image, ImageDraw

import paint
import pixelfont
import shapes as shape_defs

SPLASH_SIZE = (512, 256)
BAR_SIZE = (512, 32)
BAR_FILL = 320


def plate_picture(index, size=128):
    """A cube-side picture as a flat square: plate, rim and silhouette."""
    img = Image.new("RGB", (size, size), (0, 0, 0))
    plate = tuple(int(255 * c) for c in shape_defs.PLATE_COLOUR)
    rim = tuple(int(255 * c) for c in shape_defs.RIM_COLOUR)
    paint.bevel_box(img, (0, 0, size, size), plate, paint.mix(rim, paint.WHITE, 0.3), paint.mix(rim, paint.INK, 0.4), 7)
    _, fn, colour = shape_defs.SHAPES[index]
    mask = Image.fromarray((shape_defs.silhouette_mask(fn) * 255).astype(np.uint8))
    inner = int(size * 0.78)
    mask = mask.resize((inner, inner), Image.LANCZOS)
    img.paste(Image.new("RGB", (inner, inner), tuple(int(255 * c) for c in colour)),
              ((size - inner) // 2, (size - inner) // 2), mask)
    return img


def paste_parallelogram(dst, src, origin, ax, ay, shade=1.0):
    """Maps the square src onto origin + u*ax + v*ay (u, v in 0..1)."""
    w, h = src.size
    m = np.array([[ax[0], ay[0]], [ax[1], ay[1]]], float)
    inv = np.linalg.inv(m)
    # Output pixel (X, Y) -> source (u * w, v * h).
    a, b = inv[0] * w
    d, e = inv[1] * w
    c = -(a * origin[0] + b * origin[1])
    f = -(d * origin[0] + e * origin[1])
    src = Image.eval(src, lambda v: int(v * shade))
    warped = src.transform(dst.size, Image.AFFINE, (a, b, c, d, e, f), resample=Image.BICUBIC)
    mask = Image.new("L", src.size, 255).transform(dst.size, Image.AFFINE, (a, b, c, d, e, f),
                                                    resample=Image.BICUBIC)
    dst.paste(warped, (0, 0), mask)


def splash_picture():
    w, h = SPLASH_SIZE
    img = paint.gradient(w, h, (18, 24, 60), (2, 3, 10))
    d = ImageDraw.Draw(img)
    # A floor of cells running to the horizon.
    horizon = 150
    for i in range(-12, 13):
        d.line([(w * 0.34 + i * 6, horizon), (w * 0.34 + i * 60, h)], fill=(24, 60, 110), width=1)
    y = horizon
    gap = 3.0
    while y < h:
        d.line([(0, int(y)), (w, int(y))], fill=(24, 60, 110), width=1)
        gap *= 1.35
        y += gap
    img = paint.glow(img, (0, horizon - 1, w, horizon + 1), (40, 120, 220), 26, 0.45)
    # The cube, three sides showing.
    cx, cy, s = 128, 132, 64
    top = (cx, cy - s)
    left = (cx - s * 0.866 * 1.0, cy - s * 0.5)
    right = (cx + s * 0.866, cy - s * 0.5)
    centre = (cx, cy)
    vx = (s * 0.866, s * 0.5)       # down-right
    vy = (-s * 0.866, s * 0.5)      # down-left
    up = (0, -s)
    shadow_pts = [(cx - 95, 214), (cx, 232), (cx + 95, 214), (cx, 198)]
    paint.polygon(img, shadow_pts, (4, 6, 16))
    paste_parallelogram(img, plate_picture(0), left, (s * 0.866, -s * 0.5), (s * 0.866, s * 0.5), 1.0)
    paste_parallelogram(img, plate_picture(1), (cx - s * 0.866, cy - s * 0.5), vx, (0, s), 0.78)
    paste_parallelogram(img, plate_picture(5), centre, (s * 0.866, -s * 0.5), (0, s), 0.6)
    # A shape flying in along its path line.
    d = ImageDraw.Draw(img)
    d.line([(cx + 30, cy - 44), (cx + 68, cy - 86)], fill=(80, 255, 120), width=2)
    mask = Image.fromarray((shape_defs.silhouette_mask(shape_defs.SHAPES[5][1]) * 255).astype(np.uint8))
    mask = mask.resize((30, 30), Image.LANCZOS)
    img.paste(Image.new("RGB", (30, 30), (25, 240, 240)), (cx + 62, cy - 116), mask)
    # Title.
    accent = paint.ACCENTS["cyan"]
    tx = 350
    paint.text_centred(img, tx + 5, 44 + 5, "VEXA", 10, paint.mix(accent, paint.INK, 0.6), shadow=None, gap=2)
    paint.text_centred(img, tx, 44, "VEXA", 10, accent, shadow=None, gap=2)
    paint.text_centred(img, tx, 160, "TURN THE CUBE", 3, paint.ACCENTS["gold"])
    paint.text_centred(img, tx, 186, "MATCH THE SHAPES", 3, paint.ACCENTS["gold"])
    paint.frame(img, (0, 0, w, h), paint.mix(accent, paint.INK, 0.3), 3)
    return img


def bar(full):
    w, h = BAR_SIZE
    accent = paint.ACCENTS["cyan"]
    img = Image.new("RGB", (w, h), paint.INK)
    d = ImageDraw.Draw(img)
    d.rectangle([0, 0, w - 1, h - 1], outline=paint.mix(accent, paint.INK, 0.3), width=3)
    seg = 16
    for x in range(8, BAR_FILL - seg + 5, seg):
        box = (x, 8, x + seg - 4, h - 8)
        if full:
            colour = paint.mix(paint.ACCENTS["cyan"], paint.ACCENTS["green"], x / BAR_FILL)
            paint.fill(img, box, colour)
            paint.fill(img, (box[0], box[1], box[2], box[1] + 4), paint.mix(colour, paint.WHITE, 0.5))
        else:
            paint.fill(img, box, (14, 20, 40))
            paint.frame(img, box, (30, 44, 80), 1)
    d.rectangle([BAR_FILL + 4, 6, BAR_FILL + 5, h - 7], fill=paint.mix(accent, paint.INK, 0.5))
    paint.text_centred(img, (BAR_FILL + w) / 2, (h - 14) // 2, "LOADING", 2, accent, shadow=None)
    return img


def icon():
    """The window icon: a cube corner in three tones, on a clear ground."""
    n = 32
    img = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    c = (16, 17)
    s = 14
    top = [(c[0], c[1] - s), (c[0] + s * 0.92, c[1] - s * 0.5), (c[0], c[1]), (c[0] - s * 0.92, c[1] - s * 0.5)]
    left = [(c[0] - s * 0.92, c[1] - s * 0.5), (c[0], c[1]), (c[0], c[1] + s), (c[0] - s * 0.92, c[1] + s * 0.5)]
    right = [(c[0], c[1]), (c[0] + s * 0.92, c[1] - s * 0.5), (c[0] + s * 0.92, c[1] + s * 0.5), (c[0], c[1] + s)]
    paint.polygon(img, top, (120, 235, 255, 255))
    paint.polygon(img, left, (30, 150, 220, 255))
    paint.polygon(img, right, (12, 80, 150, 255))
    # A star lying on the lit top side.
    pts = []
    for i in range(10):
        a = math.radians(-90 + 36 * i)
        r = 6.0 if i % 2 == 0 else 2.6
        pts.append((c[0] + r * math.cos(a), c[1] - s * 0.5 + r * math.sin(a) * 0.6))
    paint.polygon(img, pts, (255, 220, 40, 255))
    return img


def build(out_root):
    folder = os.path.join(out_root, "splash")
    paint.save_jpg(splash_picture(), os.path.join(folder, "splash.jpg"), quality=93)
    paint.save_png(bar(True), os.path.join(folder, "barfull.png"))
    paint.save_png(bar(False), os.path.join(folder, "barempty.png"))
    paint.save_png(icon(), os.path.join(out_root, "vexa.png"))
