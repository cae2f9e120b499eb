"""The side panel: data/sidebar.xml and the six panel pictures.

The panel is laid out in window pixels of a 640 x 480 window (every 4:3 mode
scales alike) and both the artwork and the layout file are derived from that
one layout, through the same projection the game uses, so the printed score
and level, the life bar and the next-shape preview land on the wells painted
for them.

Projection facts the layout relies on: 45 degree vertical field of view, the
panel drawn 1.83 units in front of the eye (the life bar and the preview 0.1
nearer, the preview a further 15 away), the panel occupying x 0.5 .. 1.0 of
that plane (p = 0.25), three squares of side 2p from y = 0.75 downward.
"""

import math
import os

from PIL import Image, ImageDraw

import paint
import pixelfont
import shapes as shape_defs

TAN = math.tan(math.radians(22.5))
ASPECT = 4.0 / 3.0
W, H = 640, 480
PANEL_Z = 1.83
FRONT_Z = 1.73            # life bar and preview frame
PREVIEW_Z = FRONT_Z + 15.0
P = 0.25                  # half the panel width in model units (4:3)
Q = 0.75                  # panel centre x
E = 0.5                   # left edge of the panel, added to every layout x
TEX = 256                 # panel picture size
LIFE_BLOCKS = 15          # a game starts with 15 lives

BG_TOP = (14, 20, 44)
BG_BOTTOM = (6, 8, 18)
ACCENT = paint.ACCENTS["cyan"]
GOLD = paint.ACCENTS["gold"]


def to_screen(x, y, depth):
    """Window pixel (x right, y down from the top) of a point at that depth."""
    nx = x / (depth * TAN * ASPECT)
    ny = y / (depth * TAN)
    return (nx + 1) / 2 * W, (1 - ny) / 2 * H


def from_screen(sx, sy, depth):
    nx = sx / W * 2 - 1
    ny = 1 - sy / H * 2
    return nx * depth * TAN * ASPECT, ny * depth * TAN


PANEL_LEFT, PANEL_TOP = to_screen(Q - P, 2 * P + P, PANEL_Z)
PANEL_RIGHT, _ = to_screen(Q + P, 0, PANEL_Z)
TEX_PER_PX = TEX / (PANEL_RIGHT - PANEL_LEFT)


def canvas_xy(sx, sy):
    """Picture pixel on the tall panel canvas (three squares stacked)."""
    return (sx - PANEL_LEFT) * TEX_PER_PX, (sy - PANEL_TOP) * TEX_PER_PX


def screen_box(box):
    x0, y0 = canvas_xy(box[0], box[1])
    x1, y1 = canvas_xy(box[2], box[3])
    return (x0, y0, x1, y1)


# ------------------------------------------------------------- the layout
# Window pixels at 640 x 480, y downward.
SCORE_WELL = (486, 56, 630, 78)
LEVEL_WELL = (486, 84, 630, 106)
TEXT_INSET_X = 7         # text starts this far into its well
TEXT_BASELINE_UP = 6     # baseline this far above the well's bottom
LIFE_FRAME = (533, 128, 601, 306)
LIFE_BLOCK_PITCH = 11.0  # pixels from one block to the next
LIFE_BLOCK_HEIGHT = 9.0
LIFE_BAR_WIDTH = 40.0    # bottom block, left tip to right edge
LIFE_RIGHT = 578.0       # right edge of every block
LIFE_BOTTOM = 300.0      # bottom edge of block 0


def window_box():
    """The open window of the third play square, in canvas pixels."""
    c3 = 2 * P - 2 * 1.996 * P
    x0, y0 = to_screen(Q - 0.58 * P, c3 - 0.1 * P, PANEL_Z)
    x1, y1 = to_screen(Q + 0.64 * P, c3 - 0.86 * P, PANEL_Z)
    return (x0, y0, x1, y1)


def layout():
    """Values of sidebar.xml, from the pixel layout above."""
    fx0, _ = from_screen(SCORE_WELL[0] + TEXT_INSET_X, 0, 1)
    score_x = SCORE_WELL[0] + TEXT_INSET_X - E
    level_x = LEVEL_WELL[0] + TEXT_INSET_X - E
    score_y = SCORE_WELL[3] - TEXT_BASELINE_UP
    level_y = LEVEL_WELL[3] - TEXT_BASELINE_UP
    # Life bar: block i is centred lifebarY + i * delta in the front frame.
    px_to_front = 2 * FRONT_Z * TAN / H
    delta = LIFE_BLOCK_PITCH * px_to_front
    half = LIFE_BLOCK_HEIGHT * px_to_front / 2
    right_x, _ = from_screen(LIFE_RIGHT, 0, FRONT_Z)
    _, centre0 = from_screen(0, LIFE_BOTTOM - LIFE_BLOCK_HEIGHT / 2, FRONT_Z)
    bottom_half_width = LIFE_BAR_WIDTH * px_to_front - half
    # The preview sits in the middle of the open window.
    wx0, wy0, wx1, wy1 = window_box()
    nx, ny = from_screen((wx0 + wx1) / 2, (wy0 + wy1) / 2, PREVIEW_Z)
    return {
        "lifebar": {
            "delta": delta,
            "height": LIFE_BLOCKS,
            "x": right_x - half - E,
            "y": centre0,
            "blocksizestart": 2 * half,
            "blocksizeend": 2 * bottom_half_width,
        },
        "score": (score_x, score_y),
        "level": (level_x, level_y),
        "next": (nx / 10 - E, ny / 10),
    }


def life_blocks(values):
    """Window-pixel corners of each life block, as the game draws them."""
    lb = values["lifebar"]
    n = lb["height"]
    b = lb["blocksizestart"] / 2
    s = lb["blocksizeend"] / 2
    t = n * (n - 1) / 2
    step = (s - b) / t
    x = lb["x"] + E
    blocks = []
    for i in range(n):
        s2 = s - (n - i) * step
        y = lb["y"] + i * lb["delta"]
        corners = [(x - s, y - b), (x + b, y - b), (x + b, y + b), (x - s2, y + b)]
        blocks.append([to_screen(cx, cy, FRONT_Z) for cx, cy in corners])
        s = s2
    return blocks


def sidebar_xml(v):
    lb = v["lifebar"]
    f = lambda x: ("%.5f" % x).rstrip("0").rstrip(".")
    s = '<?xml version="1.0"?>\n'
    s += "<!-- Side panel layout. Made by assets/visual/sidebar.py; edit the generator.\n"
    s += "     The game adds the panel edge (0.5) to every x; text positions are\n"
    s += "     640 x 480 text units, the rest model units of the panel frame. -->\n"
    s += "<sidebar>\n"
    s += "  <lifebar>\n"
    s += "    <delta>%s</delta>\n" % f(lb["delta"])
    s += "    <height>%d</height>\n" % lb["height"]
    s += "    <location>\n      <x>%s</x>\n      <y>%s</y>\n    </location>\n" % (f(lb["x"]), f(lb["y"]))
    s += "    <blocksizestart>%s</blocksizestart>\n" % f(lb["blocksizestart"])
    s += "    <blocksizeend>%s</blocksizeend>\n" % f(lb["blocksizeend"])
    s += "    <colour>\n      <red>1</red>\n      <green>0</green>\n      <blue>0</blue>\n    </colour>\n"
    s += "  </lifebar>\n"
    for name in ("score", "level", "next"):
        x, y = v[name]
        s += "  <%s>\n    <location>\n      <x>%s</x>\n      <y>%s</y>\n    </location>\n  </%s>\n" % (
            name, f(x), f(y), name)
    s += "</sidebar>\n"
    return s


# ------------------------------------------------------------- artwork

def base_canvas(height):
    img = paint.gradient(TEX, height, BG_TOP, BG_BOTTOM)
    paint.grid_lines(img, 32, (16, 22, 44))
    d = ImageDraw.Draw(img)
    # A bright rail down the left edge, where the panel meets the play area.
    d.rectangle([0, 0, 5, height], fill=ACCENT)
    d.rectangle([6, 0, 8, height], fill=paint.mix(ACCENT, paint.INK, 0.7))
    d.rectangle([TEX - 3, 0, TEX, height], fill=paint.mix(ACCENT, paint.INK, 0.5))
    return img


def well(img, box, colour=ACCENT):
    x0, y0, x1, y1 = box
    paint.fill(img, (x0 - 4, y0 - 4, x1 + 4, y1 + 4), paint.mix(colour, paint.INK, 0.65))
    paint.fill(img, box, paint.SLOT)
    paint.frame(img, box, colour, 2)


def logo(img, cy):
    paint.text_centred(img, TEX / 2 + 4, cy + 4, "VEXA", 9, paint.mix(ACCENT, paint.INK, 0.55), shadow=None, gap=1)
    paint.text_centred(img, TEX / 2, cy, "VEXA", 9, ACCENT, shadow=None, gap=1)


def game_canvas(values):
    img = base_canvas(TEX * 3)
    logo(img, 12)
    for box in (SCORE_WELL, LEVEL_WELL):
        well(img, screen_box(box))
    # Life gauge: a frame around the wedge of blocks, a label above it.
    fx0, fy0, fx1, fy1 = screen_box(LIFE_FRAME)
    paint.fill(img, (fx0, fy0, fx1, fy1), paint.SLOT)
    paint.frame(img, (fx0, fy0, fx1, fy1), paint.mix(GOLD, paint.INK, 0.2), 2)
    paint.corner_marks(img, (fx0 - 6, fy0 - 6, fx1 + 6, fy1 + 6), GOLD, 12, 3)
    paint.text_centred(img, (fx0 + fx1) / 2, fy0 - 30, "LIFE", 3, GOLD)
    # Faint rungs beside the blocks, one per life.
    d = ImageDraw.Draw(img)
    for corners in life_blocks(values):
        ys = [canvas_xy(*c)[1] for c in corners]
        xr = max(canvas_xy(*c)[0] for c in corners)
        y = (min(ys) + max(ys)) / 2
        d.rectangle([xr + 8, y - 1, fx1 - 8, y + 1], fill=paint.mix(GOLD, paint.INK, 0.7))
    # Next-shape window: a lit frame just outside the opening.
    wx0, wy0, wx1, wy1 = screen_box(window_box())
    paint.fill(img, (wx0 - 8, wy0 - 8, wx1 + 8, wy1 + 8), paint.mix(ACCENT, paint.INK, 0.6))
    paint.frame(img, (wx0 - 4, wy0 - 4, wx1 + 4, wy1 + 4), ACCENT, 3)
    paint.fill(img, (wx0, wy0, wx1, wy1), (0, 0, 0))
    paint.text_centred(img, (wx0 + wx1) / 2, wy0 - 44, "NEXT", 4, ACCENT)
    return img


def cut_squares(img):
    return [img.crop((0, k * TEX, TEX, (k + 1) * TEX)) for k in range(3)]


def menu_square(k):
    img = base_canvas(TEX)
    if k == 0:
        logo(img, 40)
        paint.text_centred(img, TEX / 2, 140, "SHAPE", 3, GOLD)
        paint.text_centred(img, TEX / 2, 170, "MATCHING", 3, GOLD)
        paint.text_centred(img, TEX / 2, 200, "PUZZLE", 3, GOLD)
    elif k == 1:
        # Six cube-side pictures: what the player will be matching.
        picks = [0, 1, 5, 10, 14, 6]
        for i, idx in enumerate(picks):
            cx = 70 + (i % 2) * 116
            cy = 48 + (i // 2) * 80
            box = (cx - 34, cy - 34, cx + 34, cy + 34)
            paint.bevel_box(img, box, (20, 24, 40), (80, 90, 120), (8, 8, 14), 3)
            mask = Image.fromarray((shape_defs.silhouette_mask(shape_defs.SHAPES[idx][1]) * 255).astype("uint8"))
            mask = mask.resize((52, 52), Image.LANCZOS)
            colour = tuple(int(255 * c) for c in shape_defs.SHAPES[idx][2])
            img.paste(Image.new("RGB", (52, 52), colour), (cx - 26, cy - 26), mask)
    else:
        lines = [("DRAG", "TURN CUBE"), ("RIGHT", "MAGNET"), ("ESC", "PAUSE"), ("F1", "SCREEN")]
        paint.text_centred(img, TEX / 2, 16, "HOW TO", 3, ACCENT)
        paint.text_centred(img, TEX / 2, 44, "PLAY", 3, ACCENT)
        for i, (key, what) in enumerate(lines):
            y = 88 + i * 40
            paint.bevel_box(img, (24, y - 6, 100, y + 22), (30, 36, 60), (90, 100, 140), (10, 10, 18), 2)
            paint.text_centred(img, 62, y, key, 2, paint.WHITE, shadow=None)
            paint.text(img, 110, y, what, 2, paint.mix(GOLD, paint.WHITE, 0.3))
    return img


def build(out_root):
    values = layout()
    game = cut_squares(game_canvas(values))
    for k, img in enumerate(game):
        paint.save_jpg(img, os.path.join(out_root, "sidebarGame%d.jpg" % (k + 1)))
    for k in range(3):
        paint.save_jpg(menu_square(k), os.path.join(out_root, "sidebar%d.jpg" % (k + 1)))
    with open(os.path.join(out_root, "sidebar.xml"), "w", newline="\n") as f:
        f.write(sidebar_xml(values))
