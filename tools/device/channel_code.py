#!/usr/bin/env python3
"""Reads which camera a picture of tolvik-device's test pattern shows, from a
PNG (a screenshot of the client, or a decoded frame): the top sixth of the
picture area is four equal cells holding the bits of the camera's selection
number (0-15), most significant first; a 1 cell is white on its left half
and black on its right half, a 0 cell the reverse.

    channel_code.py FILE.png [X Y WIDTH HEIGHT]

prints the number, or -1 when the area holds no code. From Python:
read_png(path) gives (width, height, brightness(x, y)), and
read_channel_code(brightness, x, y, width, height) the number.
Only the standard library is used; PNGs of 8 bits per sample, grey, RGB or
RGBA, not interlaced, as Qt and ffmpeg write them.
"""
import struct
import sys
import zlib

BITS = 4
THRESHOLD = 48  # the halves of a cell differ by at least this much (0-255)


def read_png(path):
    """Returns (width, height, brightness) where brightness(x, y) is 0-255."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + " is not a PNG")
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    channels = {0: 1, 2: 3, 4: 2, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace:
        raise ValueError(path + ": only 8-bit grey, RGB or RGBA PNGs without interlacing")
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for r in range(height):
        kind = raw[r * (stride + 1)]
        line = bytearray(raw[r * (stride + 1) + 1:(r + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        previous = line

    def brightness(x, y):
        px = rows[y][x * channels:x * channels + channels]
        if channels < 3:
            return px[0]
        return (77 * px[0] + 150 * px[1] + 29 * px[2]) >> 8

    return width, height, brightness


def read_channel_code(brightness, x, y, width, height):
    """The camera number the area [x, x + width) x [y, y + height) shows, or -1."""
    strip = max(1, height // 6)
    cy = y + strip // 2
    ry = strip // 6

    def mean(cx, rx):
        values = [brightness(c, r) for r in range(cy - ry, cy + ry + 1)
                  for c in range(cx - rx, cx + rx + 1)]
        return sum(values) // len(values)

    number = 0
    for i in range(BITS):
        left, right = width * i // BITS, width * (i + 1) // BITS
        cell = right - left
        a = mean(x + left + cell // 4, cell // 10)
        b = mean(x + left + cell * 3 // 4, cell // 10)
        if abs(a - b) < THRESHOLD:
            return -1
        number = number * 2 + (1 if a > b else 0)
    return number


def main():
    if len(sys.argv) not in (2, 6):
        sys.exit(__doc__)
    width, height, brightness = read_png(sys.argv[1])
    x, y, w, h = (int(v) for v in sys.argv[2:]) if len(sys.argv) == 6 else (0, 0, width, height)
    if x < 0 or y < 0 or w < 4 or h < 6 or x + w > width or y + h > height:
        sys.exit("channel_code: the area lies outside the %dx%d picture" % (width, height))
    print(read_channel_code(brightness, x, y, w, h))


if __name__ == "__main__":
    main()
