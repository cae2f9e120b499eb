"""Flat outlines and the solid meshes made from them.

Outlines come from a boolean pixel mask (traced along the pixel edges) or are
given as polygons. Outer loops run counter-clockwise and holes clockwise, with y
upward. Caps are ear-clipped (holes joined to the outer loop by a bridge) and
extruded into closed meshes whose triangles wind counter-clockwise seen from
outside, so the game's face-normal rule gives outward normals.
"""

import math

import numpy as np


# ---------------------------------------------------------------- tracing

def trace_mask(mask):
    """Closed loops around the filled cells of a 2-D boolean array.

    Row 0 is the top of the picture; loop points are (x, y) cell corners with y
    upward (y = rows - row). Cells that touch only at a corner stay apart.
    """
    mask = np.asarray(mask, dtype=bool)
    rows, cols = mask.shape
    padded = np.zeros((rows + 2, cols + 2), dtype=bool)
    padded[1:-1, 1:-1] = mask
    out = {}  # start point -> list of end points

    def add(a, b):
        out.setdefault(a, []).append(b)

    filled = np.argwhere(mask)
    for r, c in filled:
        r, c = int(r), int(c)
        pr, pc = r + 1, c + 1
        yt = rows - r
        yb = yt - 1
        if not padded[pr + 1, pc]:
            add((c, yb), (c + 1, yb))
        if not padded[pr, pc + 1]:
            add((c + 1, yb), (c + 1, yt))
        if not padded[pr - 1, pc]:
            add((c + 1, yt), (c, yt))
        if not padded[pr, pc - 1]:
            add((c, yt), (c, yb))

    loops = []
    while out:
        start = min(out)
        loop = [start]
        prev = None
        cur = start
        while True:
            choices = out[cur]
            if len(choices) == 1 or prev is None:
                nxt = choices[0]
            else:
                # Prefer the left turn: corner-touching cells stay separate.
                din = (cur[0] - prev[0], cur[1] - prev[1])
                def turn(p):
                    d = (p[0] - cur[0], p[1] - cur[1])
                    return din[0] * d[1] - din[1] * d[0]
                nxt = max(choices, key=turn)
            choices.remove(nxt)
            if not choices:
                del out[cur]
            prev, cur = cur, nxt
            if cur == start:
                break
            loop.append(cur)
        loops.append(drop_collinear(loop))
    return loops


def drop_collinear(loop):
    pts = list(loop)
    changed = True
    while changed and len(pts) > 3:
        changed = False
        for i in range(len(pts)):
            a, b, c = pts[i - 1], pts[i], pts[(i + 1) % len(pts)]
            if abs(cross(a, b, c)) < 1e-12:
                del pts[i]
                changed = True
                break
    return pts


def simplify_loop(loop, tol):
    """Douglas-Peucker on a closed loop."""
    n = len(loop)
    if n <= 4:
        return list(loop)
    p0 = loop[0]
    far = max(range(n), key=lambda i: (loop[i][0] - p0[0]) ** 2 + (loop[i][1] - p0[1]) ** 2)
    first = _dp(loop[0:far + 1], tol)
    second = _dp(loop[far:] + [loop[0]], tol)
    return drop_collinear(first[:-1] + second[:-1])


def _dp(pts, tol):
    if len(pts) < 3:
        return list(pts)
    a, b = pts[0], pts[-1]
    best, idx = -1.0, 0
    for i in range(1, len(pts) - 1):
        d = _seg_dist(pts[i], a, b)
        if d > best:
            best, idx = d, i
    if best <= tol:
        return [a, b]
    left = _dp(pts[:idx + 1], tol)
    right = _dp(pts[idx:], tol)
    return left[:-1] + right


def _seg_dist(p, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    ll = dx * dx + dy * dy
    if ll == 0:
        return math.hypot(p[0] - ax, p[1] - ay)
    t = max(0.0, min(1.0, ((p[0] - ax) * dx + (p[1] - ay) * dy) / ll))
    return math.hypot(p[0] - ax - t * dx, p[1] - ay - t * dy)


def signed_area(loop):
    s = 0.0
    for i in range(len(loop)):
        x0, y0 = loop[i - 1]
        x1, y1 = loop[i]
        s += x0 * y1 - x1 * y0
    return s / 2


def cross(a, b, c):
    return (b[0] - a[0]) * (c[1] - b[1]) - (b[1] - a[1]) * (c[0] - b[0])


# ---------------------------------------------------------------- caps

def _segments_cross(p1, p2, q1, q2):
    """Proper intersection of two segments (shared end points do not count)."""
    if p1 in (q1, q2) or p2 in (q1, q2):
        return False
    def orient(a, b, c):
        v = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])
        return (v > 1e-12) - (v < -1e-12)
    o1, o2 = orient(p1, p2, q1), orient(p1, p2, q2)
    o3, o4 = orient(q1, q2, p1), orient(q1, q2, p2)
    if o1 != o2 and o3 != o4:
        return True
    return False


def bridge_holes(outer, holes):
    """One weakly simple polygon: each hole joined to the outline by a cut."""
    poly = list(outer)
    pending = sorted((list(h) for h in holes), key=lambda h: -max(p[0] for p in h))
    for idx, hole in enumerate(pending):
        others = pending[idx + 1:]
        best = None
        for j, m in enumerate(hole):
            for i, p in enumerate(poly):
                d = (p[0] - m[0]) ** 2 + (p[1] - m[1]) ** 2
                if best is not None and d >= best[0]:
                    continue
                edges = [(poly[k - 1], poly[k]) for k in range(len(poly))]
                edges += [(hole[k - 1], hole[k]) for k in range(len(hole))]
                for o in others:
                    edges += [(o[k - 1], o[k]) for k in range(len(o))]
                if any(_segments_cross(m, p, a, b) for a, b in edges):
                    continue
                best = (d, i, j)
        assert best is not None, "hole cannot be bridged"
        _, i, j = best
        poly = poly[:i + 1] + hole[j:] + hole[:j + 1] + poly[i:]
    return poly


def _inside_tri(p, a, b, c):
    d1 = cross(a, b, p)
    d2 = cross(b, c, p)
    d3 = cross(c, a, p)
    return d1 >= -1e-12 and d2 >= -1e-12 and d3 >= -1e-12


def ear_clip(poly):
    """Triangles (as point triples, counter-clockwise) of a CCW polygon."""
    pts = list(poly)
    tris = []
    guard = 0
    while len(pts) > 3:
        guard += 1
        assert guard < 100000, "ear clipping did not finish"
        n = len(pts)
        best = None
        for i in range(n):
            a, b, c = pts[i - 1], pts[i], pts[(i + 1) % n]
            area = cross(a, b, c)
            if area <= 1e-12:
                continue
            blocked = False
            for q in pts:
                if q == a or q == b or q == c:
                    continue
                if _inside_tri(q, a, b, c):
                    blocked = True
                    break
            if blocked:
                continue
            # Among the ears take the roundest one: fewer slivers.
            score = _min_angle(a, b, c)
            if best is None or score > best[0]:
                best = (score, i)
        if best is None:
            # Only degenerate corners remain (zero-area spikes): drop one.
            for i in range(n):
                if abs(cross(pts[i - 1], pts[i], pts[(i + 1) % n])) <= 1e-12:
                    del pts[i]
                    break
            else:
                raise AssertionError("no ear found")
            continue
        i = best[1]
        tris.append((pts[i - 1], pts[i], pts[(i + 1) % n]))
        del pts[i]
    if len(pts) == 3 and cross(*pts) > 1e-12:
        tris.append(tuple(pts))
    return tris


def _min_angle(a, b, c):
    def ang(p, q, r):
        v1 = (q[0] - p[0], q[1] - p[1])
        v2 = (r[0] - p[0], r[1] - p[1])
        l1 = math.hypot(*v1)
        l2 = math.hypot(*v2)
        if l1 == 0 or l2 == 0:
            return 0.0
        cosv = max(-1.0, min(1.0, (v1[0] * v2[0] + v1[1] * v2[1]) / (l1 * l2)))
        return math.acos(cosv)
    return min(ang(a, b, c), ang(b, c, a), ang(c, a, b))


def group_loops(loops):
    """Pairs (outer, holes) from a mixed list of CCW outers and CW holes."""
    outers = [l for l in loops if signed_area(l) > 0]
    holes = [l for l in loops if signed_area(l) < 0]
    groups = [(o, []) for o in outers]
    for h in holes:
        probe = h[0]
        owner = None
        for o, hs in groups:
            if point_in_loop(probe, o) and (owner is None or abs(signed_area(o)) < abs(signed_area(owner[0]))):
                owner = (o, hs)
        assert owner is not None, "hole outside every outline"
        owner[1].append(h)
    return groups


def point_in_loop(p, loop):
    x, y = p
    inside = False
    for i in range(len(loop)):
        x0, y0 = loop[i - 1]
        x1, y1 = loop[i]
        if (y0 > y) != (y1 > y):
            xi = x0 + (y - y0) * (x1 - x0) / (y1 - y0)
            if xi > x:
                inside = not inside
    return inside


def cap_triangles(groups):
    tris = []
    for outer, holes in groups:
        tris += ear_clip(bridge_holes(outer, holes))
    return tris


# ---------------------------------------------------------------- meshes

class Mesh:
    """Vertices welded by position; faces as index triples with a colour each."""

    def __init__(self):
        self.vertices = []
        self.index = {}
        self.faces = []  # (a, b, c, colour)

    def vertex(self, p):
        key = tuple(round(v, 5) + 0.0 for v in p)
        if key not in self.index:
            self.index[key] = len(self.vertices)
            self.vertices.append(key)
        return self.index[key]

    def tri(self, a, b, c, colour=(1.0, 1.0, 1.0)):
        ia, ib, ic = self.vertex(a), self.vertex(b), self.vertex(c)
        if len({ia, ib, ic}) == 3:
            self.faces.append((ia, ib, ic, tuple(colour)))


def extrude(mesh, groups, thickness, to3d, front=(1, 1, 1), side=None, back=None):
    """Adds a closed prism over the loops: caps at w = +-thickness/2.

    `to3d(u, v, w)` places a point; it must be a rotation (no mirror) so that
    the winding stays counter-clockwise from outside.
    """
    side = side or front
    back = back or front
    h = thickness / 2
    for a, b, c in cap_triangles(groups):
        mesh.tri(to3d(*a, h), to3d(*b, h), to3d(*c, h), front)
        mesh.tri(to3d(*a, -h), to3d(*c, -h), to3d(*b, -h), back)
    for outer, holes in groups:
        for loop in [outer] + holes:
            for i in range(len(loop)):
                a, b = loop[i], loop[(i + 1) % len(loop)]
                ab, bb = to3d(*a, -h), to3d(*b, -h)
                af, bf = to3d(*a, h), to3d(*b, h)
                mesh.tri(ab, bb, bf, side)
                mesh.tri(ab, bf, af, side)


def flat(mesh, groups, w, to3d, colour):
    """Adds the front cap alone (a flat picture) at depth w."""
    for a, b, c in cap_triangles(groups):
        mesh.tri(to3d(*a, w), to3d(*b, w), to3d(*c, w), colour)


def face_normal(p, q, r):
    """The game's rule: n = (A - B) x (B - C), normalised."""
    u = np.subtract(p, q)
    v = np.subtract(q, r)
    n = np.cross(u, v)
    ln = np.linalg.norm(n)
    return n / ln if ln > 0 else n


def transform_groups(groups, fn):
    return [([fn(p) for p in o], [[fn(p) for p in h] for h in hs]) for o, hs in groups]


def bounds(groups):
    pts = [p for o, hs in groups for l in [o] + hs for p in l]
    xs = [p[0] for p in pts]
    ys = [p[1] for p in pts]
    return min(xs), min(ys), max(xs), max(ys)


def fit(groups, size):
    """Centres the outlines on the origin and scales the larger side to `size`."""
    x0, y0, x1, y1 = bounds(groups)
    s = size / max(x1 - x0, y1 - y0)
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    return transform_groups(groups, lambda p: ((p[0] - cx) * s, (p[1] - cy) * s))


def point_count(groups):
    return sum(len(o) + sum(len(h) for h in hs) for o, hs in groups)
