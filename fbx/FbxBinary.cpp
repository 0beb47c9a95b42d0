// Binary FBX: a 27-byte header, then nested node records. Each record gives
// the absolute offset of its end, its value count, the byte length of its
// values and its name; children follow the values and end with a record of
// zeros. Offsets and counts are 32-bit before version 7500 and 64-bit from it.

#include <algorithm>
#include <cstring>

#include "fbx/FbxDocument.h"

namespace tavorin::fbx {

namespace {

constexpr char kMagic[] = "Kaydara FBX Binary  ";  // and its terminating NUL: 21 bytes
constexpr std::size_t kMagicSize = sizeof kMagic;
constexpr std::size_t kHeaderSize = 27;

std::string At(std::uint64_t offset) { return "byte " + std::to_string(offset) + ": "; }

class BinaryReader {
public:
  BinaryReader(std::string_view data, bool wide) : data_(data), wide_(wide) {}

  // Reads the node list that starts at `pos` and ends at `end` (a parent's
  // end, or the end of the file) into `out`; returns where it stopped.
  std::uint64_t ReadList(std::uint64_t pos, std::uint64_t end, int depth, std::vector<Node>& out, bool topLevel) {
    while (pos < end) {
      const std::uint64_t header = (wide_ ? 25 : 13);
      if (end - pos < header) {
        if (topLevel) throw FbxError(At(pos) + "the file ends inside a node record (truncated)");
        throw FbxError(At(pos) + "a node record does not fit in what is left of its parent (" +
                       std::to_string(end - pos) + " bytes)");
      }
      const std::uint64_t endOffset = Offset(pos);
      const std::uint64_t count = Offset(pos + (wide_ ? 8 : 4));
      const std::uint64_t length = Offset(pos + (wide_ ? 16 : 8));
      const unsigned nameLength = Byte(pos + header - 1);
      if (endOffset == 0 && count == 0 && length == 0 && nameLength == 0) {
        // The record of zeros that closes a list.
        return pos + header;
      }
      if (depth >= kMaxDepth)
        throw FbxError(At(pos) + "nodes nested more than " + std::to_string(kMaxDepth) + " levels deep");
      out.emplace_back();
      ReadNode(pos, end, depth, endOffset, count, length, nameLength, out.back());
      pos = endOffset;
    }
    if (topLevel) throw FbxError(At(pos) + "the file ends before the record of zeros that closes its top level (truncated)");
    return pos;
  }

private:
  void ReadNode(std::uint64_t pos, std::uint64_t end, int depth, std::uint64_t endOffset, std::uint64_t count,
                std::uint64_t length, unsigned nameLength, Node& node) {
    const std::uint64_t header = (wide_ ? 25 : 13);
    node.at = static_cast<std::size_t>(pos);
    if (endOffset > end) {
      throw FbxError(At(pos) + "a node ends at byte " + std::to_string(endOffset) + ", past the end of " +
                     (end == data_.size() ? "the file (" + std::to_string(end) + " bytes; truncated?)"
                                          : "its parent at byte " + std::to_string(end)));
    }
    const std::uint64_t nameStart = pos + header;
    if (endOffset < nameStart || endOffset - nameStart < nameLength)
      throw FbxError(At(pos) + "a node ends at byte " + std::to_string(endOffset) + ", before its own name");
    node.name.assign(data_.data() + nameStart, nameLength);
    const std::uint64_t valuesStart = nameStart + nameLength;
    if (length > endOffset - valuesStart)
      throw FbxError(At(pos) + "node \"" + node.name + "\": its values' length " + std::to_string(length) +
                     " runs past the node's end at byte " + std::to_string(endOffset));
    const std::uint64_t valuesEnd = valuesStart + length;
    // Every value takes at least two bytes: no count can be larger.
    if (count > length / 2)
      throw FbxError(At(pos) + "node \"" + node.name + "\": " + std::to_string(count) + " values cannot fit in " +
                     std::to_string(length) + " bytes");
    node.values.reserve(static_cast<std::size_t>(count < 16 ? count : 16));  // a stated count is not trusted
    std::uint64_t at = valuesStart;
    for (std::uint64_t i = 0; i < count; ++i) at = ReadValue(at, valuesEnd, node);
    if (at != valuesEnd)
      throw FbxError(At(at) + "node \"" + node.name + "\": its values end " + std::to_string(valuesEnd - at) +
                     " bytes before their stated length");
    const std::uint64_t stop = ReadList(valuesEnd, endOffset, depth + 1, node.children, false);
    if (stop != endOffset)
      throw FbxError(At(stop) + "node \"" + node.name + "\": its children end before the node's end at byte " +
                     std::to_string(endOffset));
  }

  std::uint64_t ReadValue(std::uint64_t pos, std::uint64_t end, Node& node) {
    if (pos >= end) throw FbxError(At(pos) + "node \"" + node.name + "\": a value lies past its values' length");
    const char code = static_cast<char>(Byte(pos));
    ++pos;
    Value value;
    auto need = [&](std::uint64_t bytes) {
      if (end - pos < bytes)
        throw FbxError(At(pos) + "node \"" + node.name + "\": a value of type '" + Printable(code) + "' needs " +
                       std::to_string(bytes) + " bytes, " + std::to_string(end - pos) + " are left");
    };
    switch (code) {
      case 'Y': need(2); SetInteger(value, static_cast<std::int16_t>(Unsigned(pos, 2))); pos += 2; break;
      case 'C':
        need(1);
        value.kind = Value::Kind::Boolean;
        value.integer = Byte(pos) != 0;
        value.number = static_cast<double>(value.integer);
        pos += 1;
        break;
      case 'I': need(4); SetInteger(value, static_cast<std::int32_t>(Unsigned(pos, 4))); pos += 4; break;
      case 'L': need(8); SetInteger(value, static_cast<std::int64_t>(Unsigned(pos, 8))); pos += 8; break;
      case 'F': {
        need(4);
        const std::uint32_t bits = static_cast<std::uint32_t>(Unsigned(pos, 4));
        float number;
        std::memcpy(&number, &bits, sizeof number);
        value.kind = Value::Kind::Number;
        value.single = true;
        value.number = number;
        pos += 4;
        break;
      }
      case 'D': {
        need(8);
        const std::uint64_t bits = Unsigned(pos, 8);
        double number;
        std::memcpy(&number, &bits, sizeof number);
        value.kind = Value::Kind::Number;
        value.number = number;
        pos += 8;
        break;
      }
      case 'S':
      case 'R': {
        need(4);
        const std::uint64_t size = Unsigned(pos, 4);
        pos += 4;
        need(size);
        if (code == 'S') {
          value.kind = Value::Kind::Text;
          value.text.assign(data_.data() + pos, static_cast<std::size_t>(size));
        } else {
          value.kind = Value::Kind::Raw;
          value.size = size;
        }
        pos += size;
        break;
      }
      case 'f': case 'd': case 'l': case 'i': case 'b': case 'c': {
        need(12);
        const std::uint64_t elements = Unsigned(pos, 4);
        const std::uint64_t encoding = Unsigned(pos + 4, 4);
        const std::uint64_t stored = Unsigned(pos + 8, 4);
        const std::uint64_t width = code == 'd' || code == 'l' ? 8 : code == 'f' || code == 'i' ? 4 : 1;
        if (encoding == 0 && stored != elements * width)
          throw FbxError(At(pos) + "node \"" + node.name + "\": an array of " + std::to_string(elements) +
                         " elements of type '" + code + "' stored in " + std::to_string(stored) + " bytes");
        if (encoding > 1)
          throw FbxError(At(pos) + "node \"" + node.name + "\": unknown array encoding " + std::to_string(encoding));
        pos += 12;
        need(stored);
        value.kind = Value::Kind::Array;
        value.size = elements;
        pos += stored;
        break;
      }
      default:
        throw FbxError(At(pos - 1) + "node \"" + node.name + "\": unknown value type '" + Printable(code) + "'");
    }
    if (node.values.size() < kMaxValues) node.values.push_back(std::move(value));
    return pos;
  }

  static void SetInteger(Value& value, std::int64_t integer) {
    value.kind = Value::Kind::Integer;
    value.integer = integer;
    value.number = static_cast<double>(integer);
  }

  static std::string Printable(char code) {
    const unsigned char byte = static_cast<unsigned char>(code);
    if (byte >= 0x20 && byte < 0x7F) return std::string(1, code);
    static const char* const kHex = "0123456789ABCDEF";
    return std::string("\\x") + kHex[byte >> 4] + kHex[byte & 0xF];
  }

  unsigned Byte(std::uint64_t pos) const { return static_cast<unsigned char>(data_[static_cast<std::size_t>(pos)]); }

  // Little-endian unsigned integer of `bytes` bytes at `pos`; callers have
  // checked that they lie inside the data.
  std::uint64_t Unsigned(std::uint64_t pos, int bytes) const {
    std::uint64_t result = 0;
    for (int i = bytes - 1; i >= 0; --i) result = (result << 8) | Byte(pos + static_cast<std::uint64_t>(i));
    return result;
  }

  std::uint64_t Offset(std::uint64_t pos) const { return Unsigned(pos, wide_ ? 8 : 4); }

  std::string_view data_;
  bool wide_;
};

}  // namespace

bool HasBinaryMagic(std::string_view data) {
  return data.size() >= kMagicSize && std::memcmp(data.data(), kMagic, kMagicSize) == 0;
}

static bool StartsBinary(std::string_view data) {
  constexpr std::string_view kStart = "Kaydara FBX Binary";
  return data.substr(0, kStart.size()) == kStart.substr(0, std::min(data.size(), kStart.size()));
}

Document ReadBinary(std::string_view data) {
  if (data.size() < kHeaderSize && StartsBinary(data) &&
      std::memcmp(data.data(), kMagic, std::min(data.size(), kMagicSize)) == 0)
    throw FbxError(At(data.size()) + "the file ends inside its header (truncated)");
  if (!HasBinaryMagic(data)) {
    for (std::size_t i = 0; i < kMagicSize && i < data.size(); ++i)
      if (data[i] != kMagic[i])
        throw FbxError(At(i) + "a damaged binary FBX header: it differs from \"Kaydara FBX Binary  \" and its NUL here");
    throw FbxError(At(0) + "not a binary FBX file");
  }
  const unsigned order = static_cast<unsigned char>(data[22]);
  if (order == 1) throw FbxError(At(22) + "a big-endian FBX file; only little-endian files are read");
  if (order != 0) throw FbxError(At(22) + "unknown byte order mark " + std::to_string(order) + " in the header");
  Document document;
  document.binary = true;
  for (int i = 3; i >= 0; --i) document.version = (document.version << 8) | static_cast<unsigned char>(data[23 + i]);
  if (document.version < kMinVersion || document.version > kMaxVersion)
    throw FbxError(At(23) + "FBX version " + std::to_string(document.version) + " is not read (versions " +
                   std::to_string(kMinVersion) + " to " + std::to_string(kMaxVersion) + " are)");
  BinaryReader reader(data, document.version >= 7500);
  reader.ReadList(kHeaderSize, data.size(), 0, document.nodes, true);
  return document;
}

Document ReadDocument(std::string_view data) {
  if (!data.empty() && StartsBinary(data)) return ReadBinary(data);
  return ReadAscii(data);
}

const Node* Node::Child(std::string_view childName) const {
  for (const Node& child : children)
    if (child.name == childName) return &child;
  return nullptr;
}

std::string Node::TextAt(std::size_t index) const {
  return index < values.size() && values[index].kind == Value::Kind::Text ? values[index].text : std::string();
}

const Node* Document::Find(std::string_view name) const {
  for (const Node& node : nodes)
    if (node.name == name) return &node;
  return nullptr;
}

}  // namespace tavorin::fbx
