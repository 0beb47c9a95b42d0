"""Writes FBX files from a node tree, binary or ASCII, for the examples and
the fuzz seeds of this project.

A node is (name, values, children). A value is an int (written 'I' in
binary, or 'L' when marked with L(...)), a float ('D'), a bool ('C'), a str
('S'), bytes ('R') or Array(code, count) (an uncompressed array of zeros)."""
import base64
import struct


class L(int):
    """An integer written as a 64-bit value ('L')."""


class Array:
    def __init__(self, code, count):
        self.code, self.count = code, count


WIDTH = {"f": 4, "d": 8, "l": 8, "i": 4, "b": 1, "c": 1}


def _value(value):
    if isinstance(value, bool):
        return b"C" + (b"\x01" if value else b"\x00")
    if isinstance(value, L):
        return b"L" + struct.pack("<q", value)
    if isinstance(value, int):
        return b"I" + struct.pack("<i", value)
    if isinstance(value, float):
        return b"D" + struct.pack("<d", value)
    if isinstance(value, str):
        data = value.encode("utf-8")
        return b"S" + struct.pack("<I", len(data)) + data
    if isinstance(value, bytes):
        return b"R" + struct.pack("<I", len(value)) + value
    if isinstance(value, Array):
        size = WIDTH[value.code] * value.count
        return value.code.encode() + struct.pack("<III", value.count, 0, size) + b"\x00" * size
    raise TypeError(value)


def _node(node, start, wide):
    name, values, children = node
    head = 25 if wide else 13
    props = b"".join(_value(v) for v in values)
    body = b""
    offset = start + head + len(name) + len(props)
    for child in children:
        data = _node(child, offset, wide)
        body += data
        offset += len(data)
    if children or not values:
        body += b"\x00" * head
    end = start + head + len(name) + len(props) + len(body)
    fmt = "<QQQB" if wide else "<IIIB"
    return struct.pack(fmt, end, len(values), len(props), len(name)) + name.encode() + props + body


def binary(nodes, version=7400):
    """The bytes of a binary file with these top-level nodes."""
    wide = version >= 7500
    out = b"Kaydara FBX Binary  \x00\x1a\x00" + struct.pack("<I", version)
    for node in nodes:
        out += _node(node, len(out), wide)
    return out + b"\x00" * (25 if wide else 13)


def _text(value):
    if isinstance(value, bool):
        return "1" if value else "0"
    if isinstance(value, (int, float)):
        return repr(value)
    if isinstance(value, str):
        return '"' + value.replace('"', "&quot;").replace("\n", "&lf;").replace("\r", "&cr;") + '"'
    if isinstance(value, bytes):
        return '"' + base64.b64encode(value).decode() + '"'
    if isinstance(value, Array):
        return "*%d" % value.count
    raise TypeError(value)


def _ascii_node(node, indent):
    name, values, children = node
    pad = "\t" * indent
    line = pad + name + ": " + ", ".join(_text(v) for v in values)
    arrays = [v for v in values if isinstance(v, Array)]
    if arrays:
        return line + " {\n" + pad + "\ta: " + ",".join(["0"] * arrays[0].count) + "\n" + pad + "}\n"
    if not children:
        return line + ("\n" if values else "{\n" + pad + "}\n")
    return (line + (" {" if values else "{") + "\n" + "".join(_ascii_node(c, indent + 1) for c in children) +
            pad + "}\n")


def ascii(nodes, version=7400):
    """The text of an ASCII file with these top-level nodes."""
    major, minor = divmod(version // 100, 10)
    return ("; FBX %d.%d.0 project file\n" % (major, minor) +
            "".join(_ascii_node(n, 0) for n in nodes)).encode("utf-8")


def object_name(cls, name, is_binary):
    """An object's stored name: "name\\0\\x01Class" in binary, "Class::name" in ASCII."""
    return name + "\x00\x01" + cls if is_binary else cls + "::" + name
