#!/usr/bin/python3
"""Draws Kestrel's own tool-bar icons and program icon as PNG files.

Run once after changing a drawing; the PNGs are committed under app/gui/icons
and compiled into the program through a Qt resource. Only the standard library:
every shape is a coverage test sampled 4 x 4 times per pixel.
"""
import math
import os
import struct
import sys
import zlib

SAMPLES = 4


def png_bytes(width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples, 0..255."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


# Shapes work in a unit square (0,0) top-left .. (1,1) bottom-right.
def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r_out, r_in, start_deg=0.0, end_deg=360.0):
    """Annulus, optionally only between two angles (degrees, 0 = right, clockwise on screen)."""
    def inside(x, y):
        d2 = (x - cx) ** 2 + (y - cy) ** 2
        if not (r_in * r_in <= d2 <= r_out * r_out):
            return False
        a = math.degrees(math.atan2(y - cy, x - cx)) % 360.0
        s, e = start_deg % 360.0, end_deg % 360.0
        if end_deg - start_deg >= 360.0:
            return True
        return s <= a <= e if s <= e else (a >= s or a <= e)
    return inside


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def polygon(points):
    def inside(x, y):
        result = False
        n = len(points)
        for i in range(n):
            xa, ya = points[i]
            xb, yb = points[(i + 1) % n]
            if (ya > y) != (yb > y):
                xc = xa + (y - ya) * (xb - xa) / (yb - ya)
                if x < xc:
                    result = not result
        return result
    return inside


def line(xa, ya, xb, yb, width):
    """A thick segment with round ends."""
    half = width / 2.0

    def inside(x, y):
        dx, dy = xb - xa, yb - ya
        length2 = dx * dx + dy * dy
        t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - xa) * dx + (y - ya) * dy) / length2))
        px, py = xa + t * dx, ya + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= half * half
    return inside


def polyline(points, width):
    parts = [line(*points[i], *points[i + 1], width) for i in range(len(points) - 1)]
    return lambda x, y: any(p(x, y) for p in parts)


def render(size, layers):
    """layers: list of (shape, (r, g, b, a)) painted in order."""
    pixels = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    y = (py + (sy + 0.5) / SAMPLES) / size
                    r = g = b = a = 0.0
                    for shape, (cr, cg, cb, ca) in layers:
                        if shape(x, y):
                            alpha = ca / 255.0
                            r = cr * alpha + r * (1 - alpha)
                            g = cg * alpha + g * (1 - alpha)
                            b = cb * alpha + b * (1 - alpha)
                            a = alpha + a * (1 - alpha)
                    acc[0] += r
                    acc[1] += g
                    acc[2] += b
                    acc[3] += a
            n = SAMPLES * SAMPLES
            a = acc[3] / n
            if a <= 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((round(acc[0] / n / a), round(acc[1] / n / a), round(acc[2] / n / a), round(a * 255)))
        pixels.append(row)
    return pixels


WHITE = (255, 255, 255, 255)
OUTLINE = (60, 60, 60, 255)
GREEN = (46, 160, 67, 255)
DARK_GREEN = (26, 110, 45, 255)
RED = (210, 48, 40, 255)
DARK_RED = (150, 25, 20, 255)
BLUE = (40, 110, 200, 255)
DARK_BLUE = (25, 70, 140, 255)
PAPER = (250, 250, 245, 255)
GREY = (150, 150, 150, 255)
ORANGE = (232, 120, 30, 255)


def check_mark(x, y, s):
    return polyline([(x, y + 0.45 * s), (x + 0.35 * s, y + 0.8 * s), (x + s, y)], 0.07)


def boxes(ticked):
    layers = []
    for i, top in enumerate((0.08, 0.38, 0.68)):
        layers.append((rect(0.06, top, 0.30, top + 0.24), OUTLINE))
        layers.append((rect(0.09, top + 0.03, 0.27, top + 0.21), WHITE))
        if ticked:
            layers.append((check_mark(0.10, top + 0.05, 0.16), GREEN))
        layers.append((rect(0.38, top + 0.09, 0.94, top + 0.15), GREY))
    return layers


ICONS = {
    # 0: start a collection run
    "start": [
        (circle(0.5, 0.5, 0.46), DARK_GREEN),
        (circle(0.5, 0.5, 0.41), GREEN),
        (polygon([(0.38, 0.27), (0.38, 0.73), (0.75, 0.5)]), WHITE),
    ],
    # 1: stop the run
    "stop": [
        (polygon([(0.5 + 0.46 * math.cos(math.radians(22.5 + 45 * k)),
                   0.5 + 0.46 * math.sin(math.radians(22.5 + 45 * k))) for k in range(8)]), DARK_RED),
        (polygon([(0.5 + 0.41 * math.cos(math.radians(22.5 + 45 * k)),
                   0.5 + 0.41 * math.sin(math.radians(22.5 + 45 * k))) for k in range(8)]), RED),
        (rect(0.32, 0.32, 0.68, 0.68), WHITE),
    ],
    # 2: save as CSV: a sheet with a table on it and a down arrow
    "csv": [
        (polygon([(0.14, 0.04), (0.64, 0.04), (0.84, 0.24), (0.84, 0.96), (0.14, 0.96)]), OUTLINE),
        (polygon([(0.18, 0.08), (0.60, 0.08), (0.80, 0.28), (0.80, 0.92), (0.18, 0.92)]), PAPER),
        (polygon([(0.60, 0.08), (0.60, 0.28), (0.80, 0.28)]), GREY),
        (rect(0.24, 0.36, 0.74, 0.40), GREEN),
        (rect(0.24, 0.50, 0.74, 0.54), GREEN),
        (rect(0.24, 0.64, 0.74, 0.68), GREEN),
        (rect(0.24, 0.78, 0.74, 0.82), GREEN),
        (rect(0.40, 0.36, 0.44, 0.82), GREEN),
        (rect(0.56, 0.36, 0.60, 0.82), GREEN),
        (circle(0.78, 0.78, 0.21), BLUE),
        (polygon([(0.78, 0.93), (0.66, 0.78), (0.73, 0.78), (0.73, 0.64),
                  (0.83, 0.64), (0.83, 0.78), (0.90, 0.78)]), WHITE),
    ],
    # 3: tick every category
    "select_all": boxes(True),
    # 4: untick every category
    "select_none": boxes(False),
    # 5: the check list: a clipboard with marked lines
    "check_list": [
        (rounded_rect(0.12, 0.10, 0.88, 0.96, 0.06), (140, 95, 50, 255)),
        (rect(0.20, 0.18, 0.80, 0.90), PAPER),
        (rounded_rect(0.34, 0.04, 0.66, 0.18, 0.04), GREY),
        (ring(0.31, 0.36, 0.08, 0.045), RED),
        (rect(0.45, 0.34, 0.74, 0.39), GREY),
        (ring(0.31, 0.58, 0.08, 0.045), RED),
        (rect(0.45, 0.56, 0.74, 0.61), GREY),
        (rect(0.27, 0.77, 0.35, 0.82), GREY),
        (rect(0.45, 0.77, 0.74, 0.82), GREY),
    ],
    # 6: help: a question mark on a blue disc
    "help": [
        (circle(0.5, 0.5, 0.46), DARK_BLUE),
        (circle(0.5, 0.5, 0.41), BLUE),
        (ring(0.5, 0.38, 0.17, 0.08, 180.0, 90.0), WHITE),
        (rect(0.455, 0.50, 0.545, 0.64), WHITE),
        (circle(0.5, 0.76, 0.065), WHITE),
    ],
}


def program_icon():
    """128 x 128: a kestrel in flight over an evening sky."""
    wing = [(0.50, 0.40), (0.30, 0.30), (0.14, 0.30), (0.06, 0.36), (0.22, 0.40), (0.30, 0.46),
            (0.44, 0.52), (0.47, 0.74), (0.43, 0.84), (0.57, 0.84), (0.53, 0.74), (0.56, 0.52),
            (0.70, 0.46), (0.78, 0.40), (0.94, 0.36), (0.86, 0.30), (0.70, 0.30)]
    return [
        (rounded_rect(0.02, 0.02, 0.98, 0.98, 0.16), (180, 70, 20, 255)),
        (rounded_rect(0.05, 0.05, 0.95, 0.95, 0.13), ORANGE),
        (circle(0.5, 0.78, 0.40), (245, 170, 60, 255)),
        (polygon(wing), (70, 40, 25, 255)),
        (circle(0.50, 0.36, 0.075), (70, 40, 25, 255)),
        (polygon([(0.46, 0.34), (0.50, 0.27), (0.54, 0.34)]), (70, 40, 25, 255)),
        (circle(0.475, 0.345, 0.014), (250, 220, 120, 255)),
        (circle(0.525, 0.345, 0.014), (250, 220, 120, 255)),
    ]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "app", "gui", "icons")
    os.makedirs(out, exist_ok=True)
    for name, layers in ICONS.items():
        for size in (16, 32):
            with open(os.path.join(out, f"{name}_{size}.png"), "wb") as f:
                f.write(png_bytes(size, size, render(size, layers)))
    with open(os.path.join(out, "kestrel_128.png"), "wb") as f:
        f.write(png_bytes(128, 128, render(128, program_icon())))


if __name__ == "__main__":
    main()
