#!/usr/bin/env python3
"""Draws the GUI's icons into orvikview/resource/icon/ (run once; the PNGs are committed).

Each area of the GUI adds its icons in a block of its own below, under a comment naming the area."""
import math
import os
import struct
import zlib

SIZE = 64
SS = 4  # supersampling per axis


def png(path, pixels):
    height, width = len(pixels), len(pixels[0]) // 4
    raw = b"".join(b"\x00" + bytes(row) for row in pixels)

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy or 1)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def render(layers, width=SIZE, height=SIZE):
    """layers: list of (coverage(x, y) -> bool, (r, g, b, a)); later layers paint over earlier ones."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SS):
                for sx in range(SS):
                    fx = x + (sx + 0.5) / SS
                    fy = y + (sy + 0.5) / SS
                    col = (0, 0, 0, 0)
                    for cover, c in layers:
                        if cover(fx, fy):
                            col = c
                    a = col[3] / 255.0
                    acc[0] += col[0] * a
                    acc[1] += col[1] * a
                    acc[2] += col[2] * a
                    acc[3] += a
            n = SS * SS
            alpha = acc[3] / n
            if alpha > 0:
                row += [round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]), round(alpha * 255)]
            else:
                row += [0, 0, 0, 0]
        rows.append(row)
    return rows


def stroke(points, width):
    segs = list(zip(points, points[1:]))
    return lambda x, y: any(seg_dist(x, y, a[0], a[1], b[0], b[1]) <= width / 2 for a, b in segs)


def rect_outline(x0, y0, x1, y1, width):
    return stroke([(x0, y0), (x1, y0), (x1, y1), (x0, y1), (x0, y0)], width)


def rounded_rect(x0, y0, x1, y1, r):
    def cover(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return math.hypot(x - cx, y - cy) <= r
    return cover


LIGHT = (224, 224, 224, 255)
ORANGE = (255, 165, 0, 255)
DARK = (16, 16, 16, 255)
BLUE = (0, 120, 212, 255)

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "orvikview", "resource", "icon")
# --- window shell: title-bar buttons, program icon and logo ---
icons = {
    "minimize_light.png": [(stroke([(14, 32), (50, 32)], 4), LIGHT)],
    "maximize_light.png": [(rect_outline(15, 15, 49, 49, 4), LIGHT)],
    "close_light.png": [(stroke([(16, 16), (48, 48)], 4), LIGHT), (stroke([(48, 16), (16, 48)], 4), LIGHT)],
    "collapse_hide_light.png": [(stroke([(40, 14), (22, 32), (40, 50)], 4), LIGHT)],
}
# Program icon and logo: a level meter and a response curve on a rounded plate.
wave = [(10 + i, 32 - 14 * math.sin((i / 44.0) * 2 * math.pi) * math.exp(-((i - 22) / 22.0) ** 2)) for i in range(0, 45)]
bars = [rounded_rect(14 + 9 * i, 52 - h, 19 + 9 * i, 54, 1.5) for i, h in enumerate((10, 18, 26, 14, 6))]
icons["icon.png"] = [(rounded_rect(2, 2, 62, 62, 12), BLUE)] + [(b, (255, 255, 255, 140)) for b in bars] + [(stroke(wave, 4), (255, 255, 255, 255))]
icons["logo_drak.png"] = [(rounded_rect(2, 2, 62, 62, 12), DARK)] + [(b, (80, 80, 80, 255)) for b in bars] + [(stroke(wave, 4), ORANGE)]

# Controls: the fader knob, drawn at twice the 24 x 38 px it is shown at. A dark cap with grip
# ridges above and below a light level line across its middle.
KNOB_W, KNOB_H = 48, 76
knob = [(rounded_rect(1, 1, 47, 75, 6), (20, 20, 20, 255)),
        (rounded_rect(3, 3, 45, 73, 5), (78, 78, 78, 255)),
        (rounded_rect(5, 5, 43, 36, 4), (104, 104, 104, 255)),
        (rounded_rect(5, 40, 43, 71, 4), (64, 64, 64, 255))]
for gy in (10, 16, 22, 28, 48, 54, 60, 66):
    knob.append((stroke([(10, gy), (38, gy)], 2), (36, 36, 36, 255)))
knob.append((stroke([(4, 38), (44, 38)], 3), (240, 240, 240, 255)))
sized = {"finger2.png": (knob, KNOB_W, KNOB_H)}

# (other areas: add a block here)

for name, layers in icons.items():
    png(os.path.join(here, name), render(layers))
    print("wrote", name)
for name, (layers, w, h) in sized.items():
    png(os.path.join(here, name), render(layers, w, h))
    print("wrote", name)

# --- Project view: device-type tree and line-array items ---


def polygon(points):
    def cover(x, y):
        inside = False
        for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                inside = not inside
        return inside
    return cover


def disc(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) <= r


def arc(cx, cy, r, a0, a1, steps=24):
    return [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * i / steps)),
             cy + r * math.sin(math.radians(a0 + (a1 - a0) * i / steps))) for i in range(steps + 1)]


CYAN = (0, 220, 230, 255)
RED = (230, 40, 40, 255)
speaker = [(polygon([(8, 24), (20, 24), (34, 10), (34, 54), (20, 40), (8, 40)]), LIGHT)]
project_icons = {
    "../menuicon/sound.png": speaker + [(stroke(arc(34, 32, 11, -50, 50), 4), CYAN),
                                        (stroke(arc(34, 32, 21, -50, 50), 4), CYAN)],
    "../menuicon/mute.png": speaker + [(stroke([(42, 22), (58, 42)], 5), RED), (stroke([(58, 22), (42, 42)], 5), RED)],
    "../menuicon/led-red.png": [(disc(32, 32, 26), (120, 0, 0, 255)), (disc(32, 32, 22), (255, 30, 30, 255)),
                                (disc(24, 24, 7), (255, 190, 190, 230))],
    "../menuicon/led-gray.png": [(disc(32, 32, 26), (60, 60, 60, 255)), (disc(32, 32, 22), (120, 120, 120, 255)),
                                 (disc(24, 24, 7), (180, 180, 180, 200))],
    "devicelist.png": [(rounded_rect(6, 8 + 17 * i, 58, 21 + 17 * i, 3), (90, 96, 104, 255)) for i in range(3)]
                      + [(disc(14, 14.5 + 17 * i, 3), (0, 230, 90, 255)) for i in range(3)]
                      + [(rect_outline(22, 13 + 17 * i, 50, 16 + 17 * i, 1.5), LIGHT) for i in range(3)],
}
os.makedirs(os.path.join(here, "..", "menuicon"), exist_ok=True)
for name, layers in project_icons.items():
    png(os.path.normpath(os.path.join(here, name)), render(layers))
    print("wrote", name)

# --- Block views: the band chip's off switch (a power sign), grey at rest and light under the mouse ---
power = [stroke(arc(32, 34, 19, -55, 235), 5), stroke([(32, 8), (32, 32)], 5)]
view_icons = {
    "../menuicon/bypass-gray.png": [(p, (130, 130, 130, 255)) for p in power],
    "../menuicon/bypass-light.png": [(p, (235, 235, 235, 255)) for p in power],
}
for name, layers in view_icons.items():
    png(os.path.normpath(os.path.join(here, name)), render(layers))
    print("wrote", name)

# --- Device pages: navigation column (gray at rest, light under the mouse) and block buttons ---
# The bypass buttons show the block views' off switch (bypass-gray/-light above).
GRAY = (140, 140, 140, 255)
BRIGHT = (245, 245, 245, 255)


def nav_shapes():
    arrow_down = [(stroke([(32, 8), (32, 38)], 5), None), (stroke([(20, 27), (32, 40), (44, 27)], 5), None)]
    tray = [(stroke([(10, 40), (10, 54), (54, 54), (54, 40)], 5), None)]
    folder = [(stroke([(8, 18), (8, 52), (56, 52), (56, 24), (30, 24), (24, 16), (8, 16), (8, 18)], 4), None),
              (stroke([(8, 30), (56, 30)], 3), None)]
    home = [(stroke([(8, 32), (32, 10), (56, 32)], 5), None),
            (stroke([(16, 28), (16, 54), (48, 54), (48, 28)], 5), None),
            (rounded_rect(27, 38, 37, 54, 1), None)]
    sliders = []
    for i, kx in enumerate((22, 42, 30)):
        y = 16 + 16 * i
        sliders += [(stroke([(8, y), (56, y)], 3), None), (disc(kx, y, 6), None)]
    pencil = [(stroke([(18, 46), (46, 18)], 9), None), (polygon([(12, 52), (14, 42), (22, 50)]), None),
              (stroke([(30, 56), (56, 56)], 3), None)]
    lock = [(stroke(arc(32, 28, 12, 180, 360), 5), None), (stroke([(20, 28), (20, 32)], 5), None),
            (stroke([(44, 28), (44, 32)], 5), None), (rounded_rect(12, 30, 52, 58, 5), None)]
    return {"return": home, "filesave": arrow_down + tray, "fileopen": folder, "preset": sliders,
            "rename": pencil, "lock": lock}


def coloured(shapes, colour):
    return [(cover, colour) for cover, _ in shapes]


# The file names mix '-' and '_' exactly as the pages look them up.
nav_names = {"return": ("return-gray", "return-light"), "filesave": ("filesave_gray", "filesave_light"),
             "fileopen": ("fileopen_gray", "fileopen_light"), "preset": ("preset-gray", "preset-light"),
             "rename": ("rename-gray", "rename-light"), "lock": ("lock-gray", "lock-light")}
page_icons = {}
for key, shapes in nav_shapes().items():
    gray_name, light_name = nav_names[key]
    page_icons["../menuicon/%s.png" % gray_name] = coloured(shapes, GRAY)
    page_icons["../menuicon/%s.png" % light_name] = coloured(shapes, BRIGHT)

bell = [(8 + i, 46 - 30 * math.exp(-((i - 24) / 8.0) ** 2)) for i in range(0, 49)]
page_icons["peq.png"] = [(stroke([(6, 46), (58, 46)], 2), GRAY), (stroke(bell, 4), ORANGE)]
page_icons["delay.png"] = [(stroke(arc(32, 32, 24, 0, 360, 48), 4), LIGHT), (stroke([(32, 32), (32, 14)], 4), ORANGE),
                           (stroke([(32, 32), (44, 38)], 4), ORANGE)]
page_icons["comp.png"] = [(stroke([(8, 56), (56, 56)], 2), GRAY), (stroke([(8, 56), (8, 8)], 2), GRAY),
                          (stroke([(8, 56), (30, 30), (56, 20)], 4), ORANGE)]
page_icons["limit.png"] = [(stroke([(8, 56), (56, 56)], 2), GRAY), (stroke([(8, 56), (8, 8)], 2), GRAY),
                           (stroke([(8, 22), (56, 22)], 2), RED), (stroke([(8, 56), (34, 22), (56, 22)], 4), ORANGE)]
for name, layers in page_icons.items():
    png(os.path.normpath(os.path.join(here, name)), render(layers))
    print("wrote", name)

# --- Device pages: the TQ61W page's own blocks and its LED button (lit under the mouse) ---
tq61w_icons = {}
tq61w_icons["expand.png"] = [(stroke([(8, 56), (56, 56)], 2), GRAY), (stroke([(8, 56), (8, 8)], 2), GRAY),
                             (stroke([(10, 56), (28, 30), (56, 8)], 4), ORANGE)]
sinc = [(6 + i, 36 - 22 * (math.sin((i - 26) / 3.0) / ((i - 26) / 3.0) if i != 26 else 1.0)) for i in range(0, 53)]
tq61w_icons["fir.png"] = [(stroke([(6, 36), (58, 36)], 2), GRAY)] + \
    [(stroke([(x, 36), (x, y)], 3), ORANGE) for x, y in sinc[::4]]
tq61w_icons["feedback.png"] = [(stroke(arc(32, 32, 22, 30, 330, 40), 4), LIGHT),
                               (polygon([(50, 14), (56, 30), (40, 26)]), LIGHT),
                               (stroke([(22, 22), (42, 42)], 5), RED), (stroke([(42, 22), (22, 42)], 5), RED)]
tq61w_icons["noise.png"] = [(stroke([(6, 32), (18, 32)], 3), ORANGE), (rect_outline(18, 14, 46, 50, 3), LIGHT),
                            (stroke([(46, 32), (58, 32)], 3), ORANGE),
                            (stroke([(22, 40), (26, 24), (30, 38), (34, 26), (38, 36), (42, 28)], 2), GRAY)]
wave = [(6 + i, 32 - 18 * math.sin(i / 52.0 * 4 * math.pi)) for i in range(0, 53)]
tq61w_icons["signal.png"] = [(stroke([(6, 32), (58, 32)], 2), GRAY), (stroke(wave, 4), ORANGE)]
tq61w_icons["../menuicon/led-light.png"] = [(disc(32, 32, 26), (0, 120, 40, 255)),
                                            (disc(32, 32, 22), (40, 255, 110, 255)),
                                            (disc(24, 24, 7), (200, 255, 220, 230))]
for name, layers in tq61w_icons.items():
    png(os.path.normpath(os.path.join(here, name)), render(layers))
    print("wrote", name)

# --- Device pages: the LN page's route block, its Copy and Global buttons, the LN panel's logo ---
ln_icons = {}
for i in range(3):  # three inputs, each fanned out to two outputs
    for o in (i, i + 1):
        ln_icons.setdefault("route.png", []).append((stroke([(12, 16 + 16 * i), (52, 12 + 13 * o)], 3), ORANGE))
ln_icons["route.png"] = ([(disc(12, 16 + 16 * i, 5), LIGHT) for i in range(3)] + ln_icons["route.png"]
                         + [(disc(52, 12 + 13 * o, 5), LIGHT) for o in range(4)])
copy_shapes = [(rect_outline(10, 20, 40, 54, 4), None), (stroke([(22, 20), (22, 10), (54, 10), (54, 44), (40, 44)], 4), None)]
global_shapes = [(stroke([(6, 46), (58, 46)], 2), None),
                 (stroke([(6 + i, 38 - 16 * math.exp(-((i - 16) / 7.0) ** 2) + 10 * math.exp(-((i - 38) / 6.0) ** 2))
                          for i in range(0, 53)], 4), None),
                 (stroke([(6 + i, 28 - 8 * math.sin(i / 52.0 * math.pi)) for i in range(0, 53)], 3), None)]
for key, shapes in (("copy", copy_shapes), ("global", global_shapes)):
    ln_icons["../menuicon/%s-gray.png" % key] = coloured(shapes, GRAY)
    ln_icons["../menuicon/%s-light.png" % key] = coloured(shapes, BRIGHT)
ln_icons["logo_drak111.png"] = [(disc(32, 32, 30), DARK), (stroke(arc(32, 32, 24, 0, 360, 48), 3), ORANGE)] + \
    [(b, (80, 80, 80, 255)) for b in bars] + [(stroke(wave, 3), ORANGE)]
for name, layers in ln_icons.items():
    png(os.path.normpath(os.path.join(here, name)), render(layers))
    print("wrote", name)
