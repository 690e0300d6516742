#!/usr/bin/env python3
"""Draws the launcher's logo (256 x 256 RGBA) and writes it as assets/images/logo.png.

The logo is a ring with a flame-like spark inside it on a rounded dark tile. It is drawn with
4 x 4 supersampling so its edges are smooth; the output is deterministic, so re-running the script
gives the same bytes. Needs only the Python standard library.
"""
import math
import struct
import sys
import zlib
from pathlib import Path

SIZE = 256
SAMPLES = 4


def rounded_tile(x, y):
    """Signed distance to a rounded square covering most of the canvas (negative inside)."""
    half, radius = 118.0, 44.0
    qx, qy = abs(x - 128) - (half - radius), abs(y - 128) - (half - radius)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def spark(x, y):
    """True inside a four-pointed spark whose points curve inwards."""
    dx, dy = abs(x - 128) / 58.0, abs(y - 132) / 74.0
    return dx <= 1 and dy <= 1 and math.sqrt(dx) + math.sqrt(dy) <= 1.0


def colour_at(x, y):
    """Straight RGBA of one sample point, alpha 0 outside the tile."""
    if rounded_tile(x, y) > 0:
        return (0, 0, 0, 0)
    # Tile: deep blue-violet, lighter towards the top.
    t = y / SIZE
    base = (int(38 + 18 * (1 - t)), int(30 + 10 * (1 - t)), int(72 + 40 * (1 - t)), 255)
    r = math.hypot(x - 128, y - 128)
    if 78 <= r <= 96:
        # Ring: gold, shaded around its circumference.
        shade = 0.75 + 0.25 * math.cos(math.atan2(y - 128, x - 128) + math.pi / 4)
        return (int(240 * shade), int(178 * shade), int(64 * shade), 255)
    if spark(x, y):
        glow = max(0.0, 1.0 - math.hypot(x - 128, y - 132) / 70.0)
        return (255, int(200 + 55 * glow), int(120 + 135 * glow), 255)
    return base


def render():
    rows = []
    step = 1.0 / SAMPLES
    for py in range(SIZE):
        row = bytearray([0])  # PNG filter type "none"
        for px in range(SIZE):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    r, g, b, a = colour_at(px + (sx + 0.5) * step, py + (sy + 0.5) * step)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            alpha = acc[3] / (SAMPLES * SAMPLES)
            if acc[3] == 0:
                row += bytes(4)
            else:
                row += bytes([round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]), round(alpha)])
        rows.append(bytes(row))
    return b"".join(rows)


def png(pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b"")


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "assets/images/logo.png"
    out.write_bytes(png(render()))


if __name__ == "__main__":
    main()
