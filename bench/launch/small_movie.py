#!/usr/bin/env python3
"""Writes the launch benchmark's movie: a 550 x 400 stage at 24 fps with one
filled square and a frame script that traces "hi" (an ActionScript 1/2 movie,
so the script machine is set up before the first picture).
Usage: bench/launch/small_movie.py out.swf"""
import struct
import sys


class Bits:
    def __init__(self):
        self.bits = []

    def unsigned(self, value, count):
        for i in range(count - 1, -1, -1):
            self.bits.append((value >> i) & 1)

    def signed(self, value, count):
        self.unsigned(value & ((1 << count) - 1), count)

    def bytes(self):
        padded = self.bits + [0] * ((-len(self.bits)) % 8)
        return bytes(int("".join(map(str, padded[i:i + 8])), 2) for i in range(0, len(padded), 8))


def bit_count(*values):
    count = 1
    for value in values:
        while not -(1 << (count - 1)) <= value < (1 << (count - 1)):
            count += 1
    return count


def rect(x0, x1, y0, y1):
    bits = Bits()
    count = bit_count(x0, x1, y0, y1)
    bits.unsigned(count, 5)
    for value in (x0, x1, y0, y1):
        bits.signed(value, count)
    return bits.bytes()


def tag(code, body):
    if len(body) < 63:
        return struct.pack("<H", code << 6 | len(body)) + body
    return struct.pack("<HI", code << 6 | 63, len(body)) + body


def square_shape():
    # One solid fill, no line styles, one fill bit; a move to (1000, 1000) and four edges.
    shape = struct.pack("<H", 1) + rect(0, 4000, 0, 4000) + bytes([1, 0x00, 0x20, 0x80, 0xFF, 0, 0x10])
    bits = Bits()
    for flag in (0, 0, 0, 1, 0, 1):  # style change: fill style 1 and a move
        bits.unsigned(flag, 1)
    count = bit_count(1000)
    bits.unsigned(count, 5)
    bits.signed(1000, count)
    bits.signed(1000, count)
    bits.unsigned(1, 1)
    for dx, dy in ((2000, 0), (0, 2000), (-2000, 0), (0, -2000)):
        count = bit_count(dx, dy)
        bits.unsigned(1, 1)  # edge
        bits.unsigned(1, 1)  # straight
        bits.unsigned(count - 2, 4)
        bits.unsigned(0, 1)  # vertical or horizontal
        bits.unsigned(1 if dy else 0, 1)
        bits.signed(dy if dy else dx, count)
    bits.unsigned(0, 6)  # end of shape
    return shape + bits.bytes()


def main():
    actions = bytes([0x96]) + struct.pack("<H", 4) + b"\x00hi\x00" + bytes([0x26, 0x00])  # push "hi", trace
    body = rect(0, 550 * 20, 0, 400 * 20) + struct.pack("<HH", 24 << 8, 1)
    body += tag(9, bytes([255, 255, 255]))
    body += tag(2, square_shape())
    body += tag(26, bytes([0x06]) + struct.pack("<HH", 1, 1) + b"\x00")
    body += tag(12, actions)
    body += tag(1, b"") + tag(0, b"")
    with open(sys.argv[1], "wb") as out:
        out.write(b"FWS" + bytes([8]) + struct.pack("<I", 8 + len(body)) + body)


if __name__ == "__main__":
    main()
