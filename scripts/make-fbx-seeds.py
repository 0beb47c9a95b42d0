#!/usr/bin/env python3
"""Writes the seed inputs of the FBX fuzz harness, fuzz/corpus/read_fbx/
(already committed; rerun to regenerate them): small files of both offset
widths, 6100 and 7.x, binary and ASCII, with templates, layered, chained and
looping textures, native "3dsMax" parameters and arrays of every type code."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fbxwrite import L, Array, ascii, binary, object_name  # noqa: E402

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "corpus", "read_fbx")


def P(prop, kind, *values):
    return ("P", [prop, kind, "", "A", *values], [])


def scene(is_binary, version):
    def ident(cls, uid, text):
        if version < 7000:
            return [cls + "::" + text]
        return [L(uid), object_name(cls, text, is_binary), ""]

    def ref(cls, uid, text):
        return cls + "::" + text if version < 7000 else L(uid)

    props = "Properties60" if version < 7000 else "Properties70"

    def rec(prop, kind, *values):
        if version < 7000:
            return ("Property", [prop, kind, "", *values], [])
        return P(prop, kind, *values)

    connect = "Connect" if version < 7000 else "C"
    return [
        ("FBXHeaderExtension", [], [("FBXVersion", [version], [])]),
        ("Definitions", [], [("ObjectType", ["Material"], [
            ("PropertyTemplate", ["FbxSurfacePhong"], [(props, [], [
                rec("Opacity", "Number", 1.0), rec("TransparentColor", "Color", 0.0, 0.0, 0.0)])])])]),
        ("Objects", [], [
            ("Model", ident("Model", 1, "Box"), [("Vertices", [Array("d", 6)], [])]),
            ("Material", ident("Material", 2, "Red \"lacquer\""), [
                ("ShadingModel", ["Phong"], []),
                (props, [], [
                    rec("DiffuseColor", "ColorRGB", 0.8, 0.1, 0.1),
                    rec("ShininessExponent", "double", 20.0),
                    rec("Bump", "Compound"),
                    rec("Enabled", "bool", True),
                    rec("Mode", "enum", 2),
                    rec("Note", "KString", "two\nlines"),
                    rec("3dsMax|ClassIDa", "int", 935280431),
                    rec("3dsMax|basic|reflection", "ColorAndAlpha", 0.5, 0.5, 0.5, 1.0)])]),
            ("LayeredTexture", ident("LayeredTexture", 3, "Layers"), []),
            ("Texture", ident("Texture", 4, "Grain"), [
                (props, [], [rec("3dsMax|parameters|map1", "Reference")]),
                ("FileName", ["C:\\maps\\grain.png"], []), ("RelativeFilename", ["maps\\grain.png"], [])]),
            ("Texture", ident("Texture", 5, "Mask"), [("FileName", ["mask.png"], [])]),
            ("Video", ident("Video", 6, "Grain"), [("Content", [b"\x89PNG"], [])]),
        ]),
        ("Connections", [], [
            (connect, ["OO", ref("Material", 2, "Red \"lacquer\""), ref("Model", 1, "Box")], []),
            (connect, ["OP", ref("LayeredTexture", 3, "Layers"), ref("Material", 2, "Red \"lacquer\""),
                       "DiffuseColor"], []),
            (connect, ["OO", ref("Texture", 4, "Grain"), ref("LayeredTexture", 3, "Layers")], []),
            (connect, ["OP", ref("Texture", 5, "Mask"), ref("Texture", 4, "Grain"), "3dsMax|parameters|map1"], []),
            (connect, ["OP", ref("Texture", 4, "Grain"), ref("Texture", 5, "Mask"), "sourceMap"], []),
            (connect, ["OO", ref("Video", 6, "Grain"), ref("Texture", 4, "Grain")], []),
            (connect, ["OO", ref("Texture", 5, "Mask"), ref("Model", 1, "Box")], []),
        ]),
    ]


def arrays(version):
    return [("FBXHeaderExtension", [], [("FBXVersion", [version], [])]),
            ("Objects", [], [("Geometry", [L(9), "g", "Mesh"],
                              [("A" + code, [Array(code, 3)], []) for code in "fdlibc"] +
                              [("Scalars", [1, L(2), 3.5, True, "s", b"raw"], [])])])]


os.makedirs(OUT, exist_ok=True)
files = {
    "binary-7400.fbx": binary(scene(True, 7400), 7400),
    "binary-7500.fbx": binary(scene(True, 7500), 7500),
    "binary-6100.fbx": binary(scene(True, 6100), 6100),
    "binary-arrays-7700.fbx": binary(arrays(7700), 7700),
    "binary-arrays-7100.fbx": binary(arrays(7100), 7100),
    "ascii-7400.fbx": ascii(scene(False, 7400), 7400),
    "ascii-6100.fbx": ascii(scene(False, 6100), 6100),
    "ascii-arrays-7500.fbx": ascii([n for n in arrays(7500)], 7500),
}
for name, data in files.items():
    with open(os.path.join(OUT, name), "wb") as out:
        out.write(data)
    print(os.path.relpath(os.path.join(OUT, name)), len(data))
