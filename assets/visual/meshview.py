"""Reads the shape files back and paints their meshes, for the contact sheets
and the data test: what we look at is what the game reads.
"""

import math
import re

import numpy as np
from PIL import Image, ImageDraw

_GROUP = re.compile(r"\[([^\]]*)\]")


def read_records(path, kind):
    """Records of a shape file as dicts: vertices, faces (0-based), colours.

    kind is "solid" (objects.dat) or "coloured" (the other three files).
    Lines starting with '/' are comments; a record is one line here.
    """
    records = []
    with open(path, "rb") as f:
        text = f.read().decode("ascii")
    for line in text.split("\n"):
        line = line.strip("\r\x08 ")
        if not line or line.startswith("/"):
            continue
        head = line.split("[", 1)[0]
        v_count, f_count = (int(x) for x in head.split(",")[:2])
        groups = [[float(x) for x in g.split(",")] for g in _GROUP.findall(line)]
        rec = {"V": v_count, "F": f_count}
        if kind == "solid":
            rec["colour"] = tuple(groups[0])
            rec["vertices"] = np.array(groups[1:1 + v_count])
            faces = groups[1 + v_count:1 + v_count + f_count]
            rec["faces"] = np.array(faces, dtype=int) - 1
            rec["colours"] = [rec["colour"]] * f_count
            rest = len(groups) - (1 + v_count + f_count)
        else:
            rec["vertices"] = np.array(groups[:v_count])
            tail = groups[v_count:]
            rec["colours"] = [tuple(tail[2 * i]) for i in range(f_count)]
            rec["faces"] = np.array([tail[2 * i + 1] for i in range(f_count)], dtype=int) - 1
            rest = len(tail) - 2 * f_count
        assert rest == 0, "%s: record has %d stray groups" % (path, rest)
        records.append(rec)
    return records


def rotation(yaw, pitch, roll=0.0):
    cy, sy = math.cos(yaw), math.sin(yaw)
    cp, sp = math.cos(pitch), math.sin(pitch)
    cr, sr = math.cos(roll), math.sin(roll)
    ry = np.array([[cy, 0, sy], [0, 1, 0], [-sy, 0, cy]])
    rx = np.array([[1, 0, 0], [0, cp, -sp], [0, sp, cp]])
    rz = np.array([[cr, -sr, 0], [sr, cr, 0], [0, 0, 1]])
    return rx @ ry @ rz


def face_normals(verts, faces):
    a, b, c = verts[faces[:, 0]], verts[faces[:, 1]], verts[faces[:, 2]]
    n = np.cross(a - b, b - c)
    ln = np.linalg.norm(n, axis=1, keepdims=True)
    ln[ln == 0] = 1
    return n / ln


def render(rec, size=160, view=None, extent=1.6, bg=(0, 0, 0), ss=3, light=(0.3, 0.5, 1.0)):
    """Paints one mesh with a depth buffer: eye on +z, y up, back faces culled,
    Lambert shading."""
    view = np.eye(3) if view is None else view
    verts = rec["vertices"] @ view.T
    faces = rec["faces"]
    normals = face_normals(verts, faces)
    L = np.array(light, dtype=float)
    L /= np.linalg.norm(L)
    big = size * ss
    half = big / 2
    k = half / extent
    sx = half + verts[:, 0] * k
    sy = half - verts[:, 1] * k
    sz = verts[:, 2]
    colour = np.zeros((big, big, 3))
    colour[:] = np.array(bg) / 255.0
    zbuf = np.full((big, big), -1e9)
    for i, (a, b, c) in enumerate(faces):
        n = normals[i]
        if n[2] <= 0:
            continue
        shade = 0.35 + 0.65 * max(0.0, float(n @ L))
        col = np.array(rec["colours"][i]) * shade
        x0 = max(int(math.floor(min(sx[a], sx[b], sx[c]))), 0)
        x1 = min(int(math.ceil(max(sx[a], sx[b], sx[c]))), big - 1)
        y0 = max(int(math.floor(min(sy[a], sy[b], sy[c]))), 0)
        y1 = min(int(math.ceil(max(sy[a], sy[b], sy[c]))), big - 1)
        if x1 < x0 or y1 < y0:
            continue
        px, py = np.meshgrid(np.arange(x0, x1 + 1) + 0.5, np.arange(y0, y1 + 1) + 0.5)
        d = (sx[b] - sx[a]) * (sy[c] - sy[a]) - (sx[c] - sx[a]) * (sy[b] - sy[a])
        if abs(d) < 1e-12:
            continue
        w1 = ((px - sx[a]) * (sy[c] - sy[a]) - (sx[c] - sx[a]) * (py - sy[a])) / d
        w2 = ((sx[b] - sx[a]) * (py - sy[a]) - (px - sx[a]) * (sy[b] - sy[a])) / d
        w0 = 1 - w1 - w2
        inside = (w0 >= 0) & (w1 >= 0) & (w2 >= 0)
        z = w0 * sz[a] + w1 * sz[b] + w2 * sz[c]
        region = zbuf[y0:y1 + 1, x0:x1 + 1]
        hit = inside & (z > region)
        region[hit] = z[hit]
        colour[y0:y1 + 1, x0:x1 + 1][hit] = col
    img = Image.fromarray((np.clip(colour, 0, 1) * 255).astype(np.uint8), "RGB")
    return img.resize((size, size), Image.LANCZOS)
