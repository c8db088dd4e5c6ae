#!/usr/bin/env python3
"""Draws the programs' icon, dist/windows/vestrel.ico: a little walking
figure over the crosshair that the viewer puts on a costume's reference
point, as 16-pixel pixel art scaled to 16, 32 and 48 pixels (32-bit
colour with alpha, in the ICO's BMP form, which every Windows reads).

    tools/make_icon.py dist/windows/vestrel.ico

The icon is checked in; run this again after changing the drawing."""
import struct
import sys

# One letter per pixel: . clear, b the tile, c the crosshair, and the
# figure: h hair, s skin, t shirt, p trousers, k shoes.
ART = [
    "................",
    ".bbbbbbbbbbbbbb.",
    ".bbbbbbhhbbbbbb.",
    ".bbbbbhhhhbbbbb.",
    ".bbbbbhssbbbbbb.",
    ".bbbbbbssbbbbbb.",
    ".bbbbbttttbbbbb.",
    ".bbbbtttttsbbbb.",
    ".ccccsttttccccc.",
    ".bbbbbttttbbbbb.",
    ".bbbbbppppbbbbb.",
    ".bbbbbpbbpbbbbb.",
    ".bbbbppbbppbbbb.",
    ".bbbbkkbcbkkbbb.",
    ".bbbbbbbbbbbbbb.",
    "................",
]
COLOURS = {  # RGBA
    ".": (0, 0, 0, 0),
    "b": (32, 40, 72, 255),
    "c": (160, 170, 190, 255),
    "h": (110, 60, 20, 255),
    "s": (240, 190, 150, 255),
    "t": (230, 120, 30, 255),
    "p": (40, 120, 160, 255),
    "k": (20, 20, 20, 255),
}


def image(size):
    """The BMP form of one ICO image: a header, the pixels bottom-up in
    BGRA, then an AND mask (all zero: the alpha says what is clear)."""
    scale = size // len(ART)
    rows = []
    for y in reversed(range(size)):
        row = b""
        for x in range(size):
            r, g, b, a = COLOURS[ART[y // scale][x // scale]]
            row += bytes((b, g, r, a))
        rows.append(row)
    mask_row = ((size + 31) // 32) * 4
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    return header + b"".join(rows) + bytes(mask_row * size)


def main():
    for y, line in enumerate(ART):
        if len(line) != 16:
            raise SystemExit(f"row {y} is {len(line)} wide")
    sizes = [16, 32, 48]
    images = [image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for size, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
