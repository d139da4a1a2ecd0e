#!/usr/bin/env python3
"""Writes the program's icons as standard .ico files, each with a picture drawn for every size the
system asks for at the usual display scales: 16, 20, 24, 32, 40 and 48 pixels (100 % to 300 % for
the tray, 100 % to 150 % for the program's own icon).

The pictures that shipped before the other sizes came (the 16-pixel tray icons, the 32-pixel
program icon) stay 16-colour images, byte for byte. The others are 32-bit images whose alpha
channel carries the transparency: Wine hands the shell an icon's mask cut short when its width is
no multiple of 16 (20, 24, 40), and its tray then shows garbage in the lowest rows of an icon
without alpha; with alpha the mask is not used. Windows shows both kinds alike.

Run it after changing a drawing; the .ico files are committed. Pixel letters: F frame colour,
K black, W white, S silver, B blue, M magenta, '.' transparent.

The 16-pixel tray icons are the hand-made grids below. The larger ones are drawn from a digit
skeleton made for that size: strokes of the frame colour `s` pixels wide, a black outline `s`
pixels wide around them, inside a frame `s` pixels wide. Every line of a picture is as thick
along its whole length, so no size is an enlargement of another one.
"""
import struct
import pathlib

SIZES = (16, 20, 24, 32, 40, 48)

# The standard 16-colour palette (R, G, B).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
    (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
    (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
INDEX = {'K': 0, 'S': 7, 'B': 12, 'M': 13, 'W': 15}

TRAY1 = """
FFFFFFFFFFFFFFFF
F..............F
F..............F
F.......KK.....F
F....KKKFK.....F
F....KFFFK.....F
F....KKKFK.....F
F......KFK.....F
F......KFK.....F
F......KFK.....F
F......KFK.....F
F......KFK.....F
F......KFK.....F
F......KKK.....F
F..............F
FFFFFFFFFFFFFFFF
"""

TRAY2 = """
FFFFFFFFFFFFFFFF
F..............F
F....KKKKK.....F
F...KKFFFKK....F
F...KFKKKFK....F
F...KFK.KFK....F
F...KKK.KFK....F
F.....KKFKK....F
F....KKFKK.....F
F...KKFKK......F
F...KFKKKKK....F
F...KFFFFFK....F
F...KKKKKKK....F
F..............F
F..............F
FFFFFFFFFFFFFFFF
"""

# Digit skeletons, one stroke wide, for the three proportions of the frame's inside: the 16-pixel
# one (drawn with 2- and 3-pixel strokes at 32 and 48), the 20-pixel one (1 and 2 at 20 and 40)
# and the 24-pixel one.
ONE = {
    16: ["..F", "FFF"] + ["..F"] * 7,
    20: ["..F", "FFF"] + ["..F"] * 9,
    24: ["..F", "FFF"] + ["..F"] * 11,
}
TWO = {
    16: [".FFF.", "F...F", "F...F", "....F", "...F.", "..F..", ".F...", "F....", "FFFFF"],
    20: [".FFFF.", "F....F", "F....F", ".....F", ".....F", "....F.", "...F..", "..F...",
         ".F....", "F.....", "FFFFFF"],
    24: [".FFFFF.", "F.....F", "F.....F", "......F", "......F", ".....F.", "....F..", "...F...",
         "..F....", ".F.....", "F......", "F......", "FFFFFFF"],
}
# Size: (skeleton, stroke width).
DRAWN = {20: (20, 1), 24: (24, 1), 32: (16, 2), 40: (20, 2), 48: (16, 3)}


def tray_icon(size, skeletons, hand_made):
    if size == 16:
        return grid(hand_made)
    proportion, s = DRAWN[size]
    skeleton = skeletons[proportion]
    g = [['.'] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            if min(x, y, size - 1 - x, size - 1 - y) < s:
                g[y][x] = 'F'
    # The digit with its outline, centred inside the frame (an odd pixel left over goes right
    # and down, as in the hand-made grids).
    w = (len(skeleton[0]) + 2) * s
    h = (len(skeleton) + 2) * s
    inner = size - 2 * s
    x0 = s + (inner - w) // 2 + s
    y0 = s + (inner - h) // 2 + s
    strokes = set()
    for r, row in enumerate(skeleton):
        for c, ch in enumerate(row):
            if ch == 'F':
                strokes |= {(x0 + c * s + i, y0 + r * s + j) for i in range(s) for j in range(s)}
    for (x, y) in strokes:
        for dy in range(-s, s + 1):
            for dx in range(-s, s + 1):
                if (x + dx, y + dy) not in strokes:
                    g[y + dy][x + dx] = 'K'
    for (x, y) in strokes:
        g[y][x] = 'F'
    return [''.join(r) for r in g]


def window_icon(size):
    """Two overlapping sheets, slot A in blue and slot B in magenta; designed at 32 pixels."""
    u = size / 32

    def n(v):
        return int(v * u + 0.5)

    g = [['.'] * size for _ in range(size)]
    edge = max(1, n(1))

    def sheet(x0, y0, colour):
        x0, y0, w, h = n(x0), n(y0), n(18), n(20)
        for y in range(y0, y0 + h):
            for x in range(x0, x0 + w):
                rim = min(y - y0, x - x0, y0 + h - 1 - y, x0 + w - 1 - x) < edge
                g[y][x] = 'K' if rim else ('W' if y - y0 >= n(4) else colour)
        for k in range(4):
            y = y0 + n(7 + 3 * k)
            if y + edge > y0 + h - edge - 1:
                break
            for yy in range(y, y + edge):
                for x in range(x0 + n(3), x0 + w - n(3)):
                    g[yy][x] = 'S'

    sheet(2, 2, 'B')
    sheet(12, 10, 'M')
    return [''.join(r) for r in g]


def image(rows, frame=None, bits_per_pixel=4):
    """One icon image: bitmap header, palette (4 bits) or none (32 bits), colours and 1-bit mask,
    rows bottom-up and each padded to 4 bytes."""
    size = len(rows)
    colours = bytearray()
    mask = bytearray()
    for row in reversed(rows):
        idx = [INDEX.get(frame if c == 'F' else c, 0) for c in row]
        if bits_per_pixel == 4:
            line = bytearray(idx[i] << 4 | idx[i + 1] for i in range(0, size, 2))
        else:
            line = bytearray()
            for i, c in zip(idx, row):
                r, g, b = PALETTE[i]
                line += bytes((b, g, r, 0)) if c == '.' else bytes((b, g, r, 255))
        colours += line + b'\0' * ((-len(line)) % 4)
        bits = 0
        for c in row:
            bits = bits << 1 | (c == '.')
        nbytes = (size + 7) // 8
        line = (bits << (nbytes * 8 - size)).to_bytes(nbytes, 'big')
        mask += line + b'\0' * ((-len(line)) % 4)
    palette = b''.join(bytes((b, g, r, 0)) for r, g, b in PALETTE) if bits_per_pixel == 4 else b''
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, bits_per_pixel, 0,
                         len(colours) + len(mask), 0, 0, 16 if bits_per_pixel == 4 else 0, 0)
    return header + palette + bytes(colours) + bytes(mask)


def ico(images):
    """An .ico file of (size, image) pairs, in that order."""
    offset = 6 + 16 * len(images)
    directory = struct.pack('<HHH', 0, 1, len(images))
    data = b''
    for size, img in images:
        bits_per_pixel = struct.unpack_from('<H', img, 14)[0]
        directory += struct.pack('<BBBBHHII', size % 256, size % 256,
                                 16 if bits_per_pixel == 4 else 0, 0, 1, bits_per_pixel,
                                 len(img), offset + len(data))
        data += img
    return directory + data


def grid(text):
    return [r for r in text.strip().splitlines()]


def depth(size, shipped):
    return 4 if size == shipped else 32


here = pathlib.Path(__file__).parent
(here / 'Quintorb.ico').write_bytes(
    ico([(s, image(window_icon(s), None, depth(s, 32))) for s in SIZES]))
(here / 'TrayIcon1.ico').write_bytes(
    ico([(s, image(tray_icon(s, ONE, TRAY1), 'B', depth(s, 16))) for s in SIZES]))
(here / 'TrayIcon2.ico').write_bytes(
    ico([(s, image(tray_icon(s, TWO, TRAY2), 'M', depth(s, 16))) for s in SIZES]))
