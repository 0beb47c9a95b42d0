#!/usr/bin/env python3
"""Writes a batch of material descriptions as a studio's library holds them,
for the tool's batch tests and benchmarks.

    make-batch.py COUNT FOLDER [--seed N] [--broken N] [--fbx]

COUNT descriptions of the five classes of examples/ (VRayMtl, FBX standard
material, VRayMtlWrapper, VRay2SidedMtl, an unrecognised class) in turn, in
subfolders of 500, each with its own material name and colours; about half
of their textures are missing (the others are found in the batch's
`textures/` folder), about one in fifty raises in export 1 (a glossiness that
is no number), one in ten has a decimal comma (a warning), and names repeat
across subfolders, as libraries' do. --broken N adds N files that are not
valid descriptions; --fbx adds the FBX example scene. The same arguments give
the same files.
"""

import argparse
import json
import os
import random
import shutil
import struct
import zlib

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'examples')
TEMPLATES = [
    ('VRayMtl', 'vraymtl/oak_floor.json'),
    ('Standard', 'fbx-standard/brushed_steel.json'),
    ('Wrapper', 'vraymtl-wrapper/car_paint.json'),
    ('TwoSided', 'vray2sided/leaf.json'),
    ('Unknown', 'unknown-class/window_glass.json'),
]
TEXTURES = 8


def png(colour):
    """An 8x8 RGB image of one colour."""
    rows = b''.join(b'\0' + bytes(colour) * 8 for _ in range(8))
    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 8, 8, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))


def colour(rng):
    return '[%s,%s,%s,1]' % tuple(round(rng.random(), 3) for _ in range(3))


def description(template, index, rng):
    objects = json.loads(json.dumps(template['objects']))
    for uid, triples in objects.items():
        for triple in triples:
            name, kind, value = triple
            if name == 'Name' and kind == 'String':
                triple[2] = '%s_%d' % (value, index)
            elif kind == 'Color' and name != 'ThisObjectType':
                triple[2] = colour(rng)
            elif name == 'Path':
                found = rng.random() < 0.5
                triple[2] = ('C:\\Library\\textures\\t%d.png' % rng.randrange(TEXTURES) if found
                             else 'C:\\Library\\lost\\missing_%d_%s.png' % (index, uid))
            elif name == 'RelPath':
                triple[2] = ''
    main = next(t for t in objects.values() if ['ThisObjectType', 'String', 'MainMaterial'] in t)
    roll = rng.random()
    # A value export 1 cannot read makes the conversion raise; one with a
    # decimal comma is a warning.
    odd = 'high' if roll < 0.04 else '0,5' if roll < 0.14 else None
    if odd:
        for triple in main:
            if triple[0] in ('ShininessExponent', 'reflection_glossiness', 'refract'):
                triple[2] = odd
                triple[1] = 'Float'
    return {'fileLocation': '../textures', 'objects': objects}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('count', type=int)
    parser.add_argument('folder')
    parser.add_argument('--seed', type=int, default=1)
    parser.add_argument('--broken', type=int, default=0)
    parser.add_argument('--fbx', action='store_true')
    args = parser.parse_args()

    rng = random.Random(args.seed)
    templates = []
    for short, path in TEMPLATES:
        with open(os.path.join(EXAMPLES, path), encoding='utf-8') as f:
            templates.append((short, json.load(f)))
    os.makedirs(os.path.join(args.folder, 'textures'), exist_ok=True)
    for t in range(TEXTURES):
        with open(os.path.join(args.folder, 'textures', 't%d.png' % t), 'wb') as out:
            out.write(png((30 * t % 256, 90 + 20 * t % 160, 200 - 15 * t)))
    for i in range(args.count):
        short, template = templates[i % len(templates)]
        folder = os.path.join(args.folder, 'd%03d' % (i // 500))
        os.makedirs(folder, exist_ok=True)
        # Names repeat across subfolders.
        name = '%s_%d.json' % (short, i % 700)
        with open(os.path.join(folder, name), 'w', encoding='utf-8') as out:
            json.dump(description(template, i, rng), out, indent=1)
    for b in range(args.broken):
        folder = os.path.join(args.folder, 'd%03d' % (b * 500 // max(args.broken, 1) // 500))
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, 'Broken_%d.json' % b), 'w') as out:
            out.write('{"objects": {"1": [["Name", "String"]]}}' if b % 2 else '{"objects": ')
    if args.fbx:
        shutil.copytree(os.path.join(EXAMPLES, 'fbx-scene'), os.path.join(args.folder, 'fbx-scene'))


if __name__ == '__main__':
    main()
