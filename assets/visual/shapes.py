"""The shape files: the flying shapes, their cube-side pictures, the game-over
sign and the multiplier signs.

Every silhouette is drawn on a 100 x 100 canvas (y downward, as in a picture)
from circles, polygons and rectangles into a boolean mask, traced, simplified and extruded. The same outline
gives the flying solid (objects.dat) and the flat picture on the cube side
(faces.dat), so the two always match.
"""

import math
import os

import numpy as np

import outline
import paint
import pixelfont

SHAPE_SIZE = 1.2          # across, in model units
SHAPE_THICKNESS = 0.28
PLATE_SIDE = 1.466998     # six plates make the cube; each lies 0.733499 out
MAX_TRIANGLES = 290       # every triangle becomes an explosion fragment
MASK_SCALE = 4            # mask pixels per canvas unit
CANVAS = (100 * MASK_SCALE, 100 * MASK_SCALE)

PLATE_COLOUR = (0.09, 0.10, 0.17)
RIM_COLOUR = (0.34, 0.38, 0.52)
RIM_INNER_COLOUR = (0.05, 0.05, 0.09)


def _circle(d, cx, cy, r, fill=1):
    s = MASK_SCALE
    d[paint.ellipse_mask(CANVAS, [(cx - r) * s, (cy - r) * s, (cx + r) * s - 1, (cy + r) * s - 1])] = bool(fill)


def _poly(d, pts, fill=1):
    s = MASK_SCALE
    d[paint.polygon_mask(CANVAS, [(x * s, y * s) for x, y in pts])] = bool(fill)


def _rect(d, x0, y0, x1, y1, fill=1):
    s = MASK_SCALE
    d[y0 * s:y1 * s, x0 * s:x1 * s] = bool(fill)


def _regular(n, r, cx=50, cy=50, phase=-90, inner=None):
    pts = []
    steps = n * 2 if inner else n
    for i in range(steps):
        a = math.radians(phase + 360.0 * i / steps)
        rr = inner if (inner and i % 2) else r
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    return pts


def draw_star(d):
    _poly(d, _regular(5, 52, cy=54, inner=21))


def draw_heart(d):
    _circle(d, 29, 34, 23)
    _circle(d, 71, 34, 23)
    _poly(d, [(7.2, 42), (92.8, 42), (50, 93)])
    _poly(d, [(29, 30), (71, 30), (50, 50)])


def draw_crescent(d):
    _circle(d, 50, 50, 46)
    _circle(d, 68, 40, 38, 0)


def draw_arrow(d):
    _poly(d, [(4, 37), (54, 37), (54, 12), (96, 50), (54, 88), (54, 63), (4, 63)])


def draw_cross(d):
    _poly(d, [(35, 4), (65, 4), (65, 35), (96, 35), (96, 65), (65, 65), (65, 96),
              (35, 96), (35, 65), (4, 65), (4, 35), (35, 35)])


def draw_ring(d):
    _circle(d, 50, 50, 47)
    _circle(d, 50, 50, 26, 0)


def draw_bolt(d):
    _poly(d, [(62, 2), (20, 56), (47, 56), (34, 98), (82, 38), (56, 38), (74, 2)])


def draw_diamond(d):
    _poly(d, [(50, 2), (86, 50), (50, 98), (14, 50)])


def draw_hexagon(d):
    _poly(d, _regular(6, 48, phase=0))


def draw_spade(d):
    _circle(d, 30, 60, 21)
    _circle(d, 70, 60, 21)
    _poly(d, [(10.5, 53), (89.5, 53), (50, 4)])
    _poly(d, [(50, 62), (63, 97), (37, 97)])


def draw_club(d):
    _circle(d, 50, 24, 21)
    _circle(d, 23, 60, 21)
    _circle(d, 77, 60, 21)
    _circle(d, 50, 52, 11)
    _poly(d, [(50, 50), (66, 98), (34, 98)])


def draw_drop(d):
    _circle(d, 50, 64, 33)
    _poly(d, [(50, 2), (21.7, 47), (78.3, 47)])


def draw_key(d):
    _circle(d, 24, 50, 22)
    _circle(d, 24, 50, 10, 0)
    _rect(d, 42, 44, 97, 56)
    _rect(d, 76, 56, 85, 72)
    _rect(d, 89, 56, 97, 67)


def draw_bell(d):
    _circle(d, 50, 38, 27)
    _poly(d, [(23, 38), (77, 38), (86, 76), (14, 76)])
    _rect(d, 6, 74, 94, 84)
    _circle(d, 50, 89, 9)
    _circle(d, 50, 10, 7)


def draw_note(d):
    s = MASK_SCALE
    # Tilted head.
    d[paint.rotated_ellipse_mask(CANVAS, [14 * s, 70 * s, 54 * s, 96 * s], 22, (34 * s, 83 * s))] = True
    _rect(d, 46, 6, 55, 84)
    _poly(d, [(55, 6), (82, 28), (86, 56), (76, 44), (55, 34)])


def draw_crown(d):
    _poly(d, [(6, 86), (6, 30), (28, 56), (50, 14), (72, 56), (94, 30), (94, 86)])
    _circle(d, 6, 26, 6)
    _circle(d, 50, 10, 6)
    _circle(d, 94, 26, 6)


# Order is the shape index: objects.dat record k, faces.dat record k.
SHAPES = [
    ("star", draw_star, (1.00, 0.90, 0.10)),
    ("heart", draw_heart, (0.95, 0.10, 0.15)),
    ("crescent", draw_crescent, (1.00, 0.97, 0.75)),
    ("arrow", draw_arrow, (1.00, 0.50, 0.00)),
    ("cross", draw_cross, (0.10, 0.80, 0.20)),
    ("ring", draw_ring, (0.10, 0.95, 0.95)),
    ("bolt", draw_bolt, (0.65, 0.25, 1.00)),
    ("diamond", draw_diamond, (1.00, 0.25, 0.80)),
    ("hexagon", draw_hexagon, (0.15, 0.30, 1.00)),
    ("spade", draw_spade, (0.90, 0.90, 0.95)),
    ("club", draw_club, (0.70, 1.00, 0.10)),
    ("drop", draw_drop, (0.25, 0.65, 1.00)),
    ("key", draw_key, (0.80, 0.60, 0.25)),
    ("bell", draw_bell, (1.00, 0.50, 0.55)),
    ("note", draw_note, (0.30, 1.00, 0.70)),
    ("crown", draw_crown, (0.80, 0.60, 1.00)),
]


def silhouette_mask(draw_fn):
    mask = np.zeros((CANVAS[1], CANVAS[0]), dtype=bool)
    draw_fn(mask)
    return mask


def silhouette(draw_fn, size=SHAPE_SIZE, max_points=None):
    """Outline groups of a shape, centred, larger side `size`.

    The simplification tolerance grows until the point count fits the
    triangle budget of the solid.
    """
    loops = outline.trace_mask(silhouette_mask(draw_fn))
    limit = max_points or 70
    tol = 1.6
    while True:
        simple = [outline.simplify_loop(l, tol) for l in loops]
        simple = [l for l in simple if len(l) >= 3 and abs(outline.signed_area(l)) > 4]
        groups = outline.group_loops(simple)
        if outline.point_count(groups) <= limit:
            break
        tol *= 1.15
    return outline.fit(groups, size)


def shape_to3d(u, v, w):
    # The silhouette lies across y (right) and z (up), thickness along +x;
    # this is a rotation of (u, v, w), so windings survive.
    return (w, u, v)


def solid_mesh(groups, colour):
    mesh = outline.Mesh()
    outline.extrude(mesh, groups, SHAPE_THICKNESS, shape_to3d, colour)
    return mesh


def plate_mesh(groups, colour):
    """The cube-side picture: plate, raised rim and the flat silhouette."""
    mesh = outline.Mesh()
    h = PLATE_SIDE / 2
    inset = 0.075
    lift = 0.035
    to3d = shape_to3d
    # Plate, facing +x.
    mesh.tri(to3d(-h, -h, 0), to3d(h, -h, 0), to3d(h, h, 0), PLATE_COLOUR)
    mesh.tri(to3d(-h, -h, 0), to3d(h, h, 0), to3d(-h, h, 0), PLATE_COLOUR)
    # Rim: a sloped outer band and an inner wall down to the plate.
    outer = [(-h, -h), (h, -h), (h, h), (-h, h)]
    inner = [(-h + inset, -h + inset), (h - inset, -h + inset), (h - inset, h - inset), (-h + inset, h - inset)]
    for i in range(4):
        o0, o1 = outer[i], outer[(i + 1) % 4]
        i0, i1 = inner[i], inner[(i + 1) % 4]
        mesh.tri(to3d(*o0, 0), to3d(*o1, 0), to3d(*i1, lift), RIM_COLOUR)
        mesh.tri(to3d(*o0, 0), to3d(*i1, lift), to3d(*i0, lift), RIM_COLOUR)
        mesh.tri(to3d(*i0, lift), to3d(*i1, lift), to3d(*i1, 0.002), RIM_INNER_COLOUR)
        mesh.tri(to3d(*i0, lift), to3d(*i1, 0.002), to3d(*i0, 0.002), RIM_INNER_COLOUR)
    outline.flat(mesh, groups, 0.006, to3d, colour)
    return mesh


# ---------------------------------------------------------------- writing

def fmt(v):
    s = "%.5f" % v
    s = s.rstrip("0").rstrip(".")
    if s in ("-0", ""):
        s = "0"
    return s


def vec(v):
    return "[" + ",".join(fmt(x) for x in v) + "]"


def solid_record(mesh, colour):
    parts = ["%d,%d," % (len(mesh.vertices), len(mesh.faces)), vec(colour)]
    parts += [vec(p) for p in mesh.vertices]
    parts += ["[%d,%d,%d]" % (a + 1, b + 1, c + 1) for a, b, c, _ in mesh.faces]
    return "".join(parts)


def coloured_record(mesh):
    parts = ["%d,%d," % (len(mesh.vertices), len(mesh.faces))]
    parts += [vec(p) for p in mesh.vertices]
    parts += [vec(col) + "[%d,%d,%d]" % (a + 1, b + 1, c + 1) for a, b, c, col in mesh.faces]
    return "".join(parts)


def write_dat(path, header, records):
    lines = ["/ " + line for line in header]
    for name, text in records:
        lines.append("/ " + name)
        lines.append(text)
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


# ---------------------------------------------------------------- signs

def game_over_mesh():
    """GAME OVER in block letters, facing +z, about 6 units wide.

    The grid strokes are thickened by half a cell so that the sign reads as
    heavy blocks from ten units away.
    """
    text = "GAME OVER"
    cols = pixelfont.text_width(text, 1)
    rows = pixelfont.ASCENT_ROWS
    mask = np.zeros((rows * 2 + 1, cols * 2 + 1), dtype=bool)
    for c, r in pixelfont.text_cells(text):
        if r < rows:
            mask[r * 2:r * 2 + 3, c * 2:c * 2 + 3] = True
    loops = outline.trace_mask(mask)
    groups = outline.fit(outline.group_loops(loops), 6.0)
    mesh = outline.Mesh()
    identity = lambda u, v, w: (u, v, w)
    outline.extrude(mesh, groups, 0.45, identity, front=(1.0, 0.32, 0.12),
                    side=(0.60, 0.06, 0.12), back=(0.30, 0.02, 0.06))
    # Front faces last: the name-entry panel drawn right after the sign sets
    # no normal of its own and is lit by the one this list leaves behind.
    def facing_viewer(face):
        a, b, c = (mesh.vertices[i] for i in face[:3])
        return outline.face_normal(a, b, c)[2] > 0.999
    mesh.faces.sort(key=facing_viewer)
    return mesh


def multiplier_mesh():
    """A quad over x -0.5..0.5, y -0.25..0.25 facing +z (the sign's picture)."""
    mesh = outline.Mesh()
    a, b, c, d = (-0.5, -0.25, 0), (0.5, -0.25, 0), (0.5, 0.25, 0), (-0.5, 0.25, 0)
    white = (1.0, 1.0, 1.0)
    mesh.tri(a, b, c, white)
    mesh.tri(a, c, d, white)
    return mesh


def build(out_root):
    os.makedirs(out_root, exist_ok=True)
    solids, plates = [], []
    for name, fn, colour in SHAPES:
        groups = silhouette(fn)
        mesh = solid_mesh(groups, colour)
        assert len(mesh.faces) <= MAX_TRIANGLES, (name, len(mesh.faces))
        solids.append((name, solid_record(mesh, colour)))
        plates.append((name, coloured_record(plate_mesh(groups, colour))))
    write_dat(os.path.join(out_root, "objects.dat"),
              ["Flying shapes: vertex count, face count, colour, vertices, faces.",
               "Made by assets/visual/shapes.py; edit the generator, not this file."], solids)
    write_dat(os.path.join(out_root, "faces.dat"),
              ["Cube-side pictures, one per shape in the same order.",
               "Made by assets/visual/shapes.py; edit the generator, not this file."], plates)
    write_dat(os.path.join(out_root, "gameOver.dat"),
              ["The game-over sign.", "Made by assets/visual/shapes.py."],
              [("game over", coloured_record(game_over_mesh()))])
    write_dat(os.path.join(out_root, "multipoints.dat"),
              ["Multiplier signs x2 to x5; each quad shows its picture.", "Made by assets/visual/shapes.py."],
              [("x%d" % k, coloured_record(multiplier_mesh())) for k in range(2, 6)])
