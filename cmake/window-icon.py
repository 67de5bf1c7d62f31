#!/usr/bin/python3
"""Writes the window's icon as a C++ header: the icon's PNGs, as rsvg-convert draws them
for the install tree, turned into the numbers X window managers read from _NET_WM_ICON
(for each image its width, its height, then one 0xAARRGGBB number a pixel, straight alpha,
row by row from the top).

Only the standard library: the program gains no dependency and the build only this
interpreter. It reads the PNGs rsvg-convert writes (8-bit RGBA, not interlaced) and
refuses any other kind rather than guess at it.

Usage: window-icon.py header.h image.png...
"""
import struct
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
RGBA, CHANNELS = 6, 4


def fail(message):
    print(f"window-icon: {message}", file=sys.stderr)
    sys.exit(1)


def chunks(data, path):
    """The (type, body) of each chunk, its checksum checked."""
    at = len(SIGNATURE)
    while at < len(data):
        if at + 8 > len(data):
            fail(f"{path}: cut off in a chunk header")
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        stored = data[at + 8 + length:at + 12 + length]
        if len(body) != length or len(stored) != 4:
            fail(f"{path}: cut off in a {kind!r} chunk")
        if zlib.crc32(kind + body) != struct.unpack(">I", stored)[0]:
            fail(f"{path}: the {kind!r} chunk's checksum is wrong")
        yield kind, body
        at += 12 + length


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


# What each of PNG's row filters predicts a byte from: the byte to its left, the one
# above it and the one above that left one.
PREDICTORS = (
    lambda left, up, upper_left: 0,
    lambda left, up, upper_left: left,
    lambda left, up, upper_left: up,
    lambda left, up, upper_left: (left + up) // 2,
    paeth,
)


def unfilter(raw, width, height, path):
    """The image's bytes, each row's filter undone."""
    stride = width * CHANNELS
    if len(raw) != height * (stride + 1):
        fail(f"{path}: {len(raw)} bytes of image data, not {height * (stride + 1)}")
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        if kind >= len(PREDICTORS):
            fail(f"{path}: row {y} has the unknown filter {kind}")
        predict = PREDICTORS[kind]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = row[i - CHANNELS] if i >= CHANNELS else 0
            upper_left = previous[i - CHANNELS] if i >= CHANNELS else 0
            row[i] = (row[i] + predict(left, previous[i], upper_left)) & 0xFF
        rows.append(row)
        previous = row
    return b"".join(rows)


def read_png(path):
    """(width, height, RGBA bytes)."""
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(SIGNATURE):
        fail(f"{path}: not a PNG")
    header, compressed = None, bytearray()
    for kind, body in chunks(data, path):
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
    if header is None:
        fail(f"{path}: no IHDR chunk")
    width, height, depth, colour, _, _, interlace = header
    if (depth, colour, interlace) != (8, RGBA, 0):
        fail(f"{path}: depth {depth}, colour type {colour}, interlace {interlace}; "
             "only 8-bit RGBA without interlacing is read")
    try:
        raw = zlib.decompress(bytes(compressed))
    except zlib.error as error:
        fail(f"{path}: the image data does not inflate: {error}")
    return width, height, unfilter(raw, width, height, path)


def cardinals(width, height, rgba):
    numbers = [width, height]
    for i in range(0, len(rgba), CHANNELS):
        r, g, b, a = rgba[i:i + CHANNELS]
        numbers.append(a << 24 | r << 16 | g << 8 | b)
    return numbers


def main():
    if len(sys.argv) < 3:
        fail("usage: window-icon.py header.h image.png...")
    output, images = sys.argv[1], sys.argv[2:]
    numbers = []
    for path in images:
        numbers += cardinals(*read_png(path))
    lines = [", ".join(f"0x{n:08x}" for n in numbers[i:i + 8]) for i in range(0, len(numbers), 8)]
    with open(output, "w") as f:
        f.write("// Written by cmake/window-icon.py from the icon's PNGs; not to be edited.\n"
                "#pragma once\n#include <cstdint>\n\n"
                "// _NET_WM_ICON's numbers: width, height and 0xAARRGGBB pixels, image after image.\n"
                "inline constexpr std::uint32_t windowIcon[] = {\n")
        f.write(",\n".join(f"    {line}" for line in lines))
        f.write("\n};\n")


main()
