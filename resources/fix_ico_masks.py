#!/usr/bin/env python3
"""Fills the AND masks of 32-bit BMP entries of .ico files from their alpha channel.

ImageMagick writes an all-opaque mask; Windows then relies on alpha alone, but code
paths that use the mask (Wine's icon stretching among them) paint the transparent
corners black.
"""
import struct
import sys


def fix(path):
    data = bytearray(open(path, 'rb').read())
    count = struct.unpack_from('<H', data, 4)[0]
    for i in range(count):
        _, _, _, _, _, _, _, offset = struct.unpack_from('<BBBBHHII', data, 6 + 16 * i)
        if data[offset:offset + 4] == b'\x89PNG':
            continue
        width, height2, _, bits = struct.unpack_from('<iiHH', data, offset + 4)
        if bits != 32:
            continue
        height = height2 // 2
        colour = offset + 40
        mask = colour + width * height * 4
        stride = ((width + 31) // 32) * 4
        for y in range(height):  # both bitmaps are stored bottom-up
            for x in range(width):
                alpha = data[colour + (y * width + x) * 4 + 3]
                byte = mask + y * stride + x // 8
                bit = 0x80 >> (x % 8)
                if alpha < 128:
                    data[byte] |= bit
                else:
                    data[byte] &= ~bit & 0xFF
    open(path, 'wb').write(bytes(data))


for name in sys.argv[1:]:
    fix(name)
