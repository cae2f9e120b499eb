"""The desktop icon in the hicolor theme's sizes, 16 to 256 pixels.

The same cube corner as the window icon (three tones and a star with a dark
rim on the lit top side), drawn at a large size and scaled down to each size,
so small icons keep clean edges against any panel.
"""

import math
import os

from PIL import Image, ImageDraw

import paint

SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
BIG = 1024


def cube_corner(n=BIG):
    img = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    cx, cy = n * 0.5, n * 0.53
    s = n * 0.44
    k = 0.92
    top = [(cx, cy - s), (cx + s * k, cy - s * 0.5), (cx, cy), (cx - s * k, cy - s * 0.5)]
    left = [(cx - s * k, cy - s * 0.5), (cx, cy), (cx, cy + s), (cx - s * k, cy + s * 0.5)]
    right = [(cx, cy), (cx + s * k, cy - s * 0.5), (cx + s * k, cy + s * 0.5), (cx, cy + s)]
    paint.polygon(img, top, (120, 235, 255, 255))
    paint.polygon(img, left, (30, 150, 220, 255))
    paint.polygon(img, right, (12, 80, 150, 255))
    # Thin bright edges where the sides meet.
    edge = (200, 250, 255, 255)
    d.line([(cx - s * k, cy - s * 0.5), (cx, cy), (cx + s * k, cy - s * 0.5)], fill=edge, width=int(n * 0.012))
    d.line([(cx, cy), (cx, cy + s)], fill=(90, 190, 240, 255), width=int(n * 0.012))
    pts = []
    for i in range(10):
        a = math.radians(-90 + 36 * i)
        r = s * (0.43 if i % 2 == 0 else 0.19)
        pts.append((cx + r * math.cos(a), cy - s * 0.5 + r * math.sin(a) * 0.6))
    paint.polygon(img, pts, (255, 220, 40, 255))
    paint.paint_mask(img, paint.polygon_edge_band(img.size, pts, int(n * 0.008)), (150, 100, 0, 255))
    return img


def build(out_root):
    big = cube_corner()
    for size in SIZES:
        path = os.path.join(out_root, "icons", "hicolor", "%dx%d" % (size, size), "apps", "vexa.png")
        paint.save_png(big.resize((size, size), Image.LANCZOS), path)
