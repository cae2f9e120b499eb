"""Composes the side panel as the game shows it in a window of a given 4:3
size: the three play squares, the life bar with some lives lost, the score and
level texts in the game's font and the preview window. For contact sheets.
"""

import os
import xml.etree.ElementTree as ET

import numpy as np
from PIL import Image, ImageDraw, ImageFont

import sidebar


def values_from_xml(data_root):
    root = ET.parse(os.path.join(data_root, "sidebar.xml")).getroot()
    g = lambda path: float(root.find(path).text)
    return {
        "lifebar": {
            "delta": g("lifebar/delta"),
            "height": int(g("lifebar/height")),
            "x": g("lifebar/location/x"),
            "y": g("lifebar/location/y"),
            "blocksizestart": g("lifebar/blocksizestart"),
            "blocksizeend": g("lifebar/blocksizeend"),
        },
        "score": (g("score/location/x"), g("score/location/y")),
        "level": (g("level/location/x"), g("level/location/y")),
        "next": (g("next/location/x"), g("next/location/y")),
    }


def compose(data_root, width=640, lives=9, score="48213", level=7, menu=False, preview=None):
    height = width * 3 // 4
    k = width / sidebar.W
    img = Image.new("RGB", (width, height), (0, 0, 0))
    names = ["sidebar%d.jpg" % i for i in (1, 2, 3)] if menu else ["sidebarGame%d.jpg" % i for i in (1, 2, 3)]
    x0, x1 = sidebar.PANEL_LEFT * k, sidebar.PANEL_RIGHT * k
    for i, name in enumerate(names):
        pic = Image.open(os.path.join(data_root, name)).convert("RGB")
        step = 2.0 if menu else 1.996
        top_y = 2 * sidebar.P + sidebar.P - i * step * sidebar.P
        _, sy0 = sidebar.to_screen(0, top_y * (1.01 if menu else 1.0), sidebar.PANEL_Z)
        _, sy1 = sidebar.to_screen(0, top_y - 2 * sidebar.P * (1.01 if menu else 1.0), sidebar.PANEL_Z)
        pic = pic.resize((int(round(x1 - x0)), int(round((sy1 - sy0) * k))), Image.LANCZOS)
        img.paste(pic, (int(round(x0)), int(round(sy0 * k))))
    if menu:
        return img
    v = values_from_xml(data_root)
    d = ImageDraw.Draw(img)
    wx0, wy0, wx1, wy1 = sidebar.window_box()
    if preview is not None:
        pw = int((wy1 - wy0) * k * 0.75)
        pic = preview.resize((pw, pw), Image.LANCZOS)
        img.paste(pic, (int((wx0 + wx1) / 2 * k - pw / 2), int((wy0 + wy1) / 2 * k - pw / 2)))
    for i, corners in enumerate(sidebar.life_blocks(v)):
        colour = (int(255 * (1 - i / 15)), int(255 * i / 15), 0)
        pts = [(x * k, y * k) for x, y in corners]
        if i < lives:
            d.polygon(pts, fill=colour)
        else:
            d.polygon(pts, outline=colour)
    font = ImageFont.truetype(os.path.join(data_root, "fonts", "squareunique.ttf"), int(width * 0.018))
    for (x, y), s in ((v["score"], "Score: %s" % score), (v["level"], "Level: %d" % level)):
        d.text(((x + sidebar.E) * k, y * k), s, font=font, fill=(255, 255, 255), anchor="ls")
    return img
