"""Composes a menu page the way the game shows it on the front face: page
picture, value indicators, the highlight of the selected item and the overlay
texts in the game's font. Used for the contact sheets, so a layout mistake
(a tick hidden by the highlight, a key name off its slot) shows up in review.
"""

import os
import xml.etree.ElementTree as ET

from PIL import Image, ImageDraw, ImageFont

TEXT_SCALE = 1.18359375
OFFSET = (115, 64)
# On a 4:3 window the front page covers text x 115.2 .. 417.6, y 67.2 .. 369.6.
PAGE_ORIGIN = (115.2, 67.2)
PAGE_SPAN = 302.4


def load(data_root):
    return ET.parse(os.path.join(data_root, "menu.xml")).getroot()


def _f(node, name, default=0.0):
    el = node.find(name)
    return float(el.text) if el is not None and el.text else default


def _rect(node):
    return tuple(_f(node, k) for k in ("left", "top", "right", "bottom"))


def _img(data_root, path):
    return Image.open(os.path.join(os.path.dirname(data_root.rstrip("/")), path)).convert("RGB")


def compose(data_root, page_index, selected=0, options=None, paused=False, hovered=0,
            key_names=None, scores=None, music="Art of Astonishment", window_width=640):
    root = load(data_root)
    page = list(root)[page_index]
    pictures = page.find("paused") if (paused and page.find("paused") is not None) else page
    bg = _img(data_root, pictures.find("background").text)
    hl = _img(data_root, pictures.find("highlight").text)
    size = bg.size[0]
    width = _f(page, "width")
    k = size / width
    out = bg.copy()
    options = options or {}

    def paste_region(src, rect, dst_rect=None):
        l, t, r, b = [int(round(v * k)) for v in rect]
        region = src.crop((l, t, r, b))
        if dst_rect:
            dl, dt, dr, db = [int(round(v * k)) for v in dst_rect]
            region = region.resize((max(1, dr - dl), max(1, db - dt)), Image.NEAREST)
            out.paste(region, (dl, dt))
        else:
            out.paste(region, (l, t))

    items = list(page.find("controls"))
    for i, item in enumerate(items):
        kind = int(_f(item, "type"))
        stat = int(_f(item, "stat"))
        value = options.get(stat, 0)
        if kind in (1, 2, 3):
            tex = _img(data_root, item.find("texture").text)
        if kind == 3 and value == 1:
            l, t, r, b = _rect(item.find("checkbox"))
            dl, dt, dr, db = [int(round(v * k)) for v in (l, t, r, b)]
            out.paste(tex.resize((dr - dl, db - dt), Image.LANCZOS), (dl, dt))
        elif kind == 2 and value > 0:
            l, t, r, b = _rect(item.find("slider"))
            m = _f(item, "max")
            dl, dt, db = int(round(l * k)), int(round(t * k)), int(round(b * k))
            step = (r - l) * k / m
            notch = tex.resize((max(1, int(round(step))), db - dt), Image.LANCZOS)
            for v in range(value):
                out.paste(notch, (int(round(dl + v * step)), dt))
        elif kind == 1:
            roller = item.find("roller")
            l, t, r, b = _rect(roller)
            d = _f(roller, "delta") / width
            th = tex.size[1]
            cell = tex.crop((int(round(l / width * tex.size[0])), int(round(value * d * th)),
                             int(round(r / width * tex.size[0])), int(round((value + 1) * d * th))))
            dl, dt, dr, db = [int(round(v * k)) for v in (l, t, r, b)]
            out.paste(cell.resize((dr - dl, db - dt), Image.LANCZOS), (dl, dt))
        if i == selected:
            for part, name in ((1, "arrowleft"), (2, "arrowright")):
                if hovered == part and item.find(name) is not None:
                    paste_region(hl, _rect(item.find(name)))
            paste_region(hl, _rect(item))

    # Overlay text, at the game's font size for this window width.
    font_px = int(window_width * 0.018)
    unit = 640.0 / window_width            # text units per window pixel
    draw = ImageDraw.Draw(out)
    font_path = os.path.join(data_root, "fonts", "squareunique.ttf")
    px_per_text = size / PAGE_SPAN
    font = ImageFont.truetype(font_path, max(6, int(round(font_px * unit * px_per_text))))

    def put(tx, ty, s):
        # (tx, ty) is the baseline start in text units past the offset.
        x = (tx + OFFSET[0] - PAGE_ORIGIN[0]) * px_per_text
        y = (ty + OFFSET[1] - PAGE_ORIGIN[1]) * px_per_text
        draw.text((x, y), s, font=font, fill=(255, 255, 255), anchor="ls")

    show = page.find("show")
    if show is not None:
        kind = int(_f(show, "type"))
        if kind == 0:
            scores = scores or [("Tessel", s) for s in (500000, 250000, 100000, 50000, 3000, 2000, 1000, 500, 200, 50)]
            x1 = TEXT_SCALE * _f(show, "block1")
            x2 = TEXT_SCALE * _f(show, "block2")
            y = TEXT_SCALE * _f(show, "top")
            dy = TEXT_SCALE * _f(show, "delta")
            for name, score in scores:
                put(x1, y, name)
                put(x2, y, "%d" % score)
                y += dy
        elif kind == 1:
            s = music[:21]
            s = " " * (2 * ((21 - len(s)) // 2)) + s
            put(62, 245, s)
        elif kind == 2:
            x = TEXT_SCALE * _f(show, "col")
            for item in items:
                if int(_f(item, "type")) == 4:
                    key = int(_f(item, "key"))
                    name = (key_names or {}).get(key, "keypad enter")
                    put(x, TEXT_SCALE * _f(item, "bottom"), name)
    return out
