#!/usr/bin/python3
"""Draws the pictures of the demo shop into data/demo/work (Debian's python3-pil).

Every picture is a simple drawing of the object on a soft background, so the demo carries no
picture made by anybody else. The names and sizes must match data/demo/catalog.sql; the demo
catalogue's test checks that they do. Run: python3 scripts/make-demo-pictures.py
"""
import math
import os
import random
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', 'data', 'demo', 'work')
SCALE = 3  # drawn larger, then reduced: smooth edges

# name, width, height, drawing, main colour
PICTURES = """
cu-pad-01 160 160 pan #3a3f44
cu-pad-01-g 400 400 pan #3a3f44
cu-pad-01-p 64 64 pan #3a3f44
cu-pad-02 160 160 pan #202020
cu-pad-02-p 64 64 pan #202020
cu-pad-03 160 160 grill #2b2b2b
cu-pad-03-p 64 64 grill #2b2b2b
cu-pen-01 160 160 pot #b8bcc2
cu-pen-01-g 400 400 pot #b8bcc2
cu-pen-01-p 64 64 pot #b8bcc2
cu-pen-02 160 160 pressure #9aa0a6
cu-pen-02-p 64 64 pressure #9aa0a6
cu-pen-03 160 160 cocotte #b3262b
cu-pen-03-p 64 64 cocotte #b3262b
cu-ute-01 160 160 ladle #9c6b3c
cu-ute-01-p 64 64 ladle #9c6b3c
cu-ute-02 160 160 spatula #d9534f
cu-ute-02-p 64 64 spatula #d9534f
cu-ute-03 160 160 grater #aab0b6
cu-ute-03-p 64 64 grater #aab0b6
cu-ute-04 160 160 whisk #c0c4c8
cu-ute-04-p 64 64 whisk #c0c4c8
cu-col-01 160 160 knife #6b4a2e
cu-col-01-g 400 400 knife #6b4a2e
cu-col-01-p 64 64 knife #6b4a2e
cu-col-02 160 160 knife #3b2a1e
cu-col-02-p 64 64 knife #3b2a1e
ta-pia-01 160 160 plate #f4f1ea
ta-pia-01-p 64 64 plate #f4f1ea
ta-pia-02 160 160 bowl #e9e4d8
ta-pia-02-p 64 64 bowl #e9e4d8
ta-pia-03 160 160 stack #ffffff
ta-pia-03-g 400 400 stack #ffffff
ta-pia-03-p 64 64 stack #ffffff
ta-bic-01 160 160 glass #bfe3f0
ta-bic-01-p 64 64 glass #bfe3f0
ta-bic-02 160 160 wineglass #d8eef5
ta-bic-02-p 64 64 wineglass #d8eef5
ta-bic-03 160 160 carafe #cfe8ef
ta-bic-03-p 64 64 carafe #cfe8ef
ct-caf-01 160 160 moka #a7adb3
ct-caf-01-g 400 400 moka #a7adb3
ct-caf-01-p 64 64 moka #a7adb3
ct-caf-02 160 160 moka #d0d4d8
ct-caf-02-p 64 64 moka #d0d4d8
ct-caf-03 160 160 napoletana #b87333
ct-caf-03-p 64 64 napoletana #b87333
ct-taz-01 160 160 cup #ffffff
ct-taz-01-p 64 64 cup #ffffff
ct-tei-01 160 160 teapot #2f4f4f
ct-tei-01-p 64 64 teapot #2f4f4f
te-tov-01 180 120 cloth #e8dcc8
te-tov-01-g 480 320 cloth #e8dcc8
te-tov-01-p 72 48 cloth #e8dcc8
te-tov-02 180 120 check #c0392b
te-tov-02-p 72 48 check #c0392b
te-asc-01 180 120 towel #5b8fb9
te-asc-01-p 72 48 towel #5b8fb9
te-asc-02 180 120 robe #f0ede6
te-asc-02-p 72 48 robe #f0ede6
te-gre-01 180 120 apron #4a6fa5
te-gre-01-p 72 48 apron #4a6fa5
te-gre-02 180 120 glove #8e3b46
te-gre-02-p 72 48 glove #8e3b46
co-bar-01 160 160 jar #dbe9e4
co-bar-01-p 64 64 jar #dbe9e4
co-con-01 160 160 boxes #7fb3a8
co-con-01-p 64 64 boxes #7fb3a8
co-bor-01 160 160 bag #3d7a6b
co-bor-01-p 64 64 bag #3d7a6b
pu-spa-01 160 160 brush #c49a6c
pu-spa-01-p 64 64 brush #c49a6c
pu-pan-01 160 160 cloths #f1c40f
pu-pan-01-p 64 64 cloths #f1c40f
pu-sec-01 160 160 bucket #2e86c1
pu-sec-01-p 64 64 bucket #2e86c1
de-can-01 160 160 candlejar #efe3c9
de-can-01-p 64 64 candlejar #efe3c9
de-can-02 160 160 candles #f3efe6
de-can-02-p 64 64 candles #f3efe6
de-vas-01 160 160 vase #2a6f97
de-vas-01-g 400 400 vase #2a6f97
de-vas-01-p 64 64 vase #2a6f97
re-col-01 160 160 giftbox #a93226
re-col-01-p 64 64 giftbox #a93226
re-lib-01 160 160 book #7d3c98
re-lib-01-p 64 64 book #7d3c98
rep-cucina 120 90 pan #3a3f44
rep-tavola 120 90 plate #f4f1ea
rep-caffe 120 90 moka #a7adb3
rep-tessili 120 90 towel #5b8fb9
rep-conservazione 120 90 jar #dbe9e4
rep-pulizia 120 90 bucket #2e86c1
rep-decorazione 120 90 vase #2a6f97
rep-regali 120 90 giftbox #a93226
logo 220 56 logo #8c3b2a
logo-piccolo 110 28 logo #8c3b2a
"""


def rgb(h):
    h = h.lstrip('#')
    return tuple(int(h[i:i + 2], 16) for i in (0, 2, 4))


def shade(c, f):
    """Darker (f < 1) or lighter (f > 1) copy of a colour."""
    if f <= 1:
        return tuple(max(0, int(v * f)) for v in c)
    return tuple(min(255, int(v + (255 - v) * (f - 1))) for v in c)


class Pen:
    """Draws in a 100 x 100 box centred on the picture, whatever its size."""

    def __init__(self, img):
        self.d = ImageDraw.Draw(img)
        w, h = img.size
        self.u = min(w, h) / 100.0
        self.ox = (w - 100 * self.u) / 2
        self.oy = (h - 100 * self.u) / 2

    def p(self, x, y):
        return (self.ox + x * self.u, self.oy + y * self.u)

    def box(self, x0, y0, x1, y1):
        a, b = self.p(x0, y0), self.p(x1, y1)
        return [a[0], a[1], b[0], b[1]]

    def ellipse(self, x0, y0, x1, y1, fill, outline=None, width=0):
        self.d.ellipse(self.box(x0, y0, x1, y1), fill=fill, outline=outline,
                       width=int(width * self.u))

    def rect(self, x0, y0, x1, y1, fill, outline=None, width=0, r=0):
        self.d.rounded_rectangle(self.box(x0, y0, x1, y1), radius=r * self.u, fill=fill,
                                 outline=outline, width=int(width * self.u))

    def poly(self, pts, fill, outline=None):
        self.d.polygon([self.p(x, y) for x, y in pts], fill=fill, outline=outline)

    def line(self, pts, fill, width):
        self.d.line([self.p(x, y) for x, y in pts], fill=fill, width=max(1, int(width * self.u)),
                    joint='curve')

    def shadow(self, x0, x1, y):
        self.ellipse(x0, y - 3, x1, y + 3, fill=(0, 0, 0, 40))


def background(w, h, seed):
    rnd = random.Random(seed)
    top = (rnd.randint(236, 250), rnd.randint(232, 246), rnd.randint(222, 240))
    bottom = shade(top, 0.86)
    img = Image.new('RGB', (w, h))
    px = img.load()
    for y in range(h):
        t = y / max(1, h - 1)
        row = tuple(int(top[i] * (1 - t) + bottom[i] * t) for i in range(3))
        for x in range(w):
            n = rnd.randint(-3, 3)
            px[x, y] = (row[0] + n, row[1] + n, row[2] + n)
    return img


def draw_pan(p, c):
    p.shadow(12, 72, 78)
    p.line([(62, 56), (95, 40)], shade(c, 0.7), 7)
    p.ellipse(8, 30, 70, 78, shade(c, 0.8))
    p.ellipse(13, 33, 65, 72, c)
    p.ellipse(20, 38, 58, 66, shade(c, 1.15))


def draw_grill(p, c):
    p.shadow(12, 84, 82)
    p.rect(12, 28, 80, 80, c, r=6)
    for x in range(20, 76, 8):
        p.line([(x, 34), (x, 74)], shade(c, 1.5), 2)
    p.line([(80, 54), (97, 54)], shade(c, 0.7), 6)


def draw_pot(p, c):
    p.shadow(16, 84, 86)
    p.rect(20, 38, 80, 84, c, r=4)
    p.rect(22, 40, 36, 82, shade(c, 1.3), r=3)
    p.rect(10, 44, 22, 50, shade(c, 0.7), r=2)
    p.rect(78, 44, 90, 50, shade(c, 0.7), r=2)
    p.ellipse(18, 30, 82, 44, (200, 225, 235))
    p.ellipse(45, 26, 55, 33, shade(c, 0.6))


def draw_pressure(p, c):
    draw_pot(p, c)
    p.rect(44, 16, 56, 30, (40, 40, 40), r=2)
    p.line([(56, 30), (94, 22)], (30, 30, 30), 6)


def draw_cocotte(p, c):
    p.shadow(12, 88, 86)
    p.ellipse(14, 38, 86, 86, c)
    p.rect(14, 50, 86, 70, c)
    p.ellipse(12, 30, 88, 52, shade(c, 0.85))
    p.ellipse(42, 24, 58, 34, (60, 60, 60))
    p.rect(6, 52, 16, 60, shade(c, 0.7), r=3)
    p.rect(84, 52, 94, 60, shade(c, 0.7), r=3)
    p.ellipse(22, 52, 36, 72, shade(c, 1.25))


def draw_ladle(p, c):
    p.line([(82, 8), (42, 62)], c, 6)
    p.ellipse(14, 54, 50, 86, shade(c, 0.85))
    p.ellipse(20, 58, 44, 78, shade(c, 0.65))


def draw_spatula(p, c):
    for i, dx in enumerate((-20, 0, 20)):
        x = 50 + dx
        p.line([(x, 92), (x, 44)], (230, 230, 230), 4)
        p.rect(x - 8 + i, 10 + i * 4, x + 8 - i, 46, shade(c, 1 - i * 0.15), r=5)


def draw_grater(p, c):
    p.shadow(22, 82, 90)
    p.poly([(30, 24), (70, 24), (80, 88), (20, 88)], c)
    p.poly([(30, 24), (42, 24), (34, 88), (20, 88)], shade(c, 0.8))
    for y in range(34, 84, 7):
        for x in range(48, 74, 7):
            p.ellipse(x, y, x + 3, y + 2, shade(c, 0.5))
    p.rect(38, 10, 62, 18, (35, 35, 35), r=4)
    p.line([(44, 18), (44, 24)], (35, 35, 35), 3)
    p.line([(56, 18), (56, 24)], (35, 35, 35), 3)


def draw_whisk(p, c):
    p.rect(46, 62, 54, 95, (40, 40, 40), r=3)
    for k in range(-4, 5):
        p.d.arc(p.box(50 - 4 * abs(k) - 10, 6, 50 + 4 * abs(k) + 10, 68) if k else
                p.box(48, 6, 52, 68), 180 if k < 0 else 0, 360 if k < 0 else 180,
                fill=shade(c, 0.7), width=int(1.2 * p.u))
    p.line([(50, 6), (50, 64)], shade(c, 0.7), 1.2)


def draw_knife(p, c):
    p.shadow(10, 92, 74)
    p.poly([(8, 56), (60, 46), (62, 62), (14, 62)], (205, 210, 215))
    p.poly([(8, 56), (60, 46), (60, 52)], (235, 238, 240))
    p.rect(60, 47, 94, 62, c, r=4)
    for x in (70, 80):
        p.ellipse(x, 52, x + 3, 55, (220, 220, 220))


def draw_plate(p, c):
    p.shadow(10, 90, 84)
    p.ellipse(10, 14, 90, 82, shade(c, 0.9))
    p.ellipse(14, 17, 86, 79, c)
    p.ellipse(26, 26, 74, 70, shade(c, 0.95))
    p.ellipse(10, 14, 90, 82, None, outline=(120, 140, 170), width=1.5)


def draw_bowl(p, c):
    p.shadow(14, 86, 82)
    p.d.chord(p.box(14, 20, 86, 90), 0, 180, fill=shade(c, 0.9))
    p.ellipse(14, 44, 86, 66, c)
    p.ellipse(22, 48, 78, 62, shade(c, 0.85))


def draw_stack(p, c):
    p.shadow(10, 90, 88)
    for i, y in enumerate((70, 60, 50, 40, 30)):
        p.ellipse(12, y - 8, 88, y + 8, shade(c, 0.82 - i * 0.01))
        p.ellipse(14, y - 9, 86, y + 5, c)
    p.ellipse(26, 19, 74, 29, shade(c, 0.93))


def draw_glass(p, c):
    p.shadow(26, 74, 88)
    p.poly([(28, 16), (72, 16), (66, 88), (34, 88)], c)
    p.poly([(32, 20), (40, 20), (38, 84), (35, 84)], shade(c, 1.5))
    p.ellipse(28, 12, 72, 20, shade(c, 1.3))
    p.rect(34, 80, 66, 88, shade(c, 0.85), r=2)


def draw_wineglass(p, c):
    p.shadow(28, 72, 90)
    p.d.chord(p.box(26, 2, 74, 60), 0, 180, fill=c)
    p.rect(26, 12, 74, 32, c)
    p.ellipse(26, 8, 74, 16, shade(c, 1.3))
    p.d.chord(p.box(26, 26, 74, 48), 0, 180, fill=(120, 20, 40))
    p.line([(50, 58), (50, 86)], shade(c, 0.8), 3)
    p.ellipse(32, 84, 68, 92, shade(c, 0.8))


def draw_carafe(p, c):
    p.shadow(20, 80, 90)
    p.ellipse(20, 40, 80, 90, c)
    p.rect(38, 10, 62, 50, c)
    p.rect(40, 4, 60, 14, (170, 120, 70), r=2)
    p.ellipse(26, 52, 42, 80, shade(c, 1.4))


def draw_moka(p, c):
    p.shadow(20, 82, 92)
    p.poly([(28, 54), (72, 54), (78, 90), (22, 90)], c)
    p.rect(30, 48, 70, 56, shade(c, 0.7))
    p.poly([(32, 16), (68, 16), (74, 48), (26, 48)], shade(c, 1.1))
    p.poly([(26, 20), (32, 16), (30, 26)], c)
    p.poly([(34, 10), (66, 10), (68, 18), (32, 18)], shade(c, 0.85))
    p.ellipse(44, 4, 56, 12, (30, 30, 30))
    p.line([(72, 22), (90, 28), (84, 48), (72, 44)], (30, 30, 30), 5)
    p.poly([(30, 20), (36, 20), (32, 46), (28, 46)], shade(c, 1.4))


def draw_napoletana(p, c):
    p.shadow(24, 84, 92)
    p.rect(30, 52, 70, 90, c, r=3)
    p.rect(30, 12, 70, 50, shade(c, 1.15), r=3)
    p.rect(28, 48, 72, 54, shade(c, 0.6))
    p.line([(30, 30), (14, 44)], shade(c, 0.8), 4)
    p.line([(70, 66), (90, 60), (92, 78)], (40, 30, 20), 5)
    p.rect(34, 14, 40, 88, shade(c, 1.4), r=2)


def draw_cup(p, c):
    p.shadow(12, 88, 86)
    p.ellipse(12, 72, 88, 88, shade(c, 0.88))
    p.d.chord(p.box(26, 10, 74, 84), 0, 180, fill=c)
    p.rect(26, 40, 74, 48, c)
    p.ellipse(26, 34, 74, 46, (70, 45, 30))
    p.d.arc(p.box(66, 44, 86, 66), 270, 90, fill=shade(c, 0.8), width=int(4 * p.u))
    p.d.chord(p.box(26, 10, 74, 84), 0, 180, outline=(150, 150, 160), width=int(1 * p.u))


def draw_teapot(p, c):
    p.shadow(12, 90, 88)
    p.ellipse(22, 30, 78, 88, c)
    p.line([(76, 56), (92, 36)], c, 7)
    p.d.arc(p.box(6, 38, 30, 70), 90, 270, fill=c, width=int(5 * p.u))
    p.ellipse(36, 24, 64, 36, shade(c, 0.8))
    p.ellipse(45, 16, 55, 26, shade(c, 0.7))
    p.d.arc(p.box(28, 6, 72, 50), 200, 340, fill=(30, 30, 30), width=int(2 * p.u))
    for y in (48, 60, 72):
        p.line([(30, y), (70, y)], shade(c, 1.2), 1)


def draw_cloth(p, c):
    p.shadow(0, 100, 88)
    p.poly([(-20, 30), (120, 30), (112, 86), (-12, 86)], c)
    p.poly([(-20, 30), (120, 30), (116, 40), (-16, 40)], shade(c, 1.1))
    for x in range(-8, 112, 12):
        p.line([(x, 78), (x + 2, 86)], shade(c, 0.8), 1)
    p.line([(-12, 78), (112, 78)], shade(c, 0.75), 1)
    p.ellipse(30, 46, 70, 62, (250, 250, 250))
    p.ellipse(38, 49, 62, 59, (235, 235, 235))


def draw_check(p, c):
    p.shadow(0, 100, 88)
    p.poly([(-20, 26), (120, 26), (112, 86), (-12, 86)], (250, 248, 244))
    for i in range(0, 14):
        y = 26 + i * 4.3
        if i % 2 == 0:
            p.poly([(-20 + i * 0.6, y), (120 - i * 0.6, y), (120 - (i + 1) * 0.6, y + 4.3),
                    (-20 + (i + 1) * 0.6, y + 4.3)], shade(c, 1.35))
    for x in range(-20, 120, 10):
        p.poly([(x, 26), (x + 5, 26), (x + 5, 86), (x, 86)], (*c, 140) if False else shade(c, 1.05))


def draw_towel(p, c):
    p.shadow(6, 94, 88)
    for i, y in enumerate((66, 48, 30)):
        col = shade(c, 1 + i * 0.12)
        p.rect(8, y, 92, y + 18, col, r=5)
        p.line([(12, y + 13), (88, y + 13)], shade(col, 0.8), 2)
        for x in range(14, 88, 5):
            p.line([(x, y + 2), (x, y + 10)], shade(col, 0.95), 0.6)


def draw_robe(p, c):
    p.shadow(20, 80, 94)
    p.poly([(30, 10), (70, 10), (84, 90), (16, 90)], c)
    p.poly([(40, 10), (60, 10), (50, 44)], shade(c, 0.85))
    p.poly([(30, 10), (12, 50), (22, 54), (34, 26)], shade(c, 0.95))
    p.poly([(70, 10), (88, 50), (78, 54), (66, 26)], shade(c, 0.95))
    p.rect(20, 52, 80, 58, shade(c, 0.8), r=2)
    for y in range(16, 88, 6):
        p.line([(30, y), (70, y)], shade(c, 0.93), 0.5)


def draw_apron(p, c):
    p.shadow(22, 78, 94)
    p.line([(34, 14), (40, 4), (60, 4), (66, 14)], (240, 240, 240), 2)
    p.poly([(34, 14), (66, 14), (68, 40), (82, 44), (78, 90), (22, 90), (18, 44), (32, 40)], c)
    p.line([(18, 46), (4, 60)], c, 2)
    p.line([(82, 46), (96, 60)], c, 2)
    p.rect(36, 56, 64, 74, shade(c, 0.85), r=2)


def draw_glove(p, c):
    p.shadow(22, 78, 94)
    p.rect(28, 30, 72, 90, c, r=18)
    p.ellipse(10, 40, 34, 64, c)
    p.rect(28, 78, 72, 90, shade(c, 0.8), r=4)
    for y in range(38, 76, 8):
        p.line([(34, y), (66, y + 4)], shade(c, 0.85), 1)
    p.d.arc(p.box(44, 10, 58, 32), 180, 360, fill=(60, 60, 60), width=int(2 * p.u))


def draw_jar(p, c):
    p.shadow(20, 80, 92)
    p.rect(22, 26, 78, 90, c, r=10)
    p.rect(24, 34, 76, 88, (225, 190, 120), r=9)
    p.rect(24, 34, 76, 50, c, r=6)
    p.rect(20, 14, 80, 28, (210, 214, 218), r=4)
    p.rect(22, 26, 32, 84, shade(c, 1.4), r=4)
    p.line([(80, 22), (90, 40)], (160, 160, 160), 3)


def draw_boxes(p, c):
    for i, (x0, y0, x1, y1) in enumerate(((8, 56, 58, 88), (44, 60, 92, 88), (18, 32, 70, 56),
                                          (30, 12, 62, 32))):
        p.rect(x0, y0, x1, y1, (222, 236, 240), outline=(160, 180, 190), width=1, r=4)
        p.rect(x0 - 1, y0 - 3, x1 + 1, y0 + 3, shade(c, 1 - i * 0.08), r=2)


def draw_bag(p, c):
    p.shadow(14, 86, 92)
    p.rect(14, 36, 86, 90, c, r=6)
    p.rect(14, 36, 86, 46, shade(c, 0.8), r=4)
    p.d.arc(p.box(30, 14, 70, 52), 180, 360, fill=(40, 40, 40), width=int(3 * p.u))
    p.rect(40, 60, 60, 72, (240, 240, 240), r=2)


def draw_brush(p, c):
    p.shadow(16, 84, 84)
    p.line([(20, 80), (58, 40)], c, 7)
    p.ellipse(50, 14, 86, 50, shade(c, 0.9))
    p.ellipse(56, 20, 80, 44, (210, 190, 150))
    for a in range(0, 360, 30):
        x = 68 + 14 * math.cos(math.radians(a))
        y = 32 + 14 * math.sin(math.radians(a))
        p.line([(68, 32), (x, y)], (190, 160, 110), 1)


def draw_cloths(p, c):
    cols = [c, (52, 152, 219), (46, 204, 113), (231, 76, 60)]
    for i, col in enumerate(cols):
        y = 70 - i * 14
        p.rect(12 + i * 3, y, 88 - i * 3, y + 14, col, r=3)
        p.line([(16 + i * 3, y + 10), (84 - i * 3, y + 10)], shade(col, 0.8), 0.8)


def draw_bucket(p, c):
    p.shadow(14, 86, 92)
    p.poly([(16, 30), (84, 30), (76, 90), (24, 90)], c)
    p.ellipse(16, 24, 84, 36, shade(c, 0.7))
    p.d.arc(p.box(14, 4, 86, 60), 200, 340, fill=(60, 60, 60), width=int(2 * p.u))
    p.rect(50, 36, 74, 52, shade(c, 1.3), r=3)


def draw_candlejar(p, c):
    p.shadow(22, 78, 92)
    p.rect(24, 34, 76, 90, (210, 225, 220), r=6)
    p.rect(26, 46, 74, 88, c, r=5)
    p.rect(34, 56, 66, 76, (255, 255, 255), r=2)
    p.line([(50, 46), (50, 36)], (40, 40, 40), 1.5)
    p.ellipse(45, 14, 55, 38, (250, 190, 60))
    p.ellipse(47, 24, 53, 36, (255, 240, 180))


def draw_candles(p, c):
    for x, top, col in ((16, 50, shade(c, 0.95)), (40, 34, c), (64, 20, shade(c, 0.9))):
        p.rect(x, top, x + 20, 90, col, r=2)
        p.line([(x + 10, top), (x + 10, top - 6)], (40, 40, 40), 1.2)
        p.ellipse(x + 7, top - 18, x + 13, top - 5, (250, 180, 50))


def draw_vase(p, c):
    p.shadow(24, 76, 92)
    p.ellipse(20, 34, 80, 92, c)
    p.rect(38, 8, 62, 44, c)
    p.ellipse(34, 4, 66, 14, shade(c, 0.7))
    p.ellipse(28, 46, 42, 76, shade(c, 1.35))
    for y in (58, 66):
        p.line([(26, y), (74, y)], (240, 200, 80), 1.5)


def draw_giftbox(p, c):
    p.shadow(12, 88, 92)
    p.rect(16, 40, 84, 90, c, r=2)
    p.rect(12, 30, 88, 42, shade(c, 0.85), r=2)
    p.rect(44, 30, 56, 90, (240, 200, 80))
    p.ellipse(30, 16, 50, 32, (240, 200, 80))
    p.ellipse(50, 16, 70, 32, (240, 200, 80))


def draw_book(p, c):
    p.shadow(18, 86, 92)
    p.rect(22, 10, 80, 90, c, r=2)
    p.rect(22, 10, 30, 90, shade(c, 0.75), r=2)
    p.rect(38, 24, 72, 40, (245, 235, 215), r=2)
    p.ellipse(44, 52, 66, 74, (245, 235, 215))
    p.ellipse(48, 56, 62, 70, (200, 80, 60))
    p.rect(80, 12, 84, 88, (245, 240, 230))


def draw_logo(img, c):
    d = ImageDraw.Draw(img)
    w, h = img.size
    u = h / 10.0
    d.rectangle([0, 0, w, h], fill=(250, 246, 238))
    d.polygon([(u * 1, u * 5), (u * 5, u * 1.2), (u * 9, u * 5)], fill=c)
    d.rectangle([u * 2, u * 5, u * 8, u * 9], fill=c)
    d.rectangle([u * 4.2, u * 6.2, u * 5.8, u * 9], fill=(250, 246, 238))
    font = None
    for f in ('/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf',
              '/usr/share/fonts/truetype/liberation/LiberationSerif-Bold.ttf'):
        if os.path.exists(f):
            size = int(u * 5)
            font = ImageFont.truetype(f, size)
            while size > 6 and d.textlength('Casa Lucenti', font=font) > w - u * 12:
                size -= 1
                font = ImageFont.truetype(f, size)
            break
    if font:
        d.text((u * 11, h / 2), 'Casa Lucenti', font=font, fill=c, anchor='lm')


def make(name, w, h, kind, colour, seed):
    big = background(w * SCALE, h * SCALE, seed) if kind != 'logo' else Image.new(
        'RGB', (w * SCALE, h * SCALE))
    c = rgb(colour)
    if kind == 'logo':
        draw_logo(big, c)
    else:
        layer = Image.new('RGBA', big.size, (0, 0, 0, 0))
        globals()['draw_' + kind](Pen(layer), c)
        big = Image.alpha_composite(big.convert('RGBA'), layer).convert('RGB')
    img = big.resize((w, h), Image.LANCZOS)
    if kind != 'logo' and w >= 100:
        img = img.filter(ImageFilter.UnsharpMask(radius=1, percent=40))
    img.save(os.path.join(OUT, name + '.jpg'), 'JPEG', quality=85, optimize=True)


def main():
    os.makedirs(OUT, exist_ok=True)
    for seed, line in enumerate(PICTURES.split('\n')):
        if not line.strip():
            continue
        name, w, h, kind, colour = line.split()
        make(name, int(w), int(h), kind, colour, seed)
    return 0


if __name__ == '__main__':
    sys.exit(main())
