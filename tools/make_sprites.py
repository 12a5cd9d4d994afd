#!/usr/bin/env python3
"""Draws the game's UI icons into content/sprites/*.png.

The icons are flat shapes with a dark outline, rasterised with 4 x 4 supersampling and
written as RGBA PNGs with only the standard library. The PNGs are committed; run this
again after changing a drawing:

    tools/make_sprites.py [--out content/sprites] [--size 128]
"""

import argparse
import math
import os
import struct
import zlib

SS = 4  # samples per pixel along each axis


# --- shapes: functions (x, y) -> bool in unit space (0..1, y down) ----------------------

def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ellipse(cx, cy, rx, ry, angle=0.0):
    c, s = math.cos(angle), math.sin(angle)

    def inside(x, y):
        dx, dy = x - cx, y - cy
        u, v = dx * c + dy * s, -dx * s + dy * c
        return (u / rx) ** 2 + (v / ry) ** 2 <= 1.0
    return inside


def ring(cx, cy, r0, r1, squash=1.0):
    def inside(x, y):
        d = math.hypot(x - cx, (y - cy) / squash)
        return r0 <= d <= r1
    return inside


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def polygon(points):
    def inside(x, y):
        hit = False
        n = len(points)
        for i in range(n):
            (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
            if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
                hit = not hit
        return hit
    return inside


def segment(ax, ay, bx, by, w):
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - (ax + t * dx), y - (ay + t * dy)) <= w
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(a, b):
    return lambda x, y: a(x, y) and not b(x, y)


def grown(shape, d):
    """The shape and a band of width d around it (outlines), sampled on a ring."""
    offsets = [(d * math.cos(a), d * math.sin(a)) for a in [i * math.pi / 4 for i in range(8)]]
    return lambda x, y: shape(x, y) or any(shape(x + ox, y + oy) for ox, oy in offsets)


def hexcolor(h, a=255):
    h = h.lstrip('#')
    return (int(h[0:2], 16), int(h[2:4], 16), int(h[4:6], 16), a)


OUTLINE = hexcolor('#2A1A1A')
GOLD = hexcolor('#F5C542')
GOLD_DARK = hexcolor('#C8921E')


# --- rendering -----------------------------------------------------------------------------

def render(layers, size):
    """layers: list of (shape, rgba) painted in order."""
    pixels = bytearray(size * size * 4)
    inv = 1.0 / (size * SS)
    for py in range(size):
        for px in range(size):
            r = g = b = a = 0.0
            for sy in range(SS):
                y = (py * SS + sy + 0.5) * inv
                for sx in range(SS):
                    x = (px * SS + sx + 0.5) * inv
                    cr = cg = cb = ca = 0.0
                    for shape, col in layers:
                        if shape(x, y):
                            sa = col[3] / 255.0
                            cr = col[0] * sa + cr * (1 - sa)
                            cg = col[1] * sa + cg * (1 - sa)
                            cb = col[2] * sa + cb * (1 - sa)
                            ca = sa + ca * (1 - sa)
                    r += cr
                    g += cg
                    b += cb
                    a += ca
            n = SS * SS
            i = (py * size + px) * 4
            if a > 0:
                pixels[i + 0] = min(255, int(r / a + 0.5))
                pixels[i + 1] = min(255, int(g / a + 0.5))
                pixels[i + 2] = min(255, int(b / a + 0.5))
            pixels[i + 3] = min(255, int(a / n * 255 + 0.5))
    return pixels


def write_png(path, size, pixels):
    rows = b''.join(b'\x00' + bytes(pixels[y * size * 4:(y + 1) * size * 4]) for y in range(size))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)
    png = b'\x89PNG\r\n\x1a\n'
    png += chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(rows, 9))
    png += chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(png)


def outlined(shape, fill, width=0.035):
    return [(grown(shape, width), OUTLINE), (shape, fill)]


# --- the icons -----------------------------------------------------------------------------

def money():
    coin = circle(0.5, 0.5, 0.42)
    layers = outlined(coin, GOLD_DARK)
    layers.append((circle(0.5, 0.5, 0.34), GOLD))
    layers.append((ellipse(0.38, 0.36, 0.1, 0.05, -0.7), hexcolor('#FFF1B8')))
    # A stylised "$": an S of two arcs and a bar.
    s_top = minus(ring(0.5, 0.41, 0.07, 0.13), rect(0.5, 0.41, 0.7, 0.47))
    s_bottom = minus(ring(0.5, 0.59, 0.07, 0.13), rect(0.3, 0.53, 0.5, 0.59))
    layers.append((union(s_top, s_bottom, rect(0.475, 0.22, 0.525, 0.78)), GOLD_DARK))
    return layers


def halo(cx=0.5, cy=0.16):
    return [(grown(ring(cx, cy, 0.13, 0.19, 0.35), 0.02), OUTLINE), (ring(cx, cy, 0.13, 0.19, 0.35), GOLD)]


def wings(fill):
    left = ellipse(0.24, 0.55, 0.2, 0.11, -0.5)
    right = ellipse(0.76, 0.55, 0.2, 0.11, 0.5)
    return outlined(union(left, right), fill, 0.03)


def angel_human():
    layers = wings(hexcolor('#E8EEF7'))
    layers += outlined(ellipse(0.5, 0.72, 0.2, 0.2), hexcolor('#FFFFFF'))
    layers += outlined(circle(0.5, 0.44, 0.16), hexcolor('#FFFFFF'))
    layers += [(circle(0.44, 0.43, 0.025), OUTLINE), (circle(0.56, 0.43, 0.025), OUTLINE)]
    layers += halo()
    return layers


def angel_cat():
    pink = hexcolor('#FFD6E8')
    layers = wings(hexcolor('#FFF0F6'))
    ears = union(polygon([(0.33, 0.42), (0.36, 0.24), (0.47, 0.34)]),
                 polygon([(0.67, 0.42), (0.64, 0.24), (0.53, 0.34)]))
    layers += outlined(union(ears, circle(0.5, 0.48, 0.18)), pink)
    layers += outlined(ellipse(0.5, 0.76, 0.19, 0.16), pink)
    layers += [(circle(0.43, 0.47, 0.025), OUTLINE), (circle(0.57, 0.47, 0.025), OUTLINE),
               (polygon([(0.47, 0.53), (0.53, 0.53), (0.5, 0.56)]), hexcolor('#D9668F'))]
    layers += halo(0.5, 0.15)
    return layers


def angel_fish():
    blue = hexcolor('#BDE3FF')
    layers = wings(hexcolor('#E6F4FF'))
    body = union(ellipse(0.46, 0.6, 0.28, 0.17), polygon([(0.68, 0.6), (0.9, 0.44), (0.9, 0.76)]))
    layers += outlined(body, blue)
    layers += [(circle(0.32, 0.56, 0.03), OUTLINE),
               (segment(0.5, 0.5, 0.54, 0.7, 0.015), hexcolor('#7FB8E0'))]
    layers += halo(0.46, 0.24)
    return layers


def blood():
    drop = union(circle(0.5, 0.62, 0.26), polygon([(0.5, 0.1), (0.27, 0.5), (0.73, 0.5)]))
    layers = outlined(drop, hexcolor('#B0102A'))
    layers.append((ellipse(0.41, 0.6, 0.05, 0.09, 0.3), hexcolor('#E8566E')))
    return layers


def wheat():
    straw = hexcolor('#E8C95A')
    stalk = segment(0.5, 0.92, 0.5, 0.2, 0.025)
    grains = []
    for i in range(5):
        y = 0.3 + i * 0.11
        grains.append(ellipse(0.42, y, 0.07, 0.04, -0.6))
        grains.append(ellipse(0.58, y, 0.07, 0.04, 0.6))
    grains.append(ellipse(0.5, 0.2, 0.04, 0.08))
    layers = outlined(union(stalk, *grains), straw, 0.03)
    layers.append((segment(0.5, 0.92, 0.5, 0.3, 0.012), hexcolor('#C9A63A')))
    return layers


def eye():
    white = ellipse(0.5, 0.5, 0.4, 0.25)
    layers = outlined(white, hexcolor('#EFE6CF'))
    layers += [(circle(0.5, 0.5, 0.16), hexcolor('#7A1F1F')), (circle(0.5, 0.5, 0.08), hexcolor('#120808')),
               (circle(0.45, 0.45, 0.03), hexcolor('#FFFFFF'))]
    return layers


def arrow():
    shape = union(rect(0.14, 0.4, 0.58, 0.6), polygon([(0.52, 0.2), (0.88, 0.5), (0.52, 0.8)]))
    return outlined(shape, hexcolor('#FFFFFF'), 0.04)


def error():
    layers = outlined(circle(0.5, 0.5, 0.4), hexcolor('#D23030'))
    cross = union(segment(0.34, 0.34, 0.66, 0.66, 0.06), segment(0.66, 0.34, 0.34, 0.66, 0.06))
    layers.append((cross, hexcolor('#FFFFFF')))
    return layers


def warning():
    tri = polygon([(0.5, 0.1), (0.92, 0.86), (0.08, 0.86)])
    layers = outlined(tri, hexcolor('#F2B61F'))
    layers += [(rect(0.46, 0.34, 0.54, 0.64), OUTLINE), (circle(0.5, 0.74, 0.05), OUTLINE)]
    return layers


def log():
    page = rect(0.2, 0.12, 0.8, 0.88)
    layers = outlined(page, hexcolor('#DDE4EE'))
    for i in range(5):
        y = 0.25 + i * 0.12
        layers.append((rect(0.3, y, 0.7 - (0.15 if i == 4 else 0), y + 0.04), hexcolor('#6C7A90')))
    return layers


def joystick_base():
    # A dark translucent disc with a light rim: the joystick's centre, drawn under the finger.
    return [(circle(0.5, 0.5, 0.49), hexcolor('#1A0A0A', 90)),
            (ring(0.5, 0.5, 0.45, 0.49), hexcolor('#FFFFFF', 180))]


def joystick_stick():
    layers = outlined(circle(0.5, 0.5, 0.44), hexcolor('#F4EDE6', 235), 0.04)
    layers.append((ellipse(0.4, 0.38, 0.14, 0.09, -0.5), hexcolor('#FFFFFF', 200)))
    return layers


ICONS = {
    'Money': money, 'AngelHuman': angel_human, 'AngelCat': angel_cat, 'AngelFish': angel_fish,
    'Blood': blood, 'Wheat': wheat, 'Eye': eye, 'Arrow': arrow,
    'error': error, 'warning': warning, 'log': log,
    'JoystickBase': joystick_base, 'JoystickStick': joystick_stick,
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--out', default=os.path.join(here, '..', 'content', 'sprites'))
    parser.add_argument('--size', type=int, default=128)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for name, draw in ICONS.items():
        path = os.path.join(args.out, name + '.png')
        write_png(path, args.size, render(draw(), args.size))
        print('wrote', os.path.relpath(path))


if __name__ == '__main__':
    main()
