#!/usr/bin/python3
"""Contact sheets of everything the visual generators make, read back from a
data folder, for review.

    /usr/bin/python3 assets/visual/contact_sheets.py [DATA] [OUT]

DATA defaults to the repository's data/, OUT to docs/assets/.
"""

import os
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import meshview  # noqa: E402
import menusim  # noqa: E402
import panelsim  # noqa: E402
import pixelfont  # noqa: E402
import scene  # noqa: E402

BG = (28, 30, 40)
LABEL = (200, 210, 230)
# Shapes are modelled facing +x; the sheets look at them from +x, z up.
FACING_X = np.array([[0, 1, 0], [0, 0, 1], [1, 0, 0]], float)


def caption(img, x, y, text):
    pixelfont.draw_text(img, x, y, text, 2, LABEL)


def sheet_shapes(data, out):
    solids = meshview.read_records(os.path.join(data, "objects.dat"), "solid")
    plates = meshview.read_records(os.path.join(data, "faces.dat"), "coloured")
    cell, cols = 150, 8
    rows = 2 * ((len(solids) + cols - 1) // cols)
    img = Image.new("RGB", (cols * cell, rows * (cell + 24) + 30), BG)
    caption(img, 8, 8, "OBJECTS.DAT (FLYING SHAPES) AND FACES.DAT (CUBE SIDES), SAME ORDER")
    tilt = meshview.rotation(0.5, 0.35)
    for i, rec in enumerate(solids):
        x, y = (i % cols) * cell, 30 + (i // cols) * (cell + 24)
        img.paste(meshview.render(rec, cell, tilt @ FACING_X, extent=0.9), (x, y))
        caption(img, x + 6, y + cell + 4, "%d: %dT" % (i, len(rec["faces"])))
    base = 30 + ((len(solids) + cols - 1) // cols) * (cell + 24)
    for i, rec in enumerate(plates):
        x, y = (i % cols) * cell, base + (i // cols) * (cell + 24)
        img.paste(meshview.render(rec, cell, meshview.rotation(0.25, 0.2) @ FACING_X, extent=0.9), (x, y))
        caption(img, x + 6, y + cell + 4, "FACE %d" % i)
    img.save(os.path.join(out, "shapes.png"), optimize=False)


def sheet_menu(data, out):
    keys = {0: "w", 1: "s", 2: "a", 3: "d", 4: "q", 5: "e", 6: "space", 7: "return", 8: "up", 9: "down",
            10: "left", 11: "right", 12: "f1", 13: "pause", 14: "enter", 15: "left alt"}
    shots = [
        ("PAGE 0 MAIN", menusim.compose(data, 0, selected=1)),
        ("PAGE 0 PAUSED", menusim.compose(data, 0, selected=0, paused=True)),
        ("PAGE 1 HIGH SCORES", menusim.compose(data, 1, selected=0, options={4: 1}, hovered=2)),
        ("PAGE 2 OPTIONS", menusim.compose(data, 2, selected=3, options={0: 2, 5: 1, 8: 10, 9: 1, 10: 1})),
        ("PAGE 3 SOUND", menusim.compose(data, 3, selected=3, options={1: 5, 2: 1}, hovered=1)),
        ("PAGE 4 CONTROLS", menusim.compose(data, 4, selected=2, options={7: 10}, key_names=keys)),
        ("PAGE 5 MORE KEYS 1024", menusim.compose(data, 5, selected=4, key_names=keys, window_width=1024)),
    ]
    size = 512
    img = Image.new("RGB", (4 * size, 2 * (size + 24)), BG)
    for i, (name, pic) in enumerate(shots):
        x, y = (i % 4) * size, (i // 4) * (size + 24)
        img.paste(pic, (x, y + 24))
        caption(img, x + 6, y + 6, name)
    # The indicator textures beside the pages.
    x, y = 3 * size + 10, size + 24 + 30
    for name in sorted(os.listdir(os.path.join(data, "menu"))):
        if name.startswith(("tick", "slider")):
            pic = Image.open(os.path.join(data, "menu", name)).convert("RGB").resize((64, 64), Image.NEAREST)
            img.paste(pic, (x, y))
            x += 74
            if x > 4 * size - 74:
                x, y = 3 * size + 10, y + 74
    for name in ("roller_window", "roller_difficulty"):
        pic = Image.open(os.path.join(data, "menu", name + ".png")).convert("RGB")
        img.paste(pic.crop((200, 0, 512, 240)).resize((156, 120)), (x if x < 4 * size - 160 else 3 * size + 10, y + 84))
        x += 170
    img.save(os.path.join(out, "menu.png"), optimize=False)


def sheet_panel(data, out):
    solids = meshview.read_records(os.path.join(data, "objects.dat"), "solid")
    preview = meshview.render(solids[0], 120, meshview.rotation(0.5, 0.2) @ FACING_X, extent=0.7)
    play = panelsim.compose(data, 640, preview=preview)
    menu = panelsim.compose(data, 640, menu=True)
    big = panelsim.compose(data, 1024, lives=15, score="12345678", level=23, preview=preview)
    img = Image.new("RGB", (180 * 2 + 280, 800), BG)
    caption(img, 6, 6, "640 PLAY")
    caption(img, 186, 6, "640 MENU")
    caption(img, 366, 6, "1024 PLAY")
    img.paste(play.crop((470, 0, 640, 480)), (0, 24))
    img.paste(menu.crop((470, 0, 640, 480)), (180, 24))
    img.paste(big.crop((752, 0, 1024, 768)), (360, 24))
    img.save(os.path.join(out, "sidebar.png"), optimize=False)


def sheet_scene(data, out):
    img = Image.new("RGB", (1100, 900), BG)
    caption(img, 10, 8, "SHADER.PNG   SHADER2.PNG   CELL.JPG")
    x = 10
    for name in ("shader.png", "shader2.png"):
        pic = Image.open(os.path.join(data, name)).convert("RGB").resize((256, 32), Image.NEAREST)
        img.paste(pic, (x, 30))
        x += 270
    img.paste(Image.open(os.path.join(data, "cell.jpg")).resize((128, 128), Image.NEAREST), (560, 30))
    caption(img, 10, 170, "SAIL1.JPG + SAIL2.JPG   X2..X5.PNG")
    img.paste(Image.open(os.path.join(data, "sail1.jpg")), (10, 190))
    img.paste(Image.open(os.path.join(data, "sail2.jpg")), (266, 190))
    for i, k in enumerate((2, 3, 4, 5)):
        img.paste(Image.open(os.path.join(data, "x%d.png" % k)).convert("RGB"), (540 + (i % 2) * 140, 190 + (i // 2) * 80))
    # Name-entry panel as it lands in a 640 x 480 window, with its text.
    frame = Image.new("RGB", (640, 480), (0, 0, 0))
    x0, y0, x1, y1 = scene.panel_screen_box(640)
    for name, a, b, _ in scene.PANEL_STRIPS:
        pic = Image.open(os.path.join(data, name + ".png")).convert("RGB")
        sa = int(round((a + 7) / 13 * (x1 - x0) + x0))
        sb = int(round((b + 7) / 13 * (x1 - x0) + x0))
        frame.paste(pic.resize((sb - sa + 1, int(round(y1 - y0)))), (sa, int(round(y0))))
    font = ImageFont.truetype(os.path.join(data, "fonts", "squareunique.ttf"), 11)
    ImageDraw.Draw(frame).text((90, 325), "Enter Name: Tessel_", font=font, fill=(255, 255, 255), anchor="ls")
    caption(img, 10, 460, "NAME ENTRY AT 640 X 480 (ZOOMED 2X)")
    img.paste(frame.crop((0, 290, 480, 350)).resize((960, 120), Image.NEAREST), (10, 480))
    go = meshview.read_records(os.path.join(data, "gameOver.dat"), "coloured")[0]
    caption(img, 10, 616, "GAMEOVER.DAT")
    img.paste(meshview.render(go, 260, meshview.rotation(0.3, 0.25), extent=3.4), (10, 636))
    img.save(os.path.join(out, "scene.png"), optimize=False)


def sheet_splash(data, out):
    splash = Image.open(os.path.join(data, "splash", "splash.jpg")).convert("RGB")
    full = Image.open(os.path.join(data, "splash", "barfull.png")).convert("RGB")
    empty = Image.open(os.path.join(data, "splash", "barempty.png")).convert("RGB")
    w, h = splash.size
    img = Image.new("RGB", (w + 180, h + full.size[1] + 40), BG)
    img.paste(splash, (0, 0))
    px = 320 * 7 // 11  # the bar after seven of eleven steps
    img.paste(full.crop((0, 0, px, full.size[1])), (0, h))
    img.paste(empty.crop((px, 0, empty.size[0], empty.size[1])), (px, h))
    icon = Image.open(os.path.join(data, "vexa.png")).convert("RGBA")
    ground = Image.new("RGBA", (128, 128), BG + (255,))
    ground.alpha_composite(icon.resize((128, 128), Image.NEAREST))
    img.paste(ground.convert("RGB"), (w + 26, 20))
    caption(img, w + 26, 160, "VEXA.PNG")
    img.save(os.path.join(out, "splash.png"), optimize=False)


def sheet_font(data, out):
    path = os.path.join(data, "fonts", "squareunique.ttf")
    lines = ["".join(chr(c) for c in range(32, 80)), "".join(chr(c) for c in range(80, 128)),
             "Score: 48213   Level: 7   Enter Name: Tessel_", "Art of Astonishment   left alt   keypad enter"]
    img = Image.new("RGB", (760, 330), BG)
    y = 6
    for px in (11, 14, 18, 24):
        font = ImageFont.truetype(path, px)
        d = ImageDraw.Draw(img)
        d.fontmode = "1"  # the game draws one-bit glyph bitmaps
        for line in lines[:2] if px > 11 else lines:
            d.text((8, y + px), line, font=font, fill=(255, 255, 255), anchor="ls")
            y += px + 4
        y += 6
    img.save(os.path.join(out, "font.png"), optimize=False)


def main(argv):
    data = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(HERE, "..", "..", "data"))
    out = os.path.abspath(argv[2] if len(argv) > 2 else os.path.join(HERE, "..", "..", "docs", "assets"))
    os.makedirs(out, exist_ok=True)
    for fn in (sheet_shapes, sheet_menu, sheet_panel, sheet_scene, sheet_splash, sheet_font):
        fn(data, out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
