/*
 * Collects the embedded images in two passes over the parsed tree. The first pass turns each
 * usable "Video" node into a result, taking raw bytes from the file data again or joining decoded
 * base64 pieces. The second walks the connections and attaches texture paths to those results.
 * Identity strings built the same way for objects and connection ends link the passes. A payload
 * that cannot be read still yields an entry, with its problem text set instead of content.
 */
#include "fbx/FbxMedia.h"

#include <cstdint>

namespace tavorin::fbx {

namespace {

// "name\0\x01Class" (binary) or "Class::name" (ASCII) to the name.
std::string NameOf(const std::string& stored) {
  // The explicit length 2 matters: built from the bare literal, the view would end at the zero
  // byte and be empty.
  const std::size_t binary = stored.find(std::string_view("\0\x01", 2));
  if (binary != std::string::npos) return stored.substr(0, binary);
  const std::size_t colons = stored.find("::");
  return colons == std::string::npos ? stored : stored.substr(colons + 2);
}

// The object's identity as connections name it: its id (FBX 7) or its
// stored "Class::name" (6100).
std::string IdentityOf(const Value& value) {
  // The "#" keeps a numeric id 42 apart from an object whose stored text is "42".
  if (value.kind == Value::Kind::Integer) return "#" + std::to_string(value.integer);
  if (value.kind == Value::Kind::Text) return value.Text();
  return std::string();
}

std::string ChildText(const Node& node, std::string_view a, std::string_view b = {}) {
  const Node* child = node.Child(a);
  if (!child && !b.empty()) child = node.Child(b);
  return child ? child->TextAt(0) : std::string();
}

int Base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Standard base64; padding optional. False on any other character.
bool DecodeBase64(std::string_view text, std::string& out) {
  std::uint32_t bits = 0;
  int count = 0;
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == '=') --end;
  for (std::size_t i = 0; i < end; ++i) {
    const int digit = Base64Digit(text[i]);
    if (digit < 0) return false;
    // Each digit adds six bits, so four digits fill exactly three bytes.
    bits = (bits << 6) | static_cast<std::uint32_t>(digit);
    if (++count == 4) {
      out += static_cast<char>((bits >> 16) & 0xFF);
      out += static_cast<char>((bits >> 8) & 0xFF);
      out += static_cast<char>(bits & 0xFF);
      bits = 0;
      count = 0;
    }
  }
  // One leftover digit holds only six bits, too few for a byte. Two leave 12 bits, of which the
  // low 4 are dropped; three leave 18, of which the low 2 are dropped. "QUI=" gives 16, 20, 8, so
  // bits is 66824 and the output is "AB".
  if (count == 1) return false;
  if (count == 2) out += static_cast<char>((bits >> 4) & 0xFF);
  if (count == 3) {
    out += static_cast<char>((bits >> 10) & 0xFF);
    out += static_cast<char>((bits >> 2) & 0xFF);
  }
  return true;
}

std::uint64_t Unsigned(std::string_view data, std::uint64_t at, unsigned bytes) {
  std::uint64_t value = 0;
  // Little-endian: bytes 34 12 (hex) give 0x1234. The unsigned char cast stops bytes from 0x80 up
  // from sign-extending. The caller must have checked the range.
  for (unsigned i = 0; i < bytes; ++i) value |= std::uint64_t(static_cast<unsigned char>(data[at + i])) << (8 * i);
  return value;
}

// The first raw value of the binary node whose record starts at `at`.
bool RawPayload(std::string_view data, std::size_t at, bool wide, std::string& out, std::string& problem) {
  const unsigned width = wide ? 8 : 4;
  // Three fields of the chosen width, then one byte for the name's length: 13 bytes, or 25 when
  // wide.
  const std::uint64_t header = 3 * width + 1;
  // Set in advance so that each early return below reports it; only success or the final return
  // replaces it.
  problem = "the node at byte " + std::to_string(at) + " cannot be read again";
  if (at > data.size() || data.size() - at < header) return false;
  const std::uint64_t end = Unsigned(data, at, width);
  const std::uint64_t count = Unsigned(data, at + width, width);
  const std::uint64_t nameLength = static_cast<unsigned char>(data[at + 3 * width]);
  // From here `end` lies within the data and pos never passes it, so the `end - pos` checks cannot
  // wrap and also bound every read.
  if (end > data.size() || end < at + header + nameLength) return false;
  std::uint64_t pos = at + header + nameLength;
  for (std::uint64_t i = 0; i < count && pos < end; ++i) {
    const char code = data[pos++];
    std::uint64_t size = 0;
    switch (code) {
      case 'Y': size = 2; break;
      case 'C': size = 1; break;
      case 'I': case 'F': size = 4; break;
      case 'L': case 'D': size = 8; break;
      case 'S': case 'R':
        if (end - pos < 4) return false;
        size = Unsigned(data, pos, 4);
        pos += 4;
        if (end - pos < size) return false;
        if (code == 'R') {
          out.assign(data.data() + pos, static_cast<std::size_t>(size));
          problem.clear();
          return true;
        }
        break;
      case 'f': case 'd': case 'l': case 'i': case 'b': case 'c':
        if (end - pos < 12) return false;
        // An array has a 12-byte header; its third field is the stored byte length, which is what
        // must be skipped even when the elements are compressed.
        size = Unsigned(data, pos + 8, 4);
        pos += 12;
        break;
      default: return false;
    }
    if (end - pos < size) return false;
    pos += size;
  }
  problem = "the content holds no raw bytes";
  return false;
}

}  // namespace

std::vector<EmbeddedMedia> ReadEmbeddedMedia(const Document& document, std::string_view data) {
  std::vector<EmbeddedMedia> media;
  const Node* objects = document.Find("Objects");
  if (!objects) return media;
  // From version 7500 on, binary node headers use 64-bit fields instead of 32-bit ones.
  const bool wide = document.version >= 7500;

  std::vector<std::pair<std::string, const Node*>> videos;
  for (const Node& node : objects->Children()) {
    if (node.Name() != "Video" || node.Values().empty()) continue;
    const Node* content = node.Child("Content");
    if (!content) continue;
    EmbeddedMedia one;
    // Before version 7000 the name is the first value; later the id comes first and the name
    // second.
    one.name = NameOf(document.version < 7000 ? node.TextAt(0) : node.TextAt(1));
    one.fileName = ChildText(node, "Filename", "FileName");
    one.relativeName = ChildText(node, "RelativeFilename");
    bool raw = false;
    for (const Value& value : content->Values()) raw = raw || value.kind == Value::Kind::Raw;
    if (raw && document.binary) {
      // The returned flag is not needed, since the content and problem fields carry the outcome.
      RawPayload(data, document.OffsetOf(*content), wide, one.content, one.problem);
    } else if (content->Values().size() >= kMaxValues) {
      one.problem = "the content is stored in more pieces (" + std::to_string(content->Values().size()) +
                    " or more) than are read";
    } else {
      // Long contents are stored in pieces, each base64 of its own.
      for (const Value& value : content->Values())
        if (value.kind == Value::Kind::Text && !DecodeBase64(value.text, one.content)) {
          // Drops what earlier pieces decoded to, so content stays empty whenever a problem is
          // set.
          one.content.clear();
          one.problem = "the content is not base64 text";
          break;
        }
    }
    if (one.content.empty() && one.problem.empty()) continue;  // an empty content: nothing embedded
    // Both lists grow together, after the last `continue`, so index v means the same video in
    // each.
    videos.emplace_back(IdentityOf(node.Values()[0]), &node);
    media.push_back(std::move(one));
  }

  // Textures that take their image from a video: an "OO" connection from it.
  const Node* connections = document.Find("Connections");
  if (!connections || media.empty()) return media;
  for (const Node& connection : connections->Children()) {
    if ((connection.Name() != "C" && connection.Name() != "Connect") || connection.Values().size() < 3 ||
        connection.TextAt(0) != "OO")
      continue;
    // The second value is the source, here the video, and the third is the object that uses it.
    const std::string child = IdentityOf(connection.Values()[1]);
    const std::string parent = IdentityOf(connection.Values()[2]);
    for (std::size_t v = 0; v < videos.size(); ++v) {
      if (videos[v].first != child) continue;
      for (const Node& node : objects->Children())
        if (node.Name() == "Texture" && !node.Values().empty() && IdentityOf(node.Values()[0]) == parent)
          media[v].texturePaths.push_back(ChildText(node, "FileName", "Filename"));
    }
  }
  return media;
}

}  // namespace tavorin::fbx
