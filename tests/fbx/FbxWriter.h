/*
 * Turns a tree of nodes into the bytes of an FBX file, so that tests can state their input in
 * code. Values are made with the short helper functions, put into nodes, and passed as a list of
 * top-level nodes to the binary or the ASCII writer. Both walk the tree recursively and share no
 * state. The binary path has to know the absolute position of every node, because the format
 * stores end offsets counted from the start of the file; the text path only needs the depth for
 * indentation.
 */
#pragma once

// Small FBX files written by the tests themselves: a node tree written as a
// binary file (either offset width) or as ASCII text.
//
//   using namespace tavorin::test::fbxfile;
//   Node material{"Material", {I64(7), Str("Mat\0\x01Material"), Str("")}, {...}};
//   std::string bytes = Binary({header, objects}, 7400);

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tavorin::test::fbxfile {

struct Val {
  char code = 'I';      // binary type code
  std::int64_t integer = 0;
  double number = 0;
  std::string text;     // S, R: the bytes; ASCII: written as a quoted string
  std::uint32_t count = 0;     // arrays: element count
  std::uint32_t encoding = 0;  // arrays: 0 plain, 1 deflated (payload not inflated by the reader)
};

inline Val I32(std::int32_t v) { Val x; x.code = 'I'; x.integer = v; return x; }
inline Val I64(std::int64_t v) { Val x; x.code = 'L'; x.integer = v; return x; }
inline Val I16(std::int16_t v) { Val x; x.code = 'Y'; x.integer = v; return x; }
inline Val Bool(bool v) { Val x; x.code = 'C'; x.integer = v; return x; }
inline Val F32(float v) { Val x; x.code = 'F'; x.number = v; return x; }
inline Val F64(double v) { Val x; x.code = 'D'; x.number = v; return x; }
inline Val Str(std::string v) { Val x; x.code = 'S'; x.text = std::move(v); return x; }
inline Val Raw(std::string v) { Val x; x.code = 'R'; x.text = std::move(v); return x; }
// An array has a length but no elements of its own: an unpacked one is written as that many zeros.
inline Val Arr(char code, std::uint32_t count, std::uint32_t encoding = 0) {
  Val x; x.code = code; x.count = count; x.encoding = encoding; return x;
}

// The binary form stores the length of the name in one byte, so a name may have at most 255
// characters.
struct Node {
  std::string name;
  std::vector<Val> values;
  std::vector<Node> children;
};

namespace detail {

// Appends the low bytes of the value, lowest first. 7400 is 0x1CE8, so four bytes give E8 1C 00
// 00. Negative numbers arrive converted to unsigned and keep their two's complement form when cut:
// -2 in two bytes is FE FF.
inline void Put(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline int Width(char code) { return code == 'd' || code == 'l' ? 8 : code == 'f' || code == 'i' ? 4 : 1; }

inline std::string Value(const Val& v) {
  std::string out(1, v.code);
  switch (v.code) {
    case 'Y': Put(out, static_cast<std::uint64_t>(v.integer), 2); break;
    case 'C': out += static_cast<char>(v.integer ? 1 : 0); break;
    case 'I': Put(out, static_cast<std::uint64_t>(v.integer), 4); break;
    case 'L': Put(out, static_cast<std::uint64_t>(v.integer), 8); break;
    // The value is rounded to float before its bits are copied; memcpy reads them without breaking
    // the aliasing rules.
    case 'F': { float f = static_cast<float>(v.number); std::uint32_t b; std::memcpy(&b, &f, 4); Put(out, b, 4); break; }
    case 'D': { std::uint64_t b; std::memcpy(&b, &v.number, 8); Put(out, b, 8); break; }
    case 'S': case 'R': Put(out, v.text.size(), 4); out += v.text; break;
    default: {  // arrays; a deflated payload is stood in for by its length in bytes of 0x78
      // The byte length of the payload. Three plain 'd' elements take 3 * 8 = 24 bytes.
      const std::uint32_t stored = v.encoding == 0 ? v.count * Width(v.code) : 5;
      Put(out, v.count, 4);
      Put(out, v.encoding, 4);
      Put(out, stored, 4);
      out += std::string(stored, v.encoding == 0 ? '\0' : 'x');
    }
  }
  return out;
}

// Writes a node and everything below it. The start is the node's absolute position in the file.
// The head is three offsets and a name length: 3 * 4 + 1 = 13 bytes, or 3 * 8 + 1 = 25 when wide.
inline std::string Record(const Node& node, std::uint64_t start, bool wide) {
  const std::size_t head = wide ? 25 : 13;
  std::string values;
  for (const Val& v : node.values) values += Value(v);
  std::string body;
  // Children follow the head, the name and the values, and each one moves the position on by its
  // full size.
  std::uint64_t at = start + head + node.name.size() + values.size();
  for (const Node& child : node.children) {
    const std::string record = Record(child, at, wide);
    body += record;
    at += record.size();
  }
  // An all-zero head ends a list of children. A node with neither values nor children gets one
  // too, as an empty block; a node with values alone does not.
  if (!node.children.empty() || node.values.empty()) body += std::string(head, '\0');
  std::string out;
  const int width = wide ? 8 : 4;
  // The end offset includes the closing head. A node "C" with one I32 at position 27 ends at 27 +
  // 13 + 1 + 5 = 46.
  Put(out, start + head + node.name.size() + values.size() + body.size(), width);
  Put(out, node.values.size(), width);
  Put(out, values.size(), width);
  out += static_cast<char>(node.name.size());
  return out + node.name + values + body;
}

// Quotes and line breaks become entities; backslashes pass unchanged, so Windows paths stay as
// they are.
inline std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += "&quot;";
    else if (c == '\n') out += "&lf;";
    else if (c == '\r') out += "&cr;";
    else out += c;
  }
  return out + "\"";
}

// Seventeen significant digits are enough to read back the same double.
inline std::string Number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// Text carries no type codes: I16, I32 and I64 look the same here, and a Bool is a plain 0 or 1.
inline std::string AsciiNode(const Node& node, int depth) {
  const std::string pad(static_cast<std::size_t>(depth), '\t');
  std::string line = pad + node.name + ": ";
  const Val* array = nullptr;
  for (std::size_t i = 0; i < node.values.size(); ++i) {
    const Val& v = node.values[i];
    if (i) line += ", ";
    switch (v.code) {
      case 'Y': case 'I': case 'L': line += std::to_string(v.integer); break;
      case 'C': line += v.integer ? "1" : "0"; break;
      case 'F': line += Number(static_cast<float>(v.number)); break;
      case 'D': line += Number(v.number); break;
      case 'S': case 'R': line += Quote(v.text); break;
      default: line += "*" + std::to_string(v.count); array = &v;
    }
  }
  // An array closes the node at once, so such a node should have one array and no children. A
  // count of 3 gives "*3 {" and the line "a: 0,0,0".
  if (array) {
    std::string elements;
    for (std::uint32_t i = 0; i < array->count; ++i) elements += i ? ",0" : "0";
    return line + " {\n" + pad + "\ta: " + elements + "\n" + pad + "}\n";
  }
  // A node with no values and no children still needs braces, the counterpart of the closing head
  // in the binary form.
  if (node.children.empty()) return line + (node.values.empty() ? "{\n" + pad + "}\n" : "\n");
  line += node.values.empty() ? "{\n" : " {\n";
  for (const Node& child : node.children) line += AsciiNode(child, depth + 1);
  return line + pad + "}\n";
}

}  // namespace detail

// The bytes of a binary file: 64-bit offsets from version 7500.
inline std::string Binary(const std::vector<Node>& nodes, unsigned version) {
  const bool wide = version >= 7500;
  // The length is given because the literal contains NULs: 20 characters, NUL, 0x1A and NUL make
  // 23. With the 4-byte version the first node starts at 27.
  std::string out("Kaydara FBX Binary  \0\x1a\0", 23);
  detail::Put(out, version, 4);
  // The size so far is the position of the next node.
  for (const Node& node : nodes) out += detail::Record(node, out.size(), wide);
  return out + std::string(wide ? 25 : 13, '\0');
}

// The text of an ASCII file, opened by its "; FBX x.y.0 project file" line.
inline std::string Ascii(const std::vector<Node>& nodes, unsigned version) {
  // 7400 gives 7 and 74 % 10 = 4, so the line reads "; FBX 7.4.0 project file".
  std::string out = "; FBX " + std::to_string(version / 1000) + "." + std::to_string(version / 100 % 10) +
                    ".0 project file\n";
  for (const Node& node : nodes) out += detail::AsciiNode(node, 0);
  return out;
}

}  // namespace tavorin::test::fbxfile
