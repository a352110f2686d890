#!/usr/bin/env python3
"""Draws the pictures that ship with Lantern, with nothing but the standard library.

  resources/example/Jupiter.png            the picture in the example chapter's store
  resources/help files/ImageNotFound.gif   shown in place of a picture that cannot be had

Run it after changing a drawing; the files are checked in. The build puts
Jupiter.png into the example chapter's store (resources/pack_chapter.cmake).
"""
import math
import os
import struct
import zlib

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))


def png(path, width, height, pixel):
    """Writes an 8-bit RGBA PNG; pixel(x, y) gives (r, g, b, a)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # no filter
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)

    data = (b'\x89PNG\r\n\x1a\n'
            + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(bytes(rows), 9))
            + chunk(b'IEND', b''))
    with open(path, 'wb') as out:
        out.write(data)


def lzw(indices, min_code_size):
    """The GIF form of LZW: variable-width codes, least significant bit first."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    table = {bytes([i]): i for i in range(clear)}
    width, next_code = min_code_size + 1, end + 1
    bits, bit_count, out = 0, 0, bytearray()

    def emit(code):
        nonlocal bits, bit_count
        bits |= code << bit_count
        bit_count += width
        while bit_count >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            bit_count -= 8

    emit(clear)
    run = b''
    for index in indices:
        longer = run + bytes([index])
        if longer in table:
            run = longer
            continue
        emit(table[run])
        if next_code < 4096:
            table[longer] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear)
            table = {bytes([i]): i for i in range(clear)}
            width, next_code = min_code_size + 1, end + 1
        run = bytes([index])
    if run:
        emit(table[run])
    emit(end)
    if bit_count:
        out.append(bits & 0xFF)
    return bytes(out)


def gif(path, width, height, palette, index):
    """Writes a GIF89a of up to 16 colours; index(x, y) gives the palette entry."""
    colours = list(palette) + [(0, 0, 0)] * (16 - len(palette))
    indices = [index(x, y) for y in range(height) for x in range(width)]
    data = lzw(indices, 4)
    blocks = b''.join(bytes([len(data[i:i + 255])]) + data[i:i + 255] for i in range(0, len(data), 255))
    out = (b'GIF89a' + struct.pack('<HHBBB', width, height, 0xF3, 0, 0)
           + b''.join(bytes(c) for c in colours)
           + b',' + struct.pack('<HHHHB', 0, 0, width, height, 0)
           + bytes([4]) + blocks + b'\x00;')
    with open(path, 'wb') as f:
        f.write(out)


def jupiter(x, y, size=96):
    """Jupiter: cream and brown bands, the Great Red Spot, soft at the rim."""
    samples = []
    for sy in range(4):
        for sx in range(4):
            px = (x + (sx + 0.5) / 4) / size * 2 - 1
            py = (y + (sy + 0.5) / 4) / size * 2 - 1
            r = math.hypot(px, py)
            if r > 0.92:
                samples.append(None)
                continue
            lat = py / 0.92
            band = math.sin(lat * 9.5 + 0.6 * math.sin(px * 3))
            if band > 0.35:
                colour = (222, 196, 150)
            elif band > -0.35:
                colour = (196, 150, 104)
            else:
                colour = (150, 100, 70)
            # The Great Red Spot, south of the equator.
            if ((px - 0.28) / 0.24) ** 2 + ((py - 0.36) / 0.12) ** 2 < 1:
                colour = (190, 70, 50)
            shade = 1 - 0.45 * (r / 0.92) ** 3  # darker towards the rim
            samples.append(tuple(int(c * shade) for c in colour))
    seen = [s for s in samples if s is not None]
    if not seen:
        return (0, 0, 0, 0)
    alpha = 255 * len(seen) // len(samples)
    return tuple(sum(s[i] for s in seen) // len(seen) for i in range(3)) + (alpha,)


def not_found(x, y, size=48):
    """A grey frame with a red cross: no picture here."""
    if x < 2 or y < 2 or x >= size - 2 or y >= size - 2:
        return 1  # frame
    if abs(x - y) <= 2 or abs(x + y - (size - 1)) <= 2:
        return 2  # cross
    return 0


def main():
    png(os.path.join(ROOT, 'resources/example/Jupiter.png'), 96, 96, jupiter)
    help_files = os.path.join(ROOT, 'resources/help files')
    os.makedirs(help_files, exist_ok=True)
    gif(os.path.join(help_files, 'ImageNotFound.gif'), 48, 48,
        [(240, 240, 240), (128, 128, 128), (204, 0, 0)], not_found)


if __name__ == '__main__':
    main()
