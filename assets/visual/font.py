"""The game's TrueType font, "Square Unique", built from the pixel grid.

Fixed pitch, codes 32 to 127. One grid cell is 100 font units and the em is
eleven cells (nine above the baseline, two below), so at the game's 11 px
(a 640 pixel wide window) every cell is exactly one pixel and the letters are
crisp; every glyph advances six cells.

The face says it is the bold (weight 600) face. The game asks for weight 600
and widens a face that has no bold of its own by a whole pixel, which would
close the one-cell gaps of m, w, M, W and the digits at small sizes; the
block strokes already carry that weight.
"""

import os

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

import outline
import pixelfont

UNITS_PER_EM = 1100
CELL = 100
ASCENT = 900
DESCENT = 200
ADVANCE = pixelfont.ADVANCE * CELL
FAMILY = "Square Unique"
# Fixed head dates keep the file identical from one build to the next.
FIXED_TIME = 0x7C259DC0  # 2001-01-01 in seconds since 1904


def _panose():
    from fontTools.ttLib.tables.O_S_2f_2 import Panose
    p = Panose()
    for field in ("bFamilyType", "bSerifStyle", "bWeight", "bProportion", "bContrast",
                  "bStrokeVariation", "bArmStyle", "bLetterForm", "bMidline", "bXHeight"):
        setattr(p, field, 0)
    p.bFamilyType = 2
    p.bProportion = 9  # monospaced
    return p


def glyph_name(code):
    return "space" if code == 32 else "uni%04X" % code


def draw_glyph(pen, rows):
    import numpy as np
    mask = np.array(rows, dtype=bool)
    base = pixelfont.ROWS - pixelfont.ASCENT_ROWS
    for loop in outline.trace_mask(mask):
        # TrueType fills contours that run clockwise: reverse our CCW outers.
        pts = [(x * CELL, (y - base) * CELL) for x, y in reversed(loop)]
        pen.moveTo(pts[0])
        for p in pts[1:]:
            pen.lineTo(p)
        pen.closePath()


def notdef(pen):
    for contour in ([(50, 0), (50, 700), (550, 700), (550, 0)],
                    [(150, 100), (450, 100), (450, 600), (150, 600)]):
        pen.moveTo(contour[0])
        for p in contour[1:]:
            pen.lineTo(p)
        pen.closePath()


def build_font(path):
    codes = list(range(32, 128))
    order = [".notdef"] + [glyph_name(c) for c in codes]
    fb = FontBuilder(UNITS_PER_EM, isTTF=True)
    fb.font.recalcTimestamp = False
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({c: glyph_name(c) for c in codes})
    glyphs = {}
    pen = TTGlyphPen(None)
    notdef(pen)
    glyphs[".notdef"] = pen.glyph()
    for c in codes:
        pen = TTGlyphPen(None)
        draw_glyph(pen, pixelfont.glyph(chr(c)))
        glyphs[glyph_name(c)] = pen.glyph()
    fb.setupGlyf(glyphs)
    metrics = {}
    glyf = fb.font["glyf"]
    for name in order:
        g = glyf[name]
        lsb = getattr(g, "xMin", 0) if g.numberOfContours else 0
        metrics[name] = (ADVANCE, lsb)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT)
    fb.setupNameTable({
        "familyName": FAMILY,
        "styleName": "Bold",
        "uniqueFontIdentifier": "Vexa: Square Unique",
        "fullName": FAMILY,
        "psName": "SquareUnique-Bold",
        "version": "Version 1.000",
    })
    fb.setupOS2(sTypoAscender=ASCENT, sTypoDescender=-DESCENT, sTypoLineGap=0,
                usWinAscent=ASCENT, usWinDescent=DESCENT, sxHeight=500, sCapHeight=700,
                usWeightClass=600, fsSelection=0x20, xAvgCharWidth=ADVANCE, achVendID="VEXA",
                panose=_panose(),
                ulCodePageRange1=1)
    fb.setupPost(isFixedPitch=1, underlinePosition=-150, underlineThickness=100)
    fb.setupHead(unitsPerEm=UNITS_PER_EM, created=FIXED_TIME, modified=FIXED_TIME, macStyle=1)
    fb.font["head"].created = FIXED_TIME
    fb.font["head"].modified = FIXED_TIME
    fb.save(path)


def build(out_root):
    folder = os.path.join(out_root, "fonts")
    os.makedirs(folder, exist_ok=True)
    build_font(os.path.join(folder, "squareunique.ttf"))
