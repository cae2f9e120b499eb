"""Drawing helpers shared by the picture generators, and the two writers.

Pictures are written without metadata and with fixed encoder settings so that
a rebuild reproduces every file byte for byte.

Polygons, discs, ellipses and rounded boxes are rasterised here rather than by
Pillow, whose fills of these shapes change from release to release; Pillow
still draws the axis-aligned rectangles and the straight lines, which it has
drawn the same way for years. As in Pillow, pixel (i, j) is centred on the
point (i, j). The masks are boolean arrays indexed [row, column].
"""

import math
import os
from fractions import Fraction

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


# ---------------------------------------------------------------- rasterising
#
# A pixel is inside a shape when its centre lies inside the shape or on its
# edge. Scanline crossings are computed in exact fractions and the upright
# ellipses with products of half-integers, so no rounding can move a pixel
# across an edge. The turned ellipse and the outline band take plain float
# sums, products and quotients, which give the same bits on every machine.

def polygon_mask(size, pts):
    """Pixels whose rows, along the half-pixel either side of their centres,
    meet the polygon (inside or on its edge, even-odd rule). Pillow fills
    about as much, so the shapes keep their weight at small sizes."""
    w, h = size
    mask = np.zeros((h, w), dtype=bool)
    pts = [(Fraction(x), Fraction(y)) for x, y in pts]
    edges = list(zip(pts, pts[1:] + pts[:1]))
    top = max(0, _ceil(min(y for _, y in pts)))
    bottom = min(h - 1, _floor(max(y for _, y in pts)))
    for j in range(top, bottom + 1):
        row = mask[j]
        crossings = []
        for (xa, ya), (xb, yb) in edges:
            if ya == yb:
                if ya == j:  # an edge lying along the row
                    _span(row, min(xa, xb), max(xa, xb))
                continue
            if min(ya, yb) <= j <= max(ya, yb):
                x = xa + (j - ya) * (xb - xa) / (yb - ya)
                _span(row, x, x)  # the edge itself
                # Half-open in y, so a vertex on the row is counted once.
                if min(ya, yb) <= j < max(ya, yb):
                    crossings.append(x)
        crossings.sort()
        for a, b in zip(crossings[0::2], crossings[1::2]):
            _span(row, a, b)
    return mask


def _floor(v):
    return int(v // 1)


def _ceil(v):
    return -int(-v // 1)


def _span(row, a, b):
    """Sets the pixels whose centres lie within half a pixel of [a, b]."""
    half = Fraction(1, 2)
    i0 = max(0, _ceil(a - half))
    i1 = min(len(row) - 1, _floor(b + half))
    if i0 <= i1:
        row[i0:i1 + 1] = True


def _doubled_grid(size):
    """Twice the pixel-centre coordinates, as exact integers in floats."""
    w, h = size
    ys, xs = np.mgrid[0:h, 0:w]
    return 2.0 * xs, 2.0 * ys


def ellipse_mask(size, box):
    """The ellipse inscribed in the pixels box = [x0, y0, x1, y1] (inclusive,
    as Pillow's ellipse takes it; corners may fall on half pixels)."""
    x0, y0, x1, y1 = box
    # Doubled, the centre and the semi-axes are integers when the box lies on
    # half pixels, so every product below is exact.
    cx, cy = x0 + x1, y0 + y1
    a, b = x1 - x0 + 1, y1 - y0 + 1
    xs, ys = _doubled_grid(size)
    dx, dy = xs - cx, ys - cy
    return dx * dx * (b * b) + dy * dy * (a * a) <= (a * a) * (b * b)


def rotated_ellipse_mask(size, box, degrees, centre):
    """The ellipse of box turned by degrees (counter-clockwise on screen, as
    Pillow's rotate turns a picture) about centre."""
    x0, y0, x1, y1 = box
    ex, ey = (x0 + x1) / 2, (y0 + y1) / 2
    a, b = (x1 - x0 + 1) / 2, (y1 - y0 + 1) / 2
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    w, h = size
    ys, xs = np.mgrid[0:h, 0:w].astype(float)
    px, py = xs - centre[0], ys - centre[1]
    # Back from the turned picture to the upright ellipse.
    u = px * c - py * s + centre[0] - ex
    v = px * s + py * c + centre[1] - ey
    return u * u * (b * b) + v * v * (a * a) <= (a * a) * (b * b)


def rounded_box_mask(size, box, radius):
    """The box [x0, y0, x1, y1] (inclusive pixels) with its corners cut to
    quarter discs of the given radius: the union of two crossed rectangles and
    four discs centred radius pixels in from the corners."""
    x0, y0, x1, y1 = box
    r = radius
    w, h = size
    mask = np.zeros((h, w), dtype=bool)
    if x1 < x0 or y1 < y0:
        return mask
    if r <= 0:
        mask[max(0, y0):y1 + 1, max(0, x0):x1 + 1] = True
        return mask
    mask[max(0, y0 + r):y1 - r + 1, max(0, x0):x1 + 1] = True
    mask[max(0, y0):y1 + 1, max(0, x0 + r):x1 - r + 1] = True
    for cx, cy in ((x0 + r, y0 + r), (x1 - r, y0 + r), (x0 + r, y1 - r), (x1 - r, y1 - r)):
        mask |= ellipse_mask(size, (cx - r, cy - r, cx + r, cy + r))
    return mask


def rounded_ring_mask(size, box, radius, width):
    """The band of the given width inside the rounded box's edge."""
    x0, y0, x1, y1 = box
    inner = rounded_box_mask(size, (x0 + width, y0 + width, x1 - width, y1 - width), radius - width)
    return rounded_box_mask(size, box, radius) & ~inner


def polygon_edge_band(size, pts, width):
    """The pixels of the polygon within width - 1/2 of its edge: an outline
    drawn inward, as wide as width, that never spills outside the fill."""
    inside = polygon_mask(size, pts)
    rows, cols = np.nonzero(inside)
    px, py = cols.astype(float), rows.astype(float)
    reach = (width - 0.5) ** 2
    near = np.zeros(len(px), dtype=bool)
    for (xa, ya), (xb, yb) in zip(pts, pts[1:] + pts[:1]):
        ex, ey = xb - xa, yb - ya
        t = np.clip(((px - xa) * ex + (py - ya) * ey) / (ex * ex + ey * ey), 0.0, 1.0)
        dx, dy = px - (xa + t * ex), py - (ya + t * ey)
        near |= dx * dx + dy * dy <= reach
    band = np.zeros_like(inside)
    band[rows[near], cols[near]] = True
    return band


def paint_mask(img, mask, colour):
    """Sets the pixels of mask to colour (a tuple of the picture's mode)."""
    img.paste(colour, (0, 0), Image.fromarray(mask.astype(np.uint8) * 255, "L"))


def polygon(img, pts, colour):
    paint_mask(img, polygon_mask(img.size, pts), colour)


def rounded_box(img, box, radius, fill=None, outline=None, width=1):
    """A box with round corners (inclusive pixels), filled and then edged
    with a band of the given width inside its rim."""
    if fill is not None:
        paint_mask(img, rounded_box_mask(img.size, box, radius), fill)
    if outline is not None:
        paint_mask(img, rounded_ring_mask(img.size, box, radius, width), outline)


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
