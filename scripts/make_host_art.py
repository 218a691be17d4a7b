#!/usr/bin/env python3
"""Generate the OLE container's image resources for the host resource DLL.

Writes into host/res/art/ (next to this script's parent folder):

  ole_cont_obj.ico           16x16 + 32x32, 32-bit BGRA DIB entries with AND mask
  ole_cont_sapobj.ico        same glyph, alternative colour scheme
  ole_cont_ribbon_small.bmp  16x16, 24-bit, on a light grey background
  ole_cont_ribbon_large.bmp  32x32, 24-bit, on a light grey background

The glyph is a document page with a folded top-right corner, a few text
lines and an embedded object (a framed picture of a hill under a sun).
Only the standard library is used.
"""

import struct
from pathlib import Path

OUT_DIR = Path(__file__).resolve().parent.parent / "host" / "res" / "art"

TRANSPARENT = (0, 0, 0, 0)
RIBBON_BACKGROUND = (192, 192, 192)

# Colours are (r, g, b); every drawn pixel is fully opaque.
PALETTE_OBJ = {
    "outline": (64, 64, 64),
    "paper": (255, 255, 255),
    "fold": (224, 224, 224),
    "text": (140, 140, 140),
    "frame": (30, 80, 200),
    "sky": (170, 210, 255),
    "hill": (40, 160, 50),
    "sun": (255, 215, 0),
}

PALETTE_ALTERNATE = dict(
    PALETTE_OBJ,
    text=(150, 110, 70),
    frame=(190, 85, 0),
    sky=(255, 238, 170),
    hill=(240, 170, 30),
    sun=(215, 40, 30),
)

# Hand-tuned geometry per size so the 16x16 glyph stays crisp instead of
# being a scaled-down copy of the 32x32 one.
#   page: (left, top, right, bottom), inclusive
#   fold: length of the folded corner's legs
#   text: (y, x_from, x_to) for each text line
#   object: (left, top, right, bottom) of the embedded object's frame
#   sun: (cx, cy, radius) inside the object; hill: (cx, cy, rx, ry)
LAYOUTS = {
    16: {
        "page": (2, 0, 13, 15),
        "fold": 4,
        "text": [(3, 4, 8), (5, 4, 11)],
        "object": (4, 7, 11, 13),
        "sun": (9.5, 8.5, 1.0),
        "hill": (6.5, 13, 4.0, 3.2),
    },
    32: {
        "page": (4, 1, 27, 30),
        "fold": 7,
        "text": [(5, 8, 18), (8, 8, 23), (11, 8, 23)],
        "object": (8, 15, 23, 27),
        "sun": (19, 19, 2.0),
        "hill": (13, 27, 6.5, 5.0),
    },
}


class Canvas:
    """A small RGBA pixel grid, row 0 at the top."""

    def __init__(self, size):
        self.size = size
        self.pixels = [[TRANSPARENT] * size for _ in range(size)]

    def put(self, x, y, rgb):
        if 0 <= x < self.size and 0 <= y < self.size:
            self.pixels[y][x] = rgb + (255,)

    def get(self, x, y):
        return self.pixels[y][x]


def draw_page(canvas, layout, pal):
    """White sheet with a dark outline; the top-right corner is cut off."""
    left, top, right, bottom = layout["page"]
    fold = layout["fold"]
    for y in range(top, bottom + 1):
        # Right edge walks along the diagonal until the fold ends.
        edge = min(right, right - fold + (y - top))
        for x in range(left, edge + 1):
            on_border = x in (left, edge) or y in (top, bottom)
            canvas.put(x, y, pal["outline"] if on_border else pal["paper"])


def draw_fold(canvas, layout, pal):
    """The folded-over corner flap, lying inside the cut corner."""
    _, top, right, _ = layout["page"]
    fold = layout["fold"]
    x0 = right - fold
    for y in range(top, top + fold + 1):
        for x in range(x0, x0 + (y - top) + 1):
            on_border = x == x0 or y == top + fold or x == x0 + (y - top)
            canvas.put(x, y, pal["outline"] if on_border else pal["fold"])


def draw_text_lines(canvas, layout, pal):
    for y, x_from, x_to in layout["text"]:
        for x in range(x_from, x_to + 1):
            canvas.put(x, y, pal["text"])


def draw_object(canvas, layout, pal):
    """A framed little picture: sky, a sun and a hill."""
    left, top, right, bottom = layout["object"]
    sx, sy, sr = layout["sun"]
    hx, hy, hrx, hry = layout["hill"]
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            if x in (left, right) or y in (top, bottom):
                colour = pal["frame"]
            elif ((x - hx) / hrx) ** 2 + ((y - hy) / hry) ** 2 <= 1.0:
                colour = pal["hill"]
            elif (x - sx) ** 2 + (y - sy) ** 2 <= sr * sr + 0.5:
                colour = pal["sun"]
            else:
                colour = pal["sky"]
            canvas.put(x, y, colour)


def draw_glyph(size, pal):
    canvas = Canvas(size)
    layout = LAYOUTS[size]
    draw_page(canvas, layout, pal)
    draw_fold(canvas, layout, pal)
    draw_text_lines(canvas, layout, pal)
    draw_object(canvas, layout, pal)
    return canvas


def bitmap_info_header(width, height, bit_count, image_size):
    # BITMAPINFOHEADER: size, width, height, planes, bit count, compression
    # (BI_RGB), image size, x/y pixels per metre, colours used, important.
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bit_count, 0,
                       image_size, 2835, 2835, 0, 0)


def icon_image(canvas):
    """One ICO entry: a 32-bit DIB whose height covers XOR and AND bitmaps."""
    n = canvas.size
    xor = bytearray()
    mask = bytearray()
    mask_stride = ((n + 31) // 32) * 4
    for y in reversed(range(n)):  # DIB rows run bottom-up
        row_bits = bytearray(mask_stride)
        for x in range(n):
            r, g, b, a = canvas.get(x, y)
            xor += bytes((b, g, r, a))
            if a == 0:
                row_bits[x // 8] |= 0x80 >> (x % 8)  # 1 = transparent
        mask += row_bits
    header = bitmap_info_header(n, 2 * n, 32, len(xor) + len(mask))
    return header + bytes(xor) + bytes(mask)


def write_ico(path, canvases):
    images = [icon_image(c) for c in canvases]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))  # ICONDIR
    offset = 6 + 16 * len(images)
    for canvas, image in zip(canvases, images):
        side = canvas.size % 256  # 0 means 256
        # ICONDIRENTRY: width, height, colour count, reserved, planes,
        # bit count, bytes in resource, offset of the image.
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32,
                           len(image), offset)
        offset += len(image)
    for image in images:
        out += image
    path.write_bytes(bytes(out))


def write_bmp24(path, canvas, background):
    n = canvas.size
    stride = (n * 3 + 3) & ~3
    pixels = bytearray()
    for y in reversed(range(n)):
        row = bytearray()
        for x in range(n):
            r, g, b, a = canvas.get(x, y)
            # Blend over the background (alpha is 0 or 255 in practice).
            r, g, b = (
                (c * a + bg * (255 - a)) // 255
                for c, bg in zip((r, g, b), background)
            )
            row += bytes((b, g, r))
        pixels += row + bytes(stride - len(row))
    info = bitmap_info_header(n, n, 24, len(pixels))
    offset = 14 + len(info)
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0,
                              offset)
    path.write_bytes(file_header + info + bytes(pixels))


def main():
    OUT_DIR.mkdir(parents=True, exist_ok=True)
    for name, pal in (("ole_cont_obj.ico", PALETTE_OBJ),
                      ("ole_cont_sapobj.ico", PALETTE_ALTERNATE)):
        write_ico(OUT_DIR / name, [draw_glyph(16, pal), draw_glyph(32, pal)])
    write_bmp24(OUT_DIR / "ole_cont_ribbon_small.bmp",
                draw_glyph(16, PALETTE_OBJ), RIBBON_BACKGROUND)
    write_bmp24(OUT_DIR / "ole_cont_ribbon_large.bmp",
                draw_glyph(32, PALETTE_OBJ), RIBBON_BACKGROUND)
    print(f"wrote art to {OUT_DIR}")


if __name__ == "__main__":
    main()
