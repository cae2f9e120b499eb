#!/usr/bin/python3
"""Checks the committed pictures, shape files, layout files and font.

One rebuild by assets/visual/build.py into a temporary folder is compared with
the committed data/ (byte for byte, or by decoded content where an encoder
version may differ). The rest reads the committed files the way the game
does: the shape-file grammar byte by byte, the images as the loader accepts
them, the layouts through the same projection the game draws with, and the
font through FreeType.

Run from the repository root: /usr/bin/python3 tests/data/test_visual_assets.py
"""

import math
import os
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

import numpy as np
from PIL import Image, ImageDraw, ImageFont

ROOT = os.environ.get("VEXA_SOURCE_DIR") or os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DATA = os.path.join(ROOT, "data")
BUILD = os.path.join(ROOT, "assets", "visual", "build.py")

SHAPE_FILES = ["objects.dat", "faces.dat", "gameOver.dat", "multipoints.dat"]
PICTURES = [
    "splash/splash.jpg", "splash/barfull.png", "splash/barempty.png", "vexa.png",
    "shader.png", "shader2.png", "cell.jpg", "sail1.jpg", "sail2.jpg",
    "x2.png", "x3.png", "x4.png", "x5.png",
    "highScore.png", "highScoreLeftSide.png", "highScoreRightSideCurve.png",
    "sidebarGame1.jpg", "sidebarGame2.jpg", "sidebarGame3.jpg",
    "sidebar1.jpg", "sidebar2.jpg", "sidebar3.jpg",
]
REQUIRED = SHAPE_FILES + PICTURES + ["menu.xml", "sidebar.xml", "fonts/squareunique.ttf"]
TEXT_SCALE = 1.18359375
TAN = math.tan(math.radians(22.5))


def data(*parts):
    return os.path.join(DATA, *parts)


def pixels(path, mode="RGB"):
    """A picture's pixels as an array of ints; the file is closed again."""
    with Image.open(path) as img:
        return np.asarray(img.convert(mode)).astype(int)


def picture_size(path):
    with Image.open(path) as img:
        return img.size


def files_under(folder, skip=("sounds",)):
    out = []
    for base, dirs, names in os.walk(folder):
        dirs[:] = [d for d in dirs if os.path.relpath(os.path.join(base, d), folder) not in skip]
        out += [os.path.relpath(os.path.join(base, n), folder) for n in names]
    return sorted(out)


# ------------------------------------------------------------ shape files

class ShapeFileReader:
    """The game's grammar, byte by byte: skipped bytes, comments, fields up to
    ',' or ']', anything between bracket groups, the rest of the last line."""

    SKIP = b"\x08\x0a\x0d\x20"

    def __init__(self, raw):
        self.raw = raw
        self.pos = 0
        self.longest_field = 0

    def at_end(self):
        return self.pos >= len(self.raw)

    def until(self, delim):
        start = self.pos
        while self.pos < len(self.raw) and self.raw[self.pos:self.pos + 1] != delim:
            self.pos += 1
        return self.raw[start:self.pos]

    def field(self, delim):
        text = self.until(delim)
        self.longest_field = max(self.longest_field, len(text))
        self.pos += 1
        return text

    def group(self, count):
        self.until(b"[")
        self.pos += 1
        values = [self.field(b",") for _ in range(count - 1)] + [self.field(b"]")]
        return values

    def records(self, kind):
        out = []
        while not self.at_end():
            b = self.raw[self.pos:self.pos + 1]
            if b in [bytes([c]) for c in self.SKIP]:
                self.pos += 1
                continue
            if b == b"/":
                self.until(b"\n")
                continue
            v = int(self.field(b",").strip() or 0)
            f = int(self.field(b",").strip() or 0)
            rec = {}
            if kind == "solid":
                colour = tuple(float(x) for x in self.group(3))
            verts = [tuple(float(x) for x in self.group(3)) for _ in range(v)]
            faces, colours = [], []
            for _ in range(f):
                if kind == "coloured":
                    colours.append(tuple(float(x) for x in self.group(3)))
                faces.append(tuple(int(x) - 1 for x in self.group(3)))
            if kind == "solid":
                colours = [colour] * f
                rec["colour"] = colour
            self.until(b"\n")
            rec.update(vertices=np.array(verts, float), faces=np.array(faces, int), colours=colours)
            out.append(rec)
        return out


def read_shape_file(name, kind):
    with open(data(name), "rb") as f:
        reader = ShapeFileReader(f.read())
    records = reader.records(kind)
    return records, reader.longest_field


def normals(rec):
    v, f = rec["vertices"], rec["faces"]
    a, b, c = v[f[:, 0]], v[f[:, 1]], v[f[:, 2]]
    n = np.cross(a - b, b - c)  # the game's face-normal rule
    length = np.linalg.norm(n, axis=1)
    return n, length


def closed_and_outward(rec):
    """(closed, volume): every directed edge, compared by position, is matched
    by exactly one reverse edge; volume > 0 means the normals face out."""
    v, f = rec["vertices"], rec["faces"]
    key = lambda i: tuple(np.round(v[i], 5))
    edges = {}
    for tri in f:
        for a, b in ((tri[0], tri[1]), (tri[1], tri[2]), (tri[2], tri[0])):
            e = (key(a), key(b))
            edges[e] = edges.get(e, 0) + 1
    closed = all(n == 1 and edges.get((e[1], e[0]), 0) == 1 for e, n in edges.items())
    a, b, c = v[f[:, 0]], v[f[:, 1]], v[f[:, 2]]
    volume = float(np.einsum("ij,ij->i", a, np.cross(b, c)).sum() / 6)
    return closed, volume


def silhouette(rec, axes, n=48, extent=0.8):
    """Raster of the mesh seen along the remaining axis: the pixels whose
    centres some triangle covers. A library's polygon fill would widen every
    small triangle by its own edge rule, and that rule differs between
    releases."""
    v = rec["vertices"][:, axes]
    px = (v[:, 0] + extent) / (2 * extent) * n
    py = (extent - v[:, 1]) / (2 * extent) * n
    ys, xs = np.mgrid[0:n, 0:n] + 0.5
    mask = np.zeros((n, n), dtype=bool)
    for tri in rec["faces"]:
        x, y = px[tri], py[tri]
        side = [(x[(i + 1) % 3] - x[i]) * (ys - y[i]) - (y[(i + 1) % 3] - y[i]) * (xs - x[i]) for i in range(3)]
        mask |= ((side[0] >= 0) & (side[1] >= 0) & (side[2] >= 0)) | ((side[0] <= 0) & (side[1] <= 0) & (side[2] <= 0))
    return mask


class ShapeFilesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.objects, cls.objects_field = read_shape_file("objects.dat", "solid")
        cls.faces, cls.faces_field = read_shape_file("faces.dat", "coloured")
        cls.game_over, _ = read_shape_file("gameOver.dat", "coloured")
        cls.multipoints, _ = read_shape_file("multipoints.dat", "coloured")

    def test_record_counts_and_field_lengths(self):
        self.assertTrue(15 <= len(self.objects) <= 20, len(self.objects))
        self.assertTrue(len(self.objects) <= len(self.faces) <= 20, len(self.faces))
        self.assertEqual(len(self.multipoints), 4)
        self.assertEqual(len(self.game_over), 1)
        # The reader keeps at most 99 bytes of a field.
        self.assertLessEqual(max(self.objects_field, self.faces_field), 99)

    def test_every_index_is_in_range_and_no_triangle_is_degenerate(self):
        for name, recs in (("objects", self.objects), ("faces", self.faces),
                           ("gameOver", self.game_over), ("multipoints", self.multipoints)):
            for k, rec in enumerate(recs):
                with self.subTest(file=name, record=k):
                    f = rec["faces"]
                    self.assertTrue((f >= 0).all() and (f < len(rec["vertices"])).all())
                    _, length = normals(rec)
                    self.assertGreater(length.min(), 1e-7)

    def test_solids_are_closed_with_outward_normals_and_fit_a_cube_side(self):
        for k, rec in enumerate(self.objects + self.game_over):
            with self.subTest(record=k):
                closed, volume = closed_and_outward(rec)
                self.assertTrue(closed, "mesh has open or doubled edges")
                self.assertGreater(volume, 0, "normals face inward")
        for k, rec in enumerate(self.objects):
            with self.subTest(shape=k):
                self.assertLessEqual(len(rec["faces"]), 300)
                lo, hi = rec["vertices"].min(axis=0), rec["vertices"].max(axis=0)
                across = max(hi[1] - lo[1], hi[2] - lo[2])
                self.assertTrue(1.0 <= across <= 1.35, across)
                self.assertLess(hi[0] - lo[0], 0.5, "thickness along x")
                # Centred, so that a shape at 1.2 from the cube stays clear of it.
                self.assertLess(np.abs((lo + hi) / 2).max(), 0.05)
                self.assertGreater(lo[0], 0.733499 - 1.2)

    def test_shapes_differ_by_silhouette_and_by_colour(self):
        masks = [silhouette(r, [1, 2]) for r in self.objects]
        for i in range(len(masks)):
            for j in range(i + 1, len(masks)):
                overlap = (masks[i] & masks[j]).sum() / (masks[i] | masks[j]).sum()
                self.assertLess(overlap, 0.8, "shapes %d and %d look alike" % (i, j))
                ci, cj = np.array(self.objects[i]["colour"]), np.array(self.objects[j]["colour"])
                self.assertGreater(np.linalg.norm(ci - cj), 0.12, "shapes %d and %d share a colour" % (i, j))

    def test_side_pictures_are_plates_showing_their_shape(self):
        half = 1.466998 / 2
        for k, (solid, plate) in enumerate(zip(self.objects, self.faces)):
            with self.subTest(shape=k):
                v = plate["vertices"]
                self.assertAlmostEqual(v[:, 1].min(), -half, places=4)
                self.assertAlmostEqual(v[:, 1].max(), half, places=4)
                self.assertAlmostEqual(v[:, 2].min(), -half, places=4)
                self.assertAlmostEqual(v[:, 2].max(), half, places=4)
                self.assertGreaterEqual(v[:, 0].min(), -1e-6, "nothing behind the plate")
                self.assertLess(v[:, 0].max(), 0.06)
                n, length = normals(plate)
                self.assertGreaterEqual((n[:, 0] / length).min(), -1e-6, "a triangle faces into the cube")
                # The plate: +x facing triangles at x = 0 covering the whole square.
                at_zero = np.abs(v[plate["faces"]][:, :, 0]).max(axis=1) < 1e-6
                plate_area = (length[at_zero] / 2).sum()
                self.assertAlmostEqual(plate_area, (2 * half) ** 2, places=3)
                # The silhouette in the shape's colour, as large as the shape's front.
                colour = np.array(solid["colour"])
                own = np.array([np.allclose(c, colour, atol=1e-4) for c in plate["colours"]])
                sn, slen = normals(solid)
                front = (sn[:, 0] / slen) > 0.999
                self.assertAlmostEqual((length[own] / 2).sum(), (slen[front] / 2).sum(), places=3)
                # ... drawn just in front of the plate, in a contrasting colour.
                self.assertTrue((v[plate["faces"][own]][:, :, 0] > 0).all())
                plate_colour = np.array(plate["colours"][int(np.argmax(at_zero))])
                self.assertGreater(np.linalg.norm(colour - plate_colour), 0.6)

    def test_game_over_sign_faces_the_viewer_and_is_six_units_wide(self):
        rec = self.game_over[0]
        lo, hi = rec["vertices"].min(axis=0), rec["vertices"].max(axis=0)
        self.assertTrue(5.5 <= hi[0] - lo[0] <= 6.5)
        self.assertLess(hi[1] - lo[1], hi[0] - lo[0] / 3)
        n, length = normals(rec)
        facing = n[:, 2] / length > 0.999
        self.assertGreater((length[facing] / 2).sum(), 1.0, "front faces toward +z")
        # The name-entry panel, drawn next, is lit with the normal the sign's
        # list leaves current: the last face must face the viewer.
        self.assertTrue(facing[-1])
        # Two words: the gap between GAME and OVER shows in the front view.
        mask = silhouette(rec, [0, 1], n=96, extent=3.5)
        columns = mask.any(axis=0)
        runs = np.diff(np.concatenate([[0], columns.astype(int), [0]]))
        gaps = (np.flatnonzero(runs == 1)[1:] - np.flatnonzero(runs == -1)[:-1])
        self.assertGreater(len(gaps), 0)
        self.assertGreater(gaps.max() * 7.0 / 96, 0.3, "a word gap of at least 0.3 units")

    def test_multiplier_quads_map_their_pictures_upright(self):
        for k, rec in enumerate(self.multipoints):
            with self.subTest(record=k):
                v = rec["vertices"]
                np.testing.assert_allclose(v.min(axis=0), [-0.5, -0.25, 0], atol=1e-6)
                np.testing.assert_allclose(v.max(axis=0), [0.5, 0.25, 0], atol=1e-6)
                n, length = normals(rec)
                np.testing.assert_allclose(n / length[:, None], [[0, 0, 1]] * len(n), atol=1e-6)
                self.assertAlmostEqual((length / 2).sum(), 0.5, places=6)
                # Texture coordinates (x + 0.5, -2 (y + 0.25)): the top edge
                # gets t = -1, which the repeat wrap shows as the picture's top row.
                t = -2 * (v[:, 1] + 0.25)
                self.assertAlmostEqual(t[v[:, 1].argmax()], -1.0)


# ------------------------------------------------------------ pictures

def is_power_of_two(n):
    return n > 0 and n & (n - 1) == 0


class PicturesTest(unittest.TestCase):
    def all_pictures(self):
        root = ET.parse(data("menu.xml")).getroot()
        named = {el.text[len("data/"):] for el in root.iter() if el.tag in ("background", "highlight", "texture")}
        return sorted(set(PICTURES) | named)

    def test_every_picture_decodes_as_the_loader_expects(self):
        for name in self.all_pictures():
            with self.subTest(picture=name):
                path = data(name)
                with open(path, "rb") as f:
                    head = f.read(10)
                with Image.open(path) as img:
                    img.load()
                    size, mode, info = img.size, img.mode, dict(img.info)
                self.assertTrue(is_power_of_two(size[0]) and is_power_of_two(size[1]), size)
                if name.endswith(".jpg"):
                    # The loader takes JPEG only with a JFIF or Exif marker.
                    self.assertEqual(head[:2], b"\xff\xd8")
                    self.assertIn(head[6:10], (b"JFIF", b"Exif"))
                    self.assertEqual(mode, "RGB")
                    self.assertFalse(info.get("progressive") or info.get("progression"))
                else:
                    self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
                    # Palette, RGB or RGBA: the loader has no grey-scale path.
                    self.assertIn(mode, ("P", "RGB", "RGBA"))

    def test_splash_bar_fills_320_pixels_and_keeps_its_tail(self):
        full = pixels(data("splash/barfull.png"))
        empty = pixels(data("splash/barempty.png"))
        self.assertEqual(full.shape, empty.shape)
        self.assertGreaterEqual(full.shape[1], 320)
        self.assertEqual(full.shape[1], picture_size(data("splash/splash.jpg"))[0], "the bar spans the splash window")
        np.testing.assert_array_equal(full[:, 320:], empty[:, 320:])
        self.assertGreater(full[:, :320].sum(), empty[:, :320].sum() * 1.5, "full bar is lit")
        self.assertEqual(picture_size(data("vexa.png")), (32, 32))

    def test_shading_ramps_start_dark_and_rise_in_flat_bands_to_white(self):
        for name in ("shader.png", "shader2.png"):
            with self.subTest(ramp=name):
                row = pixels(data(name))[0]
                grey = row.mean(axis=1)
                self.assertTrue((np.diff(grey) >= 0).all(), "ramp must not fall")
                self.assertEqual(grey[0], grey.min())
                self.assertLess(grey[0], 128)
                self.assertEqual(tuple(row[-1]), (255, 255, 255))
                self.assertIn(len(np.unique(grey)), (4, 5))
                self.assertTrue((row[:, 0] == row[:, 1]).all() and (row[:, 1] == row[:, 2]).all(),
                                "a ramp scales the colour, it must not tint it")

    def test_scene_picture_shapes(self):
        for k in (2, 3, 4, 5):
            w, h = picture_size(data("x%d.png" % k))
            self.assertEqual(w, 2 * h)
        pics = [pixels(data("x%d.png" % k)) for k in (2, 3, 4, 5)]
        for i in range(4):
            for j in range(i + 1, 4):
                self.assertFalse(np.array_equal(pics[i], pics[j]))
        # The two sail halves meet without a seam.
        left = pixels(data("sail1.jpg")).astype(float)
        right = pixels(data("sail2.jpg")).astype(float)
        self.assertEqual(left.shape, right.shape)
        seam = np.abs(left[:, -1] - right[:, 0]).mean()
        inner = np.abs(left[:, -1] - left[:, -40]).mean()
        self.assertLess(seam, inner)

    def test_name_entry_strips_meet_without_seams(self):
        # The three strips share one height and their touching columns match.
        left = pixels(data("highScoreLeftSide.png")).astype(float)
        mid = pixels(data("highScore.png")).astype(float)
        right = pixels(data("highScoreRightSideCurve.png")).astype(float)
        self.assertEqual(left.shape[0], mid.shape[0])
        self.assertEqual(mid.shape[0], right.shape[0])
        self.assertLess(np.abs(left[:, -1] - mid[:, 0]).mean(), 40)
        self.assertLess(np.abs(mid[:, -1] - right[:, 0]).mean(), 40)
        # Where "Enter Name: ..." is printed (text x 90 on, baseline 325) the
        # middle strip is dark, so white text reads.
        x0, y0, x1, y1 = name_panel_box()
        width = x1 - x0
        mid_left = x0 + width * 2.0 / 13.0
        mid_right = x0 + width * 12.705 / 13.0
        col = lambda tx: int((tx - mid_left) / (mid_right - mid_left) * mid.shape[1])
        row = lambda ty: int((ty - y0) / (y1 - y0) * mid.shape[0])
        well = mid[row(325 - 8):row(325 + 2), col(90):col(90 + 23 * 7)]
        self.assertLess(luminance(well).mean(), 50)


def name_panel_box(width=640):
    height = width * 3 / 4
    ex, ey, ez = -1.8, -3.0 + 0.8, 16.0
    half_h = ez * TAN
    half_w = half_h * width / height
    to_x = lambda x: ((ex + x) / half_w + 1) / 2 * width
    to_y = lambda y: (1 - (ey + y) / half_h) / 2 * height
    return to_x(-7.0), to_y(0.5), to_x(6.0), to_y(-0.5)


def luminance(arr):
    arr = np.asarray(arr, float)
    return arr[..., 0] * 0.299 + arr[..., 1] * 0.587 + arr[..., 2] * 0.114


# ------------------------------------------------------------ menu

def num(node, name):
    el = node.find(name)
    return float(el.text) if el is not None else 0.0


def rect(node):
    return tuple(num(node, k) for k in ("left", "top", "right", "bottom"))


def overlaps(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


class MenuTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(data("menu.xml"), "rb") as f:
            cls.raw = f.read()
        cls.root = ET.fromstring(cls.raw)
        cls.pages = list(cls.root)

    def picture(self, path):
        return pixels(os.path.join(ROOT, path)).astype(float)

    def test_file_stays_inside_the_reader_subset(self):
        # Root tag alone, no attributes anywhere, no entities, short tokens.
        self.assertRegex(self.raw.decode("ascii"), r"\n<menu>\n")
        body = re.sub(rb"<!--.*?-->", b"", self.raw, flags=re.S)
        self.assertNotIn(b"&", body)
        self.assertIsNone(re.search(rb"<[A-Za-z][^>]*\s[^>]*>", body.split(b"?>", 1)[1]), "attribute found")
        for token in re.findall(rb">([^<]*)<", body) + re.findall(rb"</?([^>]*)>", body):
            self.assertLessEqual(len(token.strip()), 99)

    def test_pages_and_items(self):
        self.assertEqual(len(self.pages), 6)
        for n, page in enumerate(self.pages):
            self.assertEqual(num(page, "width"), 256, "overlay texts assume 256-unit pages")
            for i, item in enumerate(page.find("controls")):
                with self.subTest(page=n, item=i):
                    kind = int(num(item, "type"))
                    action = item.find("action")
                    # An item with neither a type nor an action quits the game.
                    if kind == 0:
                        self.assertIsNotNone(action, "a button must say what it does")
                    own = rect(item)
                    self.assertTrue(own[0] < own[2] and own[1] < own[3])
                    # Indicators must lie outside the item's rectangle: the
                    # highlight is drawn after them and would cover them.
                    for name in ("checkbox", "slider", "roller"):
                        if item.find(name) is not None:
                            self.assertFalse(overlaps(own, rect(item.find(name))), name)
                    if kind in (1, 2, 3):
                        self.assertIsNotNone(item.find("texture"))
                    if kind == 1:
                        roller = item.find("roller")
                        cells = len(item.find("values"))
                        d = num(roller, "delta")
                        r = rect(roller)
                        self.assertAlmostEqual(r[3] - r[1], d, msg="roller window is one cell high")
                        self.assertLessEqual(cells * d, 256, "roller cells fit in the strip")

    def test_menu_contract(self):
        main = self.pages[0].find("controls")
        actions = [(int(num(it, "action")), int(num(it, "value"))) for it in main]
        self.assertEqual(actions[:3], [(1, 0), (1, 1), (1, 2)])
        self.assertIn((5, 0), actions)
        self.assertEqual(actions[-1][0], 0, "Quit is the last item of page 0")
        paused = [it.find("paused") for it in main[:2]]
        self.assertEqual([int(num(p, "action")) for p in paused], [2, 4])
        self.assertIsNotNone(self.pages[0].find("paused/background"))
        self.assertIn((3, 1), actions)
        self.assertIn((3, 2), actions)
        self.assertEqual(int(num(self.pages[1], "show/type")), 0)
        scores = {int(num(it, "stat")): it for it in self.pages[1].find("controls") if num(it, "type") == 1}
        self.assertEqual(len(scores[4].find("values")), 3)
        self.assertIn(6, [int(num(it, "action")) for it in self.pages[1].find("controls")])
        graphics = {int(num(it, "stat")): it for it in self.pages[2].find("controls") if it.find("stat") is not None}
        self.assertEqual(sorted(graphics), [0, 5, 6, 8, 9, 10])
        sizes = [(int(num(v, "width")), int(num(v, "height"))) for v in graphics[0].find("values")]
        self.assertEqual(sizes[0], (640, 480))
        self.assertTrue(all(w * 3 == h * 4 for w, h in sizes))
        self.assertGreaterEqual(sizes[-1][0], 1280)
        self.assertEqual(sizes, sorted(sizes))
        sound = list(self.pages[3].find("controls"))
        self.assertEqual(int(num(sound[3], "type")), 5, "the marquee follows item 3")
        volume = [it for it in sound if num(it, "stat") == 1 and num(it, "type") == 2][0]
        # The default step 8 plays the default volume 64; the top step is the mixer's 128.
        self.assertEqual(num(volume, "delta") * 8, 64)
        self.assertEqual(num(volume, "delta") * num(volume, "max"), 128)
        for it in self.pages[4].find("controls"):
            if num(it, "stat") == 7:
                self.assertAlmostEqual(num(it, "delta") * 10 * 0.01, 3.0)
        keys = [int(num(it, "key")) for p in self.pages[4:6] for it in p.find("controls") if num(it, "type") == 4]
        self.assertEqual(sorted(keys), list(range(16)))
        for p in self.pages[4:6]:
            self.assertEqual(int(num(p, "show/type")), 2)

    def test_pictures_are_page_pairs_and_overlay_texts_sit_on_dark_wells(self):
        for n, page in enumerate(self.pages):
            for holder in (page, page.find("paused")):
                if holder is None:
                    continue
                bg = self.picture(holder.find("background").text)
                hl = self.picture(holder.find("highlight").text)
                self.assertEqual(bg.shape, hl.shape)
                k = bg.shape[1] / num(page, "width")
                # Each selectable item looks different when highlighted.
                for i, item in enumerate(page.find("controls")):
                    l, t, r, b = [int(v * k) for v in rect(item)]
                    if holder is page or int(num(item, "paused/action")) in range(7) or item.find("paused") is None:
                        with self.subTest(page=n, item=i):
                            self.assertGreater(np.abs(bg[t:b, l:r] - hl[t:b, l:r]).mean(), 10)
        # Printed texts: the area under each text is dark on the page picture.
        f = TEXT_SCALE
        offset_page = lambda tx, ty: ((tx + 115 - 115.2) / 1.18125, (ty + 64 - 67.2) / 1.18125)
        checks = []
        for n, page in enumerate(self.pages):
            show = page.find("show")
            if show is None:
                continue
            kind = int(num(show, "type"))
            if kind == 0:
                for row in range(10):
                    y = f * (num(show, "top") + row * num(show, "delta"))
                    checks.append((n, f * num(show, "block1"), y, 10))
                    checks.append((n, f * num(show, "block2"), y, 7))
            elif kind == 1:
                checks.append((n, 62, 245, 21))
            elif kind == 2:
                for item in page.find("controls"):
                    if num(item, "type") == 4:
                        checks.append((n, f * num(show, "col"), f * num(item, "bottom"), 12))
        for n, tx, ty, chars in checks:
            bg = self.picture(self.pages[n].find("background").text)
            k = bg.shape[1] / 256
            x0, base = offset_page(tx, ty)
            x1 = x0 + chars * 0.6 * 18 * (640 / 1024) / 1.18125  # widest case: 1024 wide, 18 px font
            top = base - 0.7 * 11.3 / 1.18125
            with self.subTest(page=n, text_at=(tx, ty)):
                self.assertLessEqual(x1, 256)
                area = bg[int(top * k):int((base + 1) * k), int(x0 * k):int(x1 * k)]
                self.assertGreater(area.size, 0)
                self.assertLess(luminance(area).mean(), 45)


    def test_key_names_stand_inside_their_boxes_with_room(self):
        """A key name is printed with its baseline on the item's bottom. At
        every window size of the options, its capitals, its tails and a
        unit of room around them must fall on the dark inside of one box,
        on both pictures of the page, with the box's frame around them."""
        sizes = [(int(num(v, "width")), int(num(v, "height"))) for p in self.pages for it in p.find("controls")
                 if num(it, "stat") == 0 and num(it, "type") == 1 for v in it.find("values")]
        # The game's font at F = 0.018 W pixels: capitals 700 and tails 200 of
        # its em of 1100, plus a pixel of emboldening, in page units (the front
        # page is 0.63 H pixels wide for 256 units).
        cap = tail = 0.0
        for w, h in sizes:
            unit = 0.63 * h / 256
            em = int(w * 0.018) / unit
            cap, tail = max(cap, em * 700 / 1100 + 1 / unit), max(tail, em * 200 / 1100 + 1 / unit)
        room = 1.0
        longest = len("keypad enter") + 1
        for n, page in enumerate(self.pages):
            show = page.find("show")
            if show is None or int(num(show, "type")) != 2:
                continue
            left = (TEXT_SCALE * num(show, "col") - 0.2) / 1.18125  # text units past the overlay offset
            pictures = [self.picture(page.find(k).text) for k in ("background", "highlight")]
            k = pictures[0].shape[1] / num(page, "width")
            for i, item in enumerate(page.find("controls")):
                if num(item, "type") != 4:
                    continue
                base = num(item, "bottom")
                right = left + longest * 0.6 * 28 * 256 / (0.63 * 1200)  # 0.6 em a character, widest at 1600 x 1200
                y0, y1 = int((base - cap - room) * k), int(np.ceil((base + tail + room) * k))
                x0, x1 = int((left - room) * k), int(np.ceil(right * k))
                for which, pixels in zip(("background", "highlight"), pictures):
                    with self.subTest(page=n, item=i, picture=which):
                        well = pixels[y0:y1, x0:x1]
                        self.assertLess(np.abs(well - well[0, 0]).max(), 4, "the name's place is not one plain well")
                        self.assertLess(luminance(well).mean(), 20)
                        column = pixels[:, x0 + 4]
                        lit = lambda rows: luminance(column[rows][:, None, :]).max() > 60
                        self.assertTrue(lit(slice(max(0, y0 - int(6 * k)), y0)), "no frame above the name")
                        self.assertTrue(lit(slice(y1, y1 + int(3 * k))), "no frame below the name")


# ------------------------------------------------------------ side panel

class SidebarTest(unittest.TestCase):
    """The panel is drawn 1.83 units in front of the eye (life bar and preview
    0.1 nearer, the preview 15 further away), three squares from y = 0.75."""

    @classmethod
    def setUpClass(cls):
        root = ET.parse(data("sidebar.xml")).getroot()
        cls.v = lambda self, path: float(root.find(path).text)
        cls.pictures = [pixels(data("sidebarGame%d.jpg" % k)).astype(float)
                        for k in (1, 2, 3)]

    @staticmethod
    def screen(x, y, depth, width):
        height = width * 3 / 4
        return ((x / (depth * TAN * 4 / 3) + 1) / 2 * width, (1 - y / (depth * TAN)) / 2 * height)

    def panel_pixel(self, sx, sy, width):
        """Picture and texel under a window pixel, or None off the panel."""
        p = 0.25
        left, top = self.screen(0.5, 0.75, 1.83, width)
        right, _ = self.screen(1.0, 0.75, 1.83, width)
        for k in range(3):
            _, t = self.screen(0, 0.75 - k * 1.996 * p, 1.83, width)
            _, b = self.screen(0, 0.75 - k * 1.996 * p - 2 * p, 1.83, width)
            if t <= sy < b and left <= sx < right:
                pic = self.pictures[k]
                return k, int((sx - left) / (right - left) * pic.shape[1]), int((sy - t) / (b - t) * pic.shape[0])
        return None

    def dark_under(self, box, width):
        samples = []
        x0, y0, x1, y1 = box
        for sy in np.linspace(y0, y1, 6):
            for sx in np.linspace(x0, x1, 12):
                hit = self.panel_pixel(sx, sy, width)
                self.assertIsNotNone(hit, "off the panel at %.0f, %.0f" % (sx, sy))
                k, tx, ty = hit
                samples.append(luminance(self.pictures[k][ty, tx]))
        return float(np.mean(samples))

    def test_texts_life_bar_and_preview_sit_on_free_areas(self):
        for width in (640, 1024):
            with self.subTest(width=width):
                k = width / 640
                font = width * 0.018  # the game's font height rule
                boxes = []
                for name, chars in (("score", len("Score: 12,345,678")), ("level", len("Level: 99"))):
                    x = (self.v("%s/location/x" % name) + 0.5) * k
                    y = self.v("%s/location/y" % name) * k
                    box = (x, y - 0.7 * font, x + chars * 0.6 * font, y + 0.2 * font)
                    boxes.append(box)
                    self.assertLess(self.dark_under(box, width), 40, name)
                n = int(self.v("lifebar/height"))
                self.assertEqual(n, 15, "one block per starting life")
                b = self.v("lifebar/blocksizestart") / 2
                s = self.v("lifebar/blocksizeend") / 2
                step = (s - b) / (n * (n - 1) / 2)
                x = self.v("lifebar/location/x") + 0.5
                pts = []
                for i in range(n):
                    s2 = s - (n - i) * step
                    y = self.v("lifebar/location/y") + i * self.v("lifebar/delta")
                    for cx, cy in ((x - s, y - b), (x + b, y - b), (x + b, y + b), (x - s2, y + b)):
                        pts.append(self.screen(cx, cy, 1.73, width))
                    s = s2
                pts = np.array(pts)
                bar = (pts[:, 0].min(), pts[:, 1].min(), pts[:, 0].max(), pts[:, 1].max())
                self.assertGreater(self.v("lifebar/delta"), 2 * b, "blocks must not overlap")
                self.assertLess(self.dark_under(bar, width), 40, "life bar")
                for box in boxes:
                    self.assertFalse(overlaps(box, bar))
                # Preview centre inside the third square's open window.
                nx = (self.v("next/location/x") + 0.5) * 10
                ny = self.v("next/location/y") * 10
                px, py = self.screen(nx, ny, 16.73, width)
                wx0, wy0 = self.screen(0.75 - 0.58 * 0.25, 0.75 - 3.992 * 0.25 - 1.1 * 0.25, 1.83, width)
                wx1, wy1 = self.screen(0.75 + 0.64 * 0.25, 0.75 - 3.992 * 0.25 - 1.86 * 0.25, 1.83, width)
                self.assertTrue(wx0 < px < wx1 and wy0 < py < wy1, (px, py, wx0, wy0, wx1, wy1))
                # A shape 1.3 across fits the window at that depth.
                span = self.screen(nx + 0.65, 0, 16.73, width)[0] - self.screen(nx - 0.65, 0, 16.73, width)[0]
                self.assertLess(span, min(wx1 - wx0, wy1 - wy0))


# ------------------------------------------------------------ font

class FontTest(unittest.TestCase):
    PATH = data("fonts", "squareunique.ttf")

    def test_names_coverage_and_pitch(self):
        from fontTools.ttLib import TTFont
        font = TTFont(self.PATH)
        names = font["name"]
        self.assertEqual(names.getDebugName(1), "Square Unique")
        self.assertEqual(names.getDebugName(4), "Square Unique")
        cmap = font.getBestCmap()
        self.assertTrue(all(c in cmap for c in range(32, 128)))
        advances = {font["hmtx"][cmap[c]][0] for c in range(32, 128)}
        self.assertEqual(len(advances), 1, "fixed pitch")
        self.assertEqual(font["post"].isFixedPitch, 1)
        from fontTools.pens.areaPen import AreaPen
        glyphs = font.getGlyphSet()
        for c in range(33, 127):
            pen = AreaPen(glyphs)
            glyphs[cmap[c]].draw(pen)
            with self.subTest(char=chr(c)):
                # TrueType fills clockwise outlines: the signed area is negative.
                self.assertLess(pen.value, 0)

    def test_renders_legibly_from_12_to_24_pixels(self):
        for size in (12, 18, 24):
            font = ImageFont.truetype(self.PATH, size)
            seen = {}
            for c in range(33, 127):
                img = Image.new("L", (size * 2, size * 2), 0)
                ImageDraw.Draw(img).text((2, 2), chr(c), font=font, fill=255)
                arr = np.asarray(img) > 127
                with self.subTest(size=size, char=chr(c)):
                    self.assertTrue(arr.any(), "no ink")
                    if size == 24:
                        key = arr.tobytes()
                        self.assertFalse(key in seen, "renders like %r" % seen.get(key))
                        seen[key] = chr(c)


# ------------------------------------------------------------ rasterising

class RasteriserTest(unittest.TestCase):
    """The generators' own fills, which keep the pictures and shape masks the
    same whatever Pillow is installed."""

    @classmethod
    def setUpClass(cls):
        sys.path.insert(0, os.path.join(ROOT, "assets", "visual"))
        import paint
        cls.paint = paint

    def test_polygon_edges_take_the_pixels_within_half_a_pixel_along_the_row(self):
        # (corners, first and last column, first and last row)
        cases = [
            ([(2, 3), (7, 3), (7, 9), (2, 9)], (2, 7), (3, 9)),        # on pixel centres
            ([(2.5, 3), (7.5, 3), (7.5, 9), (2.5, 9)], (2, 8), (3, 9)),  # between centres
            ([(2.6, 3.4), (7.4, 3.4), (7.4, 8.6), (2.6, 8.6)], (3, 7), (4, 8)),
            ([(-4, -4), (30, -4), (30, 30), (-4, 30)], (0, 15), (0, 11)),  # clipped to the picture
        ]
        for pts, (c0, c1), (r0, r1) in cases:
            with self.subTest(corners=pts):
                mask = self.paint.polygon_mask((16, 12), pts)
                want = np.zeros((12, 16), dtype=bool)
                want[r0:r1 + 1, c0:c1 + 1] = True
                np.testing.assert_array_equal(mask, want)

    def test_polygon_fill_has_no_bias_and_no_seams(self):
        # A star on fractional points: mirrored, it fills the mirrored pixels
        # (the axes run through pixel centres), so no edge rule leans one way.
        n = 41
        star = [(20 + (15 if i % 2 == 0 else 6.3) * math.cos(math.radians(-90 + 36 * i)),
                 20 + (15 if i % 2 == 0 else 6.3) * math.sin(math.radians(-90 + 36 * i)) * 0.77)
                for i in range(10)]
        mask = self.paint.polygon_mask((n, n), star)
        self.assertGreater(mask.sum(), 200)
        np.testing.assert_array_equal(self.paint.polygon_mask((n, n), [(40 - x, y) for x, y in star]), mask[:, ::-1])
        np.testing.assert_array_equal(self.paint.polygon_mask((n, n), [(x, 40 - y) for x, y in star]), mask[::-1, :])
        # Corners on pixel centres are filled once each: the side corners
        # that rows pass through and the bottom one that rows only touch.
        rows, cols = np.mgrid[0:13, 0:13]
        np.testing.assert_array_equal(self.paint.polygon_mask((13, 13), [(6, 1), (11, 6), (6, 11), (1, 6)]),
                                      np.abs(cols - 6) + np.abs(rows - 6) <= 5)
        # Two halves of a quad cut along a slanted edge leave no gap.
        quad = [(3.2, 2.7), (30.9, 5.1), (36.4, 33.3), (6.1, 37.8)]
        halves = self.paint.polygon_mask((n, n), quad[:3]) | self.paint.polygon_mask((n, n), [quad[0], quad[2], quad[3]])
        np.testing.assert_array_equal(halves, self.paint.polygon_mask((n, n), quad))

    def test_ellipses_fill_their_boxes_symmetrically(self):
        for box in ([0, 0, 9, 9], [2, 1, 13, 6], [1.5, 0.5, 10.5, 7.5]):
            with self.subTest(box=box):
                # The box names its edge pixels, so the ellipse reaches half a
                # pixel past the box's numbers and touches all four sides.
                mask = self.paint.ellipse_mask((16, 10), box)
                rows, cols = np.nonzero(mask)
                self.assertEqual((cols.min(), cols.max()), (math.ceil(box[0] - 0.5), math.floor(box[2] + 0.5)))
                self.assertEqual((rows.min(), rows.max()), (math.ceil(box[1] - 0.5), math.floor(box[3] + 0.5)))
                # Symmetric about the box's centre, and no corner filled.
                x0, x1, y0, y1 = cols.min(), cols.max(), rows.min(), rows.max()
                inner = mask[y0:y1 + 1, x0:x1 + 1]
                np.testing.assert_array_equal(inner, inner[::-1, ::-1])
                self.assertFalse(inner[0, 0] or inner[-1, -1])
        # The shapes' tilted note head: the same ellipse, turned, keeps its area.
        box = [56, 280, 216, 384]
        upright = self.paint.ellipse_mask((400, 400), box)
        turned = self.paint.rotated_ellipse_mask((400, 400), box, 22, (136, 332))
        self.assertLess(abs(int(turned.sum()) - int(upright.sum())), upright.sum() * 0.01)
        self.assertFalse(np.array_equal(turned, upright))

    def test_rounded_box_edge_band_is_as_wide_as_asked(self):
        size, box, radius = (64, 40), [3, 4, 58, 33], 9
        for width in (1, 2, 6):
            with self.subTest(width=width):
                whole = self.paint.rounded_box_mask(size, box, radius)
                ring = self.paint.rounded_ring_mask(size, box, radius, width)
                self.assertTrue((ring <= whole).all())
                self.assertEqual(ring[:, 30].sum(), 2 * width, "top and bottom rims")
                self.assertEqual(ring[18].sum(), 2 * width, "left and right rims")
                self.assertFalse(whole[box[1], box[0]], "the corner is cut")
                self.assertTrue(whole[box[1], box[0] + radius] and whole[box[1] + radius, box[0]])


# ------------------------------------------------------------ regeneration

class RegenerationTest(unittest.TestCase):
    def test_rebuild_matches_the_committed_files(self):
        for name in REQUIRED:
            self.assertTrue(os.path.isfile(data(name)), name)
        with tempfile.TemporaryDirectory() as out:
            subprocess.run(["/usr/bin/python3", BUILD, out], check=True)
            made = files_under(out)
            for name in REQUIRED:
                self.assertIn(name, made)
            for name in made:
                with self.subTest(file=name):
                    committed = data(name)
                    self.assertTrue(os.path.isfile(committed), "not committed")
                    with open(committed, "rb") as a, open(os.path.join(out, name), "rb") as b:
                        same = a.read() == b.read()
                    if same:
                        continue
                    # Another encoder version may write other bytes for the
                    # same picture: then the pixels must agree.
                    self.assertTrue(name.endswith((".png", ".jpg")), "differs from the generator's output")
                    x = pixels(committed, "RGBA").astype(float)
                    y = pixels(os.path.join(out, name), "RGBA").astype(float)
                    self.assertEqual(x.shape, y.shape)
                    self.assertLess(np.abs(x - y).mean(), 1.5 if name.endswith(".jpg") else 0.01)


if __name__ == "__main__":
    unittest.main()
