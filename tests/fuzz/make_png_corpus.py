#!/usr/bin/env python3
"""Writes the PNG fuzz target's seed corpus (corpus-png/): tiny files, each a case of its own."""
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus-png")


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, colour, lines, depth=8, interlace=0, extra=b"", pieces=1):
    header = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace)
    stream = zlib.compress(lines, 9)
    size = -(-len(stream) // pieces)
    idat = b"".join(chunk(b"IDAT", stream[at:at + size]) for at in range(0, len(stream), size))
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra + idat + chunk(b"IEND", b"")


def pixels(width, height, channels, seed):
    return [bytes((x * 37 + y * 91 + c * 53 + seed) & 0xFF for x in range(width) for c in range(channels))
            for y in range(height)]


def filtered(rows, filters, channels):
    """The rows with each its filter (taken in turn from filters) applied."""
    out = b""
    above = bytes(len(rows[0]))
    for y, row in enumerate(rows):
        kind = filters[y % len(filters)]
        line = bytearray()
        for i, value in enumerate(row):
            left = row[i - channels] if i >= channels else 0
            up = above[i]
            corner = above[i - channels] if i >= channels else 0
            if kind == 0:
                predicted = 0
            elif kind == 1:
                predicted = left
            elif kind == 2:
                predicted = up
            elif kind == 3:
                predicted = (left + up) // 2
            else:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predicted = left if pa <= pb and pa <= pc else up if pb <= pc else corner
            line.append((value - predicted) & 0xFF)
        out += bytes([kind]) + bytes(line)
        above = row
    return out


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(data)


os.makedirs(HERE, exist_ok=True)
names = ["none", "sub", "up", "average", "paeth"]
for kind, name in enumerate(names):
    write(f"rgb-{name}.png", png(8, 5, 2, filtered(pixels(8, 5, 3, kind), [kind], 3)))
write("rgba-every-filter.png", png(7, 5, 6, filtered(pixels(7, 5, 4, 9), [0, 1, 2, 3, 4], 4)))
write("rgb-three-idat.png", png(9, 6, 2, filtered(pixels(9, 6, 3, 5), [4, 1, 3], 3), pieces=3))
write("rgba-text-chunk.png", png(4, 4, 6, filtered(pixels(4, 4, 4, 2), [2], 4),
                                 extra=chunk(b"tEXt", b"Software\0fuzz")))
# What Qt alone reads: interlaced, palette, 16-bit.
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def interlaced(rows, width, height, channels):
    """The rows in Adam7's seven passes, each line unfiltered."""
    out = b""
    for x0, y0, dx, dy in ADAM7:
        for y in range(y0, height, dy):
            line = b"".join(rows[y][x * channels:(x + 1) * channels] for x in range(x0, width, dx))
            if line:
                out += b"\0" + line
    return out


write("rgb-interlaced.png", png(8, 8, 2, interlaced(pixels(8, 8, 3, 3), 8, 8, 3), interlace=1))
palette = chunk(b"PLTE", bytes(range(12)))
write("palette.png", png(6, 4, 3, b"".join(b"\0" + bytes((x + y) % 4 for x in range(6)) for y in range(4)),
                         extra=palette))
write("rgb-16-bit.png", png(4, 3, 2, filtered(pixels(4, 3, 6, 7), [1, 4, 2], 6), depth=16))
write("rgb-key-colour.png", png(4, 4, 2, filtered(pixels(4, 4, 3, 1), [0], 3),
                                extra=chunk(b"tRNS", bytes(6))))
# Not a PNG: pictures the target describes and writes itself (width, height, kind, storage,
# then the filtered lines).
write("described-rgb", bytes([7, 4, 0, 0x0A]) + filtered(pixels(8, 5, 3, 4), [0, 1, 2, 3, 4], 3))
write("described-rgba-pieces", bytes([5, 5, 1, 0x0B]) + filtered(pixels(6, 6, 4, 8), [4, 3, 2, 1], 4))
