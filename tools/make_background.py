#!/usr/bin/env python3
"""Draws the demo background image (925 x 720 RGB) that the demo game server serves.

That is the size of the launcher screen's background area (its 1280 x 720 window less the
355 px sidebar), so the picture fills it unscaled and the moon stays round.

A dusk sky over three ridges of hills, lighter towards the horizon, with a pale moon. The output
is deterministic. Needs only the Python standard library.

usage: make_background.py OUT.png
"""
import math
import struct
import sys
import zlib
from pathlib import Path

WIDTH, HEIGHT = 925, 720
MOON = (708.0, 170.0, 46.0)


def ridge(x, base, amplitude, phase):
    """Height of a hill line at column x."""
    return base - amplitude * (0.6 * math.sin(x / 173.0 + phase) + 0.4 * math.sin(x / 61.0 + 2 * phase))


def row_bytes(y, ridges):
    t = y / HEIGHT
    sky = (int(24 + 90 * t), int(20 + 48 * t), int(58 + 60 * t))
    out = bytearray(b"\x00")  # filter type: none
    mx, my, mr = MOON
    for x in range(WIDTH):
        colour = sky
        d = math.hypot(x - mx, y - my)
        if d < mr + 30:
            glow = max(0.0, (mr + 30 - d) / 30 * 0.35)
            colour = tuple(int(c + (255 - c) * glow) for c in sky)
        # The moon's edge is blended over one pixel, so its rim is smooth rather than stepped.
        cover = min(1.0, max(0.0, mr + 0.5 - d))
        if cover > 0:
            colour = tuple(int(round(c + (m - c) * cover)) for c, m in zip(colour, (236, 228, 206)))
        for line, shade in ridges:
            if y >= line[x]:
                colour = shade
        out += bytes(colour)
    return bytes(out)


def png(rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    ridges = [
        ([ridge(x, 470, 40, 0.3) for x in range(WIDTH)], (58, 44, 92)),
        ([ridge(x, 560, 55, 1.7) for x in range(WIDTH)], (40, 30, 66)),
        ([ridge(x, 650, 35, 4.1) for x in range(WIDTH)], (22, 17, 38)),
    ]
    out = Path(sys.argv[1])
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_bytes(png(row_bytes(y, ridges) for y in range(HEIGHT)))


if __name__ == "__main__":
    main()
