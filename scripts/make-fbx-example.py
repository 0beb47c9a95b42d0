#!/usr/bin/env python3
"""Writes examples/fbx-scene/studio.fbx (already committed; rerun to
regenerate it), a binary FBX 7.4 scene of two materials:
- "Walnut", a Phong material whose diffuse colour comes from a layered
  texture (its first layer, textures/walnut_albedo.png) and whose normal map
  lies in maps/; it takes the rest of its properties from the file's template;
- "Brass", a VRayMtl exported with its native parameters in the "3dsMax"
  compound; its diffuse map is a colour correction whose source map is the
  bitmap brass_albedo.png.
A third texture is connected to the model, not to a material.
The images come from scripts/make-example-images.py."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fbxwrite import L, binary, object_name  # noqa: E402

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "fbx-scene", "studio.fbx")


def name(cls, text):
    return object_name(cls, text, True)


def P(prop, kind, label, flags, *values):
    return ("P", [prop, kind, label, flags, *values], [])


def properties(*records):
    return ("Properties70", [], list(records))


def texture(uid, text, path, relative, *records):
    return ("Texture", [L(uid), name("Texture", text), ""], [
        ("Type", ["TextureVideoClip"], []),
        properties(*records),
        ("FileName", [path], []),
        ("RelativeFilename", [relative], []),
    ])


def C(kind, child, parent, prop=None):
    return ("C", [kind, L(child), L(parent)] + ([prop] if prop else []), [])


WALNUT, BRASS, MODEL = 3001, 3002, 3100
LAYERED, WALNUT_ALBEDO, WALNUT_NORMAL = 3010, 3011, 3012
BRASS_CC, BRASS_BITMAP, DECAL = 3020, 3021, 3030
SOURCE = "C:/Users/ines/studio/"

nodes = [
    ("FBXHeaderExtension", [], [("FBXHeaderVersion", [1003], []), ("FBXVersion", [7400], [])]),
    ("Definitions", [], [
        ("Version", [100], []),
        ("ObjectType", ["Material"], [
            ("Count", [2], []),
            ("PropertyTemplate", ["FbxSurfacePhong"], [properties(
                P("ShadingModel", "KString", "", "", "Phong"),
                P("DiffuseColor", "Color", "", "A", 0.8, 0.8, 0.8),
                P("DiffuseFactor", "Number", "", "A", 1.0),
                P("SpecularColor", "Color", "", "A", 0.2, 0.2, 0.2),
                P("ShininessExponent", "Number", "", "A", 20.0),
                P("TransparentColor", "Color", "", "A", 0.0, 0.0, 0.0),
                P("TransparencyFactor", "Number", "", "A", 0.0),
                P("Opacity", "Number", "", "A", 1.0),
                P("EmissiveColor", "Color", "", "A", 0.0, 0.0, 0.0),
                P("NormalMap", "Vector3D", "Vector", "", 0.0, 0.0, 0.0))]),
        ]),
        ("ObjectType", ["Texture"], [
            ("Count", [4], []),
            ("PropertyTemplate", ["FbxFileTexture"], [properties(
                P("UVSet", "KString", "", "", "default"),
                P("WrapModeU", "enum", "", "", 0),
                P("UseMipMap", "bool", "", "", False))]),
        ]),
    ]),
    ("Objects", [], [
        ("Model", [L(MODEL), name("Model", "Desk"), "Mesh"], [("Version", [232], [])]),
        ("Material", [L(WALNUT), name("Material", "Walnut"), ""], [
            ("Version", [102], []),
            ("ShadingModel", ["phong"], []),
            properties(
                P("DiffuseColor", "Color", "", "A", 0.45, 0.3, 0.18),
                P("SpecularColor", "Color", "", "A", 0.25, 0.25, 0.25),
                P("ShininessExponent", "Number", "", "A", 48.0)),
        ]),
        ("Material", [L(BRASS), name("Material", "Brass"), ""], [
            ("Version", [102], []),
            ("ShadingModel", ["unknown"], []),
            properties(
                P("DiffuseColor", "Color", "", "A", 0.7, 0.5, 0.2),
                P("3dsMax", "Compound", "", ""),
                P("3dsMax|ClassIDa", "int", "Integer", "", 935280431),
                P("3dsMax|ClassIDb", "int", "Integer", "", 1882395706),
                P("3dsMax|basic", "Compound", "", ""),
                P("3dsMax|basic|diffuse", "ColorAndAlpha", "", "A", 0.7, 0.5, 0.2, 1.0),
                P("3dsMax|basic|texmap_diffuse", "Reference", "", "A"),
                P("3dsMax|basic|reflection", "ColorAndAlpha", "", "A", 0.9, 0.8, 0.5, 1.0),
                P("3dsMax|basic|reflection_glossiness", "Float", "", "A", 0.85),
                P("3dsMax|basic|reflection_metalness", "Float", "", "A", 1.0),
                P("3dsMax|basic|brdf_useRoughness", "Bool", "", "A", False),
                P("3dsMax|basic|refraction", "ColorAndAlpha", "", "A", 0.0, 0.0, 0.0, 1.0)),
        ]),
        ("LayeredTexture", [L(LAYERED), name("LayeredTexture", "Walnut_Layers"), ""], [
            ("LayeredTexture", [101], []),
            ("BlendModes", [0], []),
        ]),
        texture(WALNUT_ALBEDO, "Walnut_Albedo", SOURCE + "textures/walnut_albedo.png", "textures/walnut_albedo.png",
                P("UVSet", "KString", "", "", "UVChannel_1")),
        texture(WALNUT_NORMAL, "Walnut_Normal", SOURCE + "maps/walnut_normal.png", "maps/walnut_normal.png"),
        texture(BRASS_CC, "Brass_ColorCorrection", "", "",
                P("3dsMax", "Compound", "", ""),
                P("3dsMax|ClassIDa", "int", "Integer", "", 1592287283),
                P("3dsMax|parameters", "Compound", "", ""),
                P("3dsMax|parameters|sourceMap", "Reference", "", "A"),
                P("3dsMax|parameters|saturation", "Float", "", "A", 10.0)),
        texture(BRASS_BITMAP, "Brass_Albedo", SOURCE + "brass_albedo.png", "brass_albedo.png"),
        texture(DECAL, "Desk_Decal", SOURCE + "decal.png", "decal.png"),
    ]),
    ("Connections", [], [
        C("OO", WALNUT, MODEL),
        C("OO", BRASS, MODEL),
        C("OP", LAYERED, WALNUT, "DiffuseColor"),
        C("OO", WALNUT_ALBEDO, LAYERED),
        C("OP", WALNUT_NORMAL, WALNUT, "NormalMap"),
        C("OP", BRASS_CC, BRASS, "3dsMax|basic|texmap_diffuse"),
        C("OP", BRASS_BITMAP, BRASS_CC, "3dsMax|parameters|sourceMap"),
        C("OO", DECAL, MODEL),
    ]),
]

os.makedirs(os.path.dirname(OUT), exist_ok=True)
with open(OUT, "wb") as out:
    out.write(binary(nodes, 7400))
print(os.path.relpath(OUT))
