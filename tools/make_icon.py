#!/usr/bin/env python3
"""Draws the programs' icon, dist/windows/vestrel.ico: a little walking
figure over the crosshair that the viewer puts on a costume's reference
point, as 16-pixel pixel art scaled to 16, 32, 48 and 256 pixels, in
32-bit colour with alpha: the small sizes in the ICO's BMP form, which
every Windows reads, the 256-pixel one (Explorer's large icons and
high-dpi screens) as a PNG image inside the ICO, the form Windows
expects for that size.

    tools/make_icon.py dist/windows/vestrel.ico

The icon is checked in; run this again after changing the drawing."""
import struct
import sys
import zlib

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


# The sizes in the icon, and the first one stored as PNG.
SIZES = [16, 32, 48, 256]
PNG_FROM = 256


def pixel(size, x, y):
    """The RGBA colour at (x, y) of the drawing scaled to size."""
    scale = size // len(ART)
    return COLOURS[ART[y // scale][x // scale]]


def bmp_image(size):
    """The BMP form of one ICO image: a header, the pixels bottom-up in
    BGRA, then an AND mask (all zero: the alpha says what is clear)."""
    rows = []
    for y in reversed(range(size)):
        row = b""
        for x in range(size):
            r, g, b, a = pixel(size, x, y)
            row += bytes((b, g, r, a))
        rows.append(row)
    mask_row = ((size + 31) // 32) * 4
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    return header + b"".join(rows) + bytes(mask_row * size)


def png_image(size):
    """A PNG file of the drawing at size: 8-bit RGBA, rows top-down, each
    with filter byte 0."""
    raw = b"".join(b"\0" + b"".join(bytes(pixel(size, x, y)) for x in range(size)) for y in range(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    for y, line in enumerate(ART):
        if len(line) != 16:
            raise SystemExit(f"row {y} is {len(line)} wide")
    images = [png_image(s) if s >= PNG_FROM else bmp_image(s) for s in SIZES]
    out = struct.pack("<HHH", 0, 1, len(SIZES))
    offset = 6 + 16 * len(SIZES)
    for size, data in zip(SIZES, images):
        # A size of 256 is written as 0 in the directory's byte.
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
