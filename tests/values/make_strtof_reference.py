#!/usr/bin/env python3
"""Writes StrtofReference.inc: number texts and what glibc's strtof makes of
them under the "C" locale (bytes taken, float bits, ERANGE), so that the
reader is held to it where the C library is another one (Windows).

    python3 tests/values/make_strtof_reference.py > tests/values/StrtofReference.inc
"""
import ctypes
import random
import struct

libc = ctypes.CDLL("libc.so.6", use_errno=True)
libc.strtof.restype = ctypes.c_float
libc.strtof.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_char_p)]
libc.setlocale.argtypes = [ctypes.c_int, ctypes.c_char_p]
libc.setlocale(6, b"C")  # LC_ALL

random.seed(7)
TOKENS = [" ", "\t", "+", "-", "0", "1", "5", "9", ".", "e", "E", "p", "P", "x", "X", "a", "f", "F",
          "inf", "INF", "infinity", "nan", "NAN", "nan(", "abc_12)", ")", "(", "0x", "1e", "e-", "e+",
          "p-", "p+", "00", "ffff", "7fffff", "38", "39", "45", "46", "149", "150", "126", "127", "128",
          "\x01", ","]


def texts():
    made = set()
    for _ in range(600):
        made.add("".join(random.choice(TOKENS) for _ in range(random.randint(1, 6))))
    for _ in range(150):
        mantissa = random.choice(["1", "1.17549435", "3.4028235", "3.4028236", "1.4", "1.401298", "7.006",
                                  "2.8", "9.99999", "0.000001", "123456789012345678901234567890"])
        made.add("%s%se%d" % (random.choice(["", "-", "+", " "]), mantissa, random.randint(-50, 40)))
        digits = "".join(random.choice("0123456789abcdef") for _ in range(random.randint(1, 10)))
        cut = random.randint(0, len(digits))
        point = "." if random.random() < 0.5 else ""
        made.add("0x%s%s%sp%d" % (digits[:cut], point, digits[cut:], random.randint(-126, 140)))
        value = random.uniform(-1, 1) * 10 ** random.randint(-37, 39)
        made.add(repr(value))
        made.add("%.9g" % value)
    for prefix in ["", " ", "-", "+", "\t-"]:
        for word in ["0xinf", "0xnan", "0xINFINITY", "0x", "0x.", "0x.8", "0x.p1", "0xg", "0x1p", "0x1p+",
                     "0x1.p-1", "nan(", "nan()", "nan(12ab_)", "nan(1 2)", "infin", "infinityx", "1e",
                     "1e+", ".e1", "0x1p-149", "0x1p-150", "0x1p128", "0x1.fffffep127", "1e-38", "1e-46"]:
            made.add(prefix + word)
    return sorted(made)


def octal(text):
    return "".join(c if c.isalnum() else "\\%03o" % ord(c) for c in text)


print("// Made by make_strtof_reference.py with glibc's strtof under the \"C\" locale:")
print("// {text, bytes taken, float bits, ERANGE}. Left out: inexact subnormal")
print("// hexadecimal numbers, for which glibc reports ERANGE for some and not others.")
for text in texts():
    end = ctypes.c_char_p()
    raw = text.encode("latin-1")
    buffer = ctypes.create_string_buffer(raw)
    ctypes.set_errno(0)
    value = libc.strtof(buffer, ctypes.cast(ctypes.byref(end), ctypes.POINTER(ctypes.c_char_p)))
    erange = ctypes.get_errno() == 34
    taken = ctypes.cast(end, ctypes.c_void_p).value - ctypes.addressof(buffer) if end else 0
    bits = struct.unpack("<I", struct.pack("<f", value))[0]
    tiny = bits & 0x7f800000 == 0 and bits & 0x7fffff != 0
    if tiny and "x" in text.lower()[:taken] and float.fromhex(text[:taken].strip()) != value:
        continue
    print('{"%s", %d, 0x%08xu, %s},' % (octal(text), taken, bits, "true" if erange else "false"))
