#!/usr/bin/env python3
"""Writes the project's sample pictures: the small pictures the picture
server's tests decode and draw, the demo's sample scene, and the server's icon.
Only the standard library is used; BMP, PNG and ICO are written by hand.

    python3 scripts/make_sample_pictures.py
"""
import os
import struct
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

RED, GREEN, BLUE, YELLOW = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0)
WHITE = (255, 255, 255)


def ppm(dpi):
    """Pixels per metre of a resolution in dots per inch."""
    return round(dpi / 0.0254)


def quadrants(width, height, corners):
    """Rows (top first) of a picture split into four coloured quadrants:
    corners = (top left, top right, bottom left, bottom right)."""
    rows = []
    for y in range(height):
        top = y < height // 2
        row = []
        for x in range(width):
            left = x < width // 2
            row.append(corners[(0 if top else 2) + (0 if left else 1)])
        rows.append(row)
    return rows


def bmp24(rows, pels_per_metre):
    height, width = len(rows), len(rows[0])
    stride = (width * 3 + 3) & ~3
    pixels = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        pixels += line + bytes(stride - len(line))
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(pixels),
                       pels_per_metre, pels_per_metre, 0, 0)
    header = struct.pack('<2sIHHI', b'BM', 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return header + info + bytes(pixels)


def bmp_rle8(rows, pels_per_metre):
    """An 8-bit run-length encoded BMP; the colours of `rows` make the palette."""
    height, width = len(rows), len(rows[0])
    palette = sorted({c for row in rows for c in row})
    assert len(palette) <= 256
    index = {c: i for i, c in enumerate(palette)}
    data = bytearray()
    for row in reversed(rows):
        x = 0
        while x < width:
            run = 1
            while x + run < width and run < 255 and row[x + run] == row[x]:
                run += 1
            data += bytes((run, index[row[x]]))
            x += run
        data += b'\x00\x00'  # end of line
    data[-2:] = b'\x00\x01'  # end of bitmap
    colours = b''.join(bytes((b, g, r, 0)) for r, g, b in palette)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 8, 1, len(data),
                       pels_per_metre, pels_per_metre, len(palette), 0)
    offset = 14 + len(info) + len(colours)
    header = struct.pack('<2sIHHI', b'BM', offset + len(data), 0, 0, offset)
    return header + info + colours + bytes(data)


def png(rows, pels_per_metre):
    height, width = len(rows), len(rows[0])

    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))

    raw = b''.join(b'\x00' + bytes(v for pixel in row for v in pixel) for row in rows)
    return (b'\x89PNG\r\n\x1a\n'
            + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
            + chunk(b'pHYs', struct.pack('>IIB', pels_per_metre, pels_per_metre, 1))
            + chunk(b'IDAT', zlib.compress(raw, 9))
            + chunk(b'IEND', b''))


def ico(rows):
    """A one-image icon: a 32-bit DIB with an all-opaque mask."""
    height, width = len(rows), len(rows[0])
    pixels = b''.join(bytes((b, g, r, 255)) for row in reversed(rows) for r, g, b in row)
    mask = bytes(((width + 31) // 32) * 4 * height)
    info = struct.pack('<IiiHHIIiiII', 40, width, height * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    image = info + pixels + mask
    return struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', width, height, 0, 0, 1, 32, len(image), 6 + 16) + image


def scene(width, height):
    """A sunny landscape: sky, sun, two hills, a house with a red roof, a tree."""
    sky_top, sky_bottom = (70, 130, 220), (190, 225, 250)
    rows = []
    for y in range(height):
        t = y / height
        sky = tuple(round(a + (b - a) * t) for a, b in zip(sky_top, sky_bottom))
        row = []
        for x in range(width):
            c = sky
            if (x - 520) ** 2 + (y - 90) ** 2 < 50 ** 2:
                c = (255, 220, 60)
            far_hill = 330 - 60 * (1 - ((x - 180) / 260) ** 2)
            if y > far_hill:
                c = (90, 170, 80)
            near_hill = 370 - 50 * (1 - ((x - 470) / 300) ** 2)
            if y > near_hill:
                c = (60, 140, 50)
            if 200 <= x < 330 and 260 <= y < 360:
                c = (240, 230, 200)
                if 250 <= x < 280 and 310 <= y < 360:
                    c = (120, 70, 40)
                if (215 <= x < 240 or 290 <= x < 315) and 280 <= y < 305:
                    c = (150, 200, 255)
            if 190 <= x < 340 and 200 <= y < 260 and abs(x - 265) * 60 < (y - 200) * 75:
                c = (200, 40, 40)
            if 440 <= x < 452 and 290 <= y < 350:
                c = (110, 70, 40)
            if (x - 446) ** 2 + (y - 270) ** 2 < 34 ** 2:
                c = (30, 110, 40)
            if y >= 440:
                c = (110, 90, 60) if (x // 40 + y // 20) % 2 else (130, 105, 70)
            row.append(c)
        rows.append(row)
    return rows


def write(relative, data):
    path = os.path.join(ROOT, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)


def main():
    corners = (RED, GREEN, BLUE, YELLOW)
    mirrored = (GREEN, RED, YELLOW, BLUE)
    picture = quadrants(64, 48, corners)
    write('tests/data/quadrants.bmp', bmp24(picture, ppm(96)))
    write('tests/data/quadrants_300dpi.bmp', bmp24(picture, ppm(300)))
    write('tests/data/quadrants_no_resolution.bmp', bmp24(picture, 0))
    write('tests/data/quadrants_rle8.bmp', bmp_rle8(picture, ppm(96)))
    write('tests/data/quadrants_mirrored.bmp', bmp24(quadrants(64, 48, mirrored), ppm(96)))
    write('tests/data/quadrants.png', png(picture, ppm(96)))
    write('tests/data/quadrants_150dpi.png', png(picture, ppm(150)))
    # Bytes that no codec takes, under a picture's extension, and a PNG whose
    # pixel data is cut off.
    write('tests/data/not_a_picture.bmp', b'This is a text file, not a picture.\r\n')
    write('tests/data/truncated.png', png(picture, ppm(96))[:60])

    sample = scene(640, 480)
    write('samples/sample_picture.png', png(sample, ppm(96)))
    write('samples/sample_picture.bmp', bmp_rle8(sample, ppm(96)))

    icon = quadrants(32, 32, corners)
    write('servers/picture_server/picture_server.ico', ico(icon))


if __name__ == '__main__':
    main()
