#!/usr/bin/env python3
"""Writes GIF files of many small frames, the case where what a reader and decoder spend per
frame counts most: frames at random places on a 200 x 200 screen, each with a graphic control
block, all with the one global colour table, the pixels runs of one colour broken by noise.

    bench/small_frame_gifs.py FOLDER

writes FOLDER/tiny_deltas.gif (1,000 frames of 1 to 12 pixels a side), small_deltas.gif (400 of 4
to 40) and small_noisy.gif (100 of 24 x 24, every pixel random). The same files on every run.
"""
import os
import random
import struct
import sys


def lzw(pixels, code_size):
    """The LZW codes of pixels (GIF's variant, a clear code first), packed into bytes."""
    clear = 1 << code_size
    out = bytearray()
    bits = 0
    count = 0

    def emit(code, width):
        nonlocal bits, count
        bits |= code << count
        count += width
        while count >= 8:
            out.append(bits & 255)
            bits >>= 8
            count -= 8

    table = {}
    next_code = clear + 2
    width = code_size + 1
    emit(clear, width)
    current = None
    for pixel in pixels:
        if current is None:
            current = (pixel,)
            continue
        longer = current + (pixel,)
        if longer in table:
            current = longer
            continue
        emit(table[current] if len(current) > 1 else current[0], width)
        if next_code < 4096:
            table[longer] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear, width)
            table = {}
            next_code = clear + 2
            width = code_size + 1
        current = (pixel,)
    if current is not None:
        emit(table[current] if len(current) > 1 else current[0], width)
    emit(clear + 1, width)
    if count:
        out.append(bits & 255)
    return bytes(out)


def sub_blocks(data):
    out = bytearray()
    for at in range(0, len(data), 255):
        block = data[at:at + 255]
        out.append(len(block))
        out += block
    out.append(0)
    return bytes(out)


def make(path, frames, smallest, largest, change, seed, width=200, height=200):
    rnd = random.Random(seed)
    gif = bytearray(b"GIF89a" + struct.pack("<HHBBB", width, height, 0xF7, 0, 0))
    for i in range(256):
        gif += bytes((i, (i * 7) & 255, (i * 13) & 255))
    gif += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    for _ in range(frames):
        w = rnd.randint(smallest, largest)
        h = rnd.randint(smallest, largest)
        x = rnd.randint(0, width - w)
        y = rnd.randint(0, height - h)
        gif += b"\x21\xf9\x04\x05" + struct.pack("<H", 4) + b"\x00\x00"
        gif += b"\x2c" + struct.pack("<HHHHB", x, y, w, h, 0)
        pixels = []
        colour = rnd.randrange(256)
        for _ in range(w * h):
            if rnd.random() < change:
                colour = rnd.randrange(256)
            pixels.append(colour)
        gif += b"\x08" + sub_blocks(lzw(pixels, 8))
    gif += b"\x3b"
    with open(path, "wb") as out:
        out.write(gif)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: small_frame_gifs.py FOLDER")
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    make(os.path.join(folder, "small_noisy.gif"), 100, 24, 24, 1.0, 1)
    make(os.path.join(folder, "small_deltas.gif"), 400, 4, 40, 0.3, 2)
    make(os.path.join(folder, "tiny_deltas.gif"), 1000, 1, 12, 0.5, 3)
