#!/usr/bin/env python3
"""Draws the window icon: a "Z" monogram on the band colour, 1024 x 1024, 8-bit RGB.

Usage: scripts/make-icon.py assets/icons/zarvon.png
Pure Python (zlib only). Shapes are drawn from signed distances, so edges are anti-aliased.
"""
import math
import struct
import sys
import zlib

SIZE = 1024
BAND = (0xF5, 0xE6, 0xA3)  # the chrome band's default colour
INK = (0x33, 0x33, 0x33)   # the band's text colour
ACCENT = (0xEA, 0x58, 0x0C)


def box(px, py, x0, y0, x1, y1):
    """Signed distance to an axis-aligned box (negative inside)."""
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2, (y1 - y0) / 2
    dx, dy = abs(px - cx) - hx, abs(py - cy) - hy
    outside = math.hypot(max(dx, 0.0), max(dy, 0.0))
    return outside + min(max(dx, dy), 0.0)


def slanted_bar(px, py, ax, ay, bx, by, half, clip):
    """A bar along the line A-B, `half` wide on each side, cut to the box `clip`."""
    lx, ly = bx - ax, by - ay
    length = math.hypot(lx, ly)
    across = abs((px - ax) * ly - (py - ay) * lx) / length - half
    x0, y0, x1, y1 = clip
    return max(across, x0 - px, px - x1, y0 - py, py - y1)


def coverage(d):
    return min(max(0.5 - d, 0.0), 1.0)


def pixel(x, y):
    px, py = x + 0.5, y + 0.5
    z = min(
        box(px, py, 262, 250, 762, 372),
        box(px, py, 262, 652, 762, 774),
        slanted_bar(px, py, 700, 372, 324, 652, 70, (262, 330, 762, 694)),
    )
    underline = box(px, py, 412, 826, 612, 858)
    c = BAND
    for d, ink in ((z, INK), (underline, ACCENT)):
        a = coverage(d)
        if a > 0:
            c = tuple(round(ci * (1 - a) + ii * a) for ci, ii in zip(c, ink))
    return c


def png(path):
    rows = bytearray()
    for y in range(SIZE):
        rows.append(0)  # filter: none
        for x in range(SIZE):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 2, 0, 0, 0)  # 8-bit RGB
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", header))
        f.write(chunk(b"IDAT", zlib.compress(bytes(rows), 9)))
        f.write(chunk(b"IEND", b""))


if __name__ == "__main__":
    png(sys.argv[1] if len(sys.argv) > 1 else "assets/icons/zarvon.png")
