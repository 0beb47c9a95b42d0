#!/usr/bin/env python3
"""Writes the small PNG images of examples/ (already committed; rerun to
regenerate them). Each image is an 8x8 RGB gradient around one colour; the
oak's albedo has darker grain lines across it."""
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")

IMAGES = {
    "vraymtl/oak_albedo.png": (150, 105, 60),
    "vraymtl/maps/oak_gloss.png": (170, 170, 170),
    "fbx-standard/textures/steel_diffuse.png": (140, 145, 150),
    "fbx-standard/detail/steel_normal.png": (128, 128, 255),
    "vraymtl-wrapper/carpaint_flakes.png": (128, 128, 255),
    "vray2sided/leaf_albedo.png": (70, 130, 40),
    "vray2sided/maps/leaf_opacity.png": (230, 230, 230),
    "fbx-scene/textures/walnut_albedo.png": (115, 75, 45),
    "fbx-scene/maps/walnut_normal.png": (128, 128, 255),
    "fbx-scene/brass_albedo.png": (180, 130, 50),
    "vraymtl-loop/textures/brick_albedo.png": (150, 70, 50),
}


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


GRAIN = {"vraymtl/oak_albedo.png": (0, -38, 6, 0, -20, 4, -44, 8)}  # per column


def png(width, height, colour, grain=None):
    rows = b""
    for y in range(height):
        rows += b"\x00"  # filter: none
        for x in range(width):
            shade = (x + y) * 4 + (grain[(x + y // 3) % width] if grain else 0)
            rows += bytes(min(255, max(0, c + shade - 28)) for c in colour)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)  # 8-bit RGB
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


for name, colour in IMAGES.items():
    path = os.path.join(ROOT, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(png(8, 8, colour, GRAIN.get(name)))
    print(os.path.relpath(path))
