#!/usr/bin/env python3
"""Draws Hoardwell's icons as PNG files (standard library only).

Each icon is a list of filled shapes painted in order, sampled 4x4 per pixel
for smooth edges. Run from anywhere: writes next to this script.
"""
import math
import os
import struct
import zlib

SAMPLES = 4


def png_bytes(width, height, pixels):
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw.extend(pixels[y * width + x])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


# Shapes: functions (x, y) -> bool in a 0..1 unit square.
def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r_out, r_in):
    return lambda x, y: r_in * r_in <= (x - cx) ** 2 + (y - cy) ** 2 <= r_out * r_out


def polygon(points):
    def inside(x, y):
        hit = False
        n = len(points)
        for i in range(n):
            x1, y1 = points[i]
            x2, y2 = points[(i + 1) % n]
            if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
                hit = not hit
        return hit
    return inside


def line(x1, y1, x2, y2, width):
    dx, dy = x2 - x1, y2 - y1
    length2 = dx * dx + dy * dy

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x1) * dx + (y - y1) * dy) / length2))
        px, py = x1 + t * dx, y1 + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2
    return inside


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1


def render(size, layers):
    pixels = []
    for py in range(size):
        for px in range(size):
            r = g = b = a = 0.0
            for colour, shape in layers:
                hits = 0
                for sy in range(SAMPLES):
                    for sx in range(SAMPLES):
                        x = (px + (sx + 0.5) / SAMPLES) / size
                        y = (py + (sy + 0.5) / SAMPLES) / size
                        if shape(x, y):
                            hits += 1
                if not hits:
                    continue
                cover = hits / (SAMPLES * SAMPLES) * colour[3] / 255
                cr, cg, cb = (c / 255 for c in colour[:3])
                out_a = cover + a * (1 - cover)
                if out_a > 0:
                    r = (cr * cover + r * a * (1 - cover)) / out_a
                    g = (cg * cover + g * a * (1 - cover)) / out_a
                    b = (cb * cover + b * a * (1 - cover)) / out_a
                a = out_a
            pixels.append((round(r * 255), round(g * 255), round(b * 255), round(a * 255)))
    return png_bytes(size, size, pixels)


BLUE = (40, 96, 176, 255)
GREEN = (46, 150, 70, 255)
RED = (200, 50, 45, 255)
ORANGE = (226, 140, 30, 255)
YELLOW = (240, 200, 70, 255)
GREY = (110, 110, 120, 255)
PAPER = (250, 250, 245, 255)
WHITE = (255, 255, 255, 255)
DARK = (50, 50, 60, 255)


def arrow(direction, bar):
    """Navigation triangle pointing left (-1) or right (+1), with an end bar."""
    if direction > 0:
        layers = [(BLUE, polygon([(0.3, 0.2), (0.75, 0.5), (0.3, 0.8)]))]
        if bar:
            layers = [(BLUE, polygon([(0.2, 0.2), (0.65, 0.5), (0.2, 0.8)])), (BLUE, rect(0.7, 0.2, 0.82, 0.8))]
    else:
        layers = [(BLUE, polygon([(0.7, 0.2), (0.25, 0.5), (0.7, 0.8)]))]
        if bar:
            layers = [(BLUE, polygon([(0.8, 0.2), (0.35, 0.5), (0.8, 0.8)])), (BLUE, rect(0.18, 0.2, 0.3, 0.8))]
    return layers


ICONS = {
    "tostart.png": arrow(-1, True),
    "backward.png": arrow(-1, False),
    "foward.png": arrow(1, False),
    "toend.png": arrow(1, True),
    "action_add.png": [(GREEN, circle(0.5, 0.5, 0.42)), (WHITE, rect(0.25, 0.42, 0.75, 0.58)),
                       (WHITE, rect(0.42, 0.25, 0.58, 0.75))],
    "action_delete.png": [(RED, circle(0.5, 0.5, 0.42)), (WHITE, rect(0.25, 0.42, 0.75, 0.58))],
    "action_edit.png": [(ORANGE, line(0.25, 0.75, 0.75, 0.25, 0.16)),
                        (DARK, polygon([(0.14, 0.86), (0.2, 0.64), (0.36, 0.8)])),
                        (RED, line(0.72, 0.28, 0.8, 0.2, 0.16))],
    "base.png": [(GREY, ellipse(0.5, 0.78, 0.32, 0.1)), (GREY, rect(0.18, 0.25, 0.82, 0.78)),
                 (YELLOW, ellipse(0.5, 0.25, 0.32, 0.1)),
                 (DARK, line(0.18, 0.45, 0.82, 0.45, 0.03)), (DARK, line(0.18, 0.62, 0.82, 0.62, 0.03))],
    "file.png": [(DARK, polygon([(0.18, 0.08), (0.62, 0.08), (0.84, 0.3), (0.84, 0.92), (0.18, 0.92)])),
                 (PAPER, polygon([(0.22, 0.12), (0.6, 0.12), (0.8, 0.32), (0.8, 0.88), (0.22, 0.88)])),
                 (GREY, polygon([(0.6, 0.12), (0.8, 0.32), (0.6, 0.32)]))],
    "folder_open.png": [(ORANGE, polygon([(0.08, 0.22), (0.38, 0.22), (0.46, 0.32), (0.86, 0.32),
                                          (0.86, 0.82), (0.08, 0.82)])),
                        (YELLOW, polygon([(0.2, 0.45), (0.96, 0.45), (0.84, 0.82), (0.08, 0.82)]))],
    "save.png": [(BLUE, polygon([(0.12, 0.12), (0.78, 0.12), (0.88, 0.22), (0.88, 0.88), (0.12, 0.88)])),
                 (PAPER, rect(0.26, 0.12, 0.72, 0.4)), (BLUE, rect(0.56, 0.17, 0.66, 0.35)),
                 (WHITE, rect(0.24, 0.55, 0.76, 0.88))],
    "search.png": [(DARK, ring(0.42, 0.42, 0.3, 0.2)), (DARK, line(0.62, 0.62, 0.88, 0.88, 0.14))],
    "info.png": [(BLUE, circle(0.5, 0.5, 0.44)), (WHITE, circle(0.5, 0.28, 0.07)),
                 (WHITE, rect(0.43, 0.42, 0.57, 0.76))],
    "logo64.png": [(BLUE, polygon([(0.5, 0.06), (0.94, 0.4), (0.06, 0.4)])),
                   (PAPER, rect(0.16, 0.4, 0.84, 0.92)), (DARK, rect(0.16, 0.88, 0.84, 0.92)),
                   (ORANGE, rect(0.26, 0.5, 0.48, 0.74)), (YELLOW, rect(0.52, 0.56, 0.74, 0.86)),
                   (GREEN, rect(0.3, 0.76, 0.5, 0.88))],
}

SIZES = {"logo64.png": 64, "search.png": 16}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, layers in ICONS.items():
        with open(os.path.join(here, "icons", name), "wb") as out:
            out.write(render(SIZES.get(name, 24), layers))


if __name__ == "__main__":
    main()
