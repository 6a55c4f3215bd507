#!/usr/bin/env python3
# Usage: make_artwork.py banner.bmp setup.ico
# Draws the installer's banner (bitmap 101) and icon (100): our own simple
# artwork, a parcel on a blue band, stored small (16 colours, RLE).
import struct, sys

W, H = 92, 302
PAL = [(0x0b,0x2e,0x6b)]
# 10 blues from dark to light
for i in range(1, 10):
    t = i / 9
    PAL.append((int(0x0b + t*(0x2f-0x0b)), int(0x2e + t*(0x7f-0x2e)), int(0x6b + t*(0xd0-0x6b))))
PAL += [(0xf2,0xb2,0x33), (0xd9,0x8f,0x16), (0xb8,0x74,0x0c), (0x7a,0x4f,0x00), (0xff,0xff,0xff), (0x00,0x00,0x00)]
GOLD, MID, DARK, EDGE, WHITE = 10, 11, 12, 13, 14

def parcel(px, w, h, cx, cy, s):
    # an isometric box: top face, left face, right face, with edges
    def inside(x, y, poly):
        n = len(poly); c = False
        j = n - 1
        for i in range(n):
            xi, yi = poly[i]; xj, yj = poly[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                c = not c
            j = i
        return c
    top = [(cx - s, cy), (cx, cy - s/2), (cx + s, cy), (cx, cy + s/2)]
    left = [(cx - s, cy), (cx, cy + s/2), (cx, cy + 1.7*s), (cx - s, cy + 1.2*s)]
    right = [(cx, cy + s/2), (cx + s, cy), (cx + s, cy + 1.2*s), (cx, cy + 1.7*s)]
    for y in range(h):
        for x in range(w):
            p = (x + .5, y + .5)
            if inside(*p, top): px[y][x] = GOLD
            elif inside(*p, left): px[y][x] = MID
            elif inside(*p, right): px[y][x] = DARK
    # ribbon across the top face
    for y in range(h):
        for x in range(w):
            if px[y][x] == GOLD and abs((x - cx) + 2*(y - cy)) < s*0.18: px[y][x] = EDGE

def banner():
    px = [[1 + min(8, y * 9 // H) for x in range(W)] for y in range(H)]
    parcel(px, W, H, 46, 150, 28)
    # a Z above it
    for y in range(60, 92):
        for x in range(30, 62):
            if y < 66 or y >= 86 or abs((x - 30) - (92 - y) * 32 / 32 + 0) < 4:
                px[y][x] = WHITE
    return px

def rle8(px, w, h):
    out = bytearray()
    for y in range(h - 1, -1, -1):  # bottom-up
        row = px[y]; x = 0
        while x < w:
            n = 1
            while x + n < w and row[x + n] == row[x] and n < 255: n += 1
            out += bytes([n, row[x]]); x += n
        out += b'\0\0'
    out += b'\0\1'
    return bytes(out)

def bmp(px, w, h):
    data = rle8(px, w, h)
    pal = b''.join(bytes([b, g, r, 0]) for r, g, b in PAL)
    off = 14 + 40 + len(pal)
    head = struct.pack('<2sIHHI', b'BM', off + len(data), 0, 0, off)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 8, 1, len(data), 2835, 2835, len(PAL), 0)
    return head + info + pal + data

def icon_image(size):
    px = [[15 for x in range(size)] for y in range(size)]  # 15 = transparent (masked)
    s = size * 0.42
    parcel(px, size, size, size / 2, size * 0.3, s)
    # 4-bit XOR bitmap + AND mask
    xor = bytearray()
    stride = ((size * 4 + 31) // 32) * 4
    for y in range(size - 1, -1, -1):
        row = bytearray()
        for x in range(0, size, 2):
            a = px[y][x] if px[y][x] != 15 else 0
            b = px[y][x + 1] if px[y][x + 1] != 15 else 0
            row.append((a << 4) | b)
        row += b'\0' * (stride - len(row)); xor += row
    mstride = ((size + 31) // 32) * 4
    mask = bytearray()
    for y in range(size - 1, -1, -1):
        row = bytearray(mstride)
        for x in range(size):
            if px[y][x] == 15: row[x // 8] |= 0x80 >> (x % 8)
        mask += row
    pal = b''.join(bytes([b, g, r, 0]) for r, g, b in PAL)
    info = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    return info + pal + bytes(xor) + bytes(mask)

def ico(sizes):
    imgs = [icon_image(s) for s in sizes]
    out = struct.pack('<HHH', 0, 1, len(imgs))
    off = 6 + 16 * len(imgs)
    for s, im in zip(sizes, imgs):
        out += struct.pack('<BBBBHHII', s, s, 16, 0, 1, 4, len(im), off); off += len(im)
    return out + b''.join(imgs)

open(sys.argv[1], 'wb').write(bmp(banner(), W, H))
open(sys.argv[2], 'wb').write(ico([32, 16]))
