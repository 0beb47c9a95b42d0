// Binary FBX: a 27-byte header, then nested node records. Each record gives
// the absolute offset of its end, its value count, the byte length of its
// values and its name; children follow the values and end with a record of
// zeros. Offsets and counts are 32-bit before version 7500 and 64-bit from it.
//
// Reading checks every record and value and keeps, per node, where its
// values start; they are decoded when asked for.

#include <algorithm>
#include <cstring>

#include "fbx/FbxBuild.h"

namespace tavorin::fbx {

namespace {

// The adjacent literal holds the blanks that belong to the magic, and the NUL that ends it is
// compared too, which is why sizeof and not a string length gives kMagicSize.
constexpr char kMagic[] = "Kaydara FBX Binary  ";  // and its terminating NUL: 21 bytes
constexpr std::size_t kMagicSize = sizeof kMagic;
constexpr std::size_t kHeaderSize = 27;

// Opens every error message here with the absolute file offset at which reading gave up.
std::string At(std::uint64_t offset) { return "byte " + std::to_string(offset) + ": "; }

// Little-endian unsigned integers at `at`; callers have checked that the
// bytes lie inside the data.
template <typename T>
T Little(const char* at) {
  // Copied with memcpy because values lie at whatever byte the name before them ends on, so a
  // direct load could be misaligned.
  T result;
  std::memcpy(&result, at, sizeof result);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  // On a big-endian machine the copied bytes come out reversed: file bytes 01 02 03 04 load as
  // 0x01020304, and taking the lowest byte first builds 0x04030201.
  T swapped = 0;
  for (std::size_t i = 0; i < sizeof result; ++i) swapped = static_cast<T>((swapped << 8) | ((result >> (8 * i)) & 0xFF));
  result = swapped;
#endif
  return result;
}

std::uint32_t Unsigned32(const char* at) { return Little<std::uint32_t>(at); }
std::uint64_t Unsigned64(const char* at) { return Little<std::uint64_t>(at); }

// For type codes in messages: a byte outside printable ASCII is shown in hex, so 0x07 becomes
// \x07. The cast to unsigned char keeps bytes from 0x80 up from turning negative, which would
// break the comparison and the table index.
std::string Printable(char code) {
  const unsigned char byte = static_cast<unsigned char>(code);
  if (byte >= 0x20 && byte < 0x7F) return std::string(1, code);
  static const char* const kHex = "0123456789ABCDEF";
  return std::string("\\x") + kHex[byte >> 4] + kHex[byte & 0xF];
}

// Bytes per element of an uncompressed array. CheckValue asks only for the six array codes, so the
// final 1 stands for 'b' and 'c'.
std::uint64_t ArrayWidth(char code) { return code == 'd' || code == 'l' ? 8 : code == 'f' || code == 'i' ? 4 : 1; }

// Walks the records by mutual recursion: ReadList finds the nodes of one list, ReadNode checks one
// of them and calls ReadList for its children. The nodes go into the builder's arena and keep
// pointers into the data.
class BinaryReader {
public:
  // A record's fixed part is three offsets and one byte for the name's length: 3 * 4 + 1 = 13
  // bytes, or 3 * 8 + 1 = 25 when offsets are wide.
  BinaryReader(std::string_view data, bool wide, DocumentBuilder& builder)
      : data_(data), wide_(wide), header_(wide ? 25 : 13), builder_(builder) {}

  // Reads the node list that starts at `pos` and ends at `end` (a parent's
  // end, or the end of the file) into `out`; returns where it stopped.
  std::uint64_t ReadList(std::uint64_t pos, std::uint64_t end, int depth, NodeList& out, bool topLevel) {
    // The list's nodes go side by side into the arena: count them first, by
    // their end offsets, up to the record of zeros or the first record that
    // the reading below refuses.
    std::size_t count = 0;
    // Each step must move forward, as checked below, so the loop ends whatever the offsets say.
    // Comparing end - at, not at + header_, cannot overflow.
    for (std::uint64_t at = pos; at < end && end - at >= header_;) {
      const std::uint64_t next = Offset(at);
      if (next == 0 && Offset(at + (wide_ ? 8 : 4)) == 0 && Offset(at + (wide_ ? 16 : 8)) == 0 &&
          Byte(at + header_ - 1) == 0)
        break;
      if (next <= at || next > end) break;
      ++count;
      at = next;
    }
    // Taken in one piece before any node is read: reading a node allocates its children from the
    // same arena, and a NodeList needs its siblings side by side. An empty list gets null and size
    // 0.
    Node* nodes = builder_.Allocate(count);
    std::size_t read = 0;
    while (pos < end) {
      if (end - pos < header_) {
        if (topLevel) throw FbxError(At(pos) + "the file ends inside a node record (truncated)");
        throw FbxError(At(pos) + "a node record does not fit in what is left of its parent (" +
                       std::to_string(end - pos) + " bytes)");
      }
      // The fixed fields lie at 0, 4, 8 and 12 in a narrow record and at 0, 8, 16 and 24 in a wide
      // one: end offset, value count, values' length, name length.
      const std::uint64_t endOffset = Offset(pos);
      const std::uint64_t values = Offset(pos + (wide_ ? 8 : 4));
      const std::uint64_t length = Offset(pos + (wide_ ? 16 : 8));
      const unsigned nameLength = Byte(pos + header_ - 1);
      if (endOffset == 0 && values == 0 && length == 0 && nameLength == 0) {
        // The record of zeros that closes a list.
        out = NodeList(nodes, read);
        // The position after the zeros must be the parent's end; ReadNode compares the two.
        return pos + header_;
      }
      // Tested after the record of zeros, so a node at the deepest level, 31, may still close an
      // empty list at depth 32. This bounds the recursion.
      if (depth >= kMaxDepth)
        throw FbxError(At(pos) + "nodes nested more than " + std::to_string(kMaxDepth) + " levels deep");
      // A record that the count stopped at is refused by ReadNode.
      Node spare;
      ReadNode(pos, end, depth, endOffset, values, length, nameLength, read < count ? nodes[read] : spare);
      if (read == count) throw FbxError(At(pos) + "more nodes than their list was counted to hold");  // not reached
      ++read;
      // ReadNode has made sure that the children stop exactly here, and that this lies beyond the
      // old position.
      pos = endOffset;
    }
    // A nested list may simply end with its parent, as it does for a node without children; the
    // top level has to be closed by zeros, or a file cut between two nodes would pass as whole.
    if (topLevel) throw FbxError(At(pos) + "the file ends before the record of zeros that closes its top level (truncated)");
    out = NodeList(nodes, read);
    return pos;
  }

private:
  // The checks build on each other: the end lies in the parent, the name before the end, the
  // values before the end. Only then are the name and values read, so a later check must not move
  // before an earlier one.
  void ReadNode(std::uint64_t pos, std::uint64_t end, int depth, std::uint64_t endOffset, std::uint64_t count,
                std::uint64_t length, unsigned nameLength, Node& node) {
    if (endOffset > end) {
      throw FbxError(At(pos) + "a node ends at byte " + std::to_string(endOffset) + ", past the end of " +
                     (end == data_.size() ? "the file (" + std::to_string(end) + " bytes; truncated?)"
                                          : "its parent at byte " + std::to_string(end)));
    }
    // Cannot pass `end`, since ReadList has seen that a whole fixed part fits.
    const std::uint64_t nameStart = pos + header_;
    if (endOffset < nameStart || endOffset - nameStart < nameLength)
      throw FbxError(At(pos) + "a node ends at byte " + std::to_string(endOffset) + ", before its own name");
    const std::string_view name = data_.substr(static_cast<std::size_t>(nameStart), nameLength);
    // The node keeps a pointer into the file, and Node::Values starts where the name ends; it
    // relies on the values following the name directly.
    DocumentBuilder::SetName(node, name.data(), name.size());
    const std::uint64_t valuesStart = nameStart + nameLength;
    // Subtracting on the right avoids a sum that a huge 64-bit length could wrap.
    if (length > endOffset - valuesStart)
      throw FbxError(At(pos) + "node \"" + std::string(name) + "\": its values' length " +
                     std::to_string(length) + " runs past the node's end at byte " + std::to_string(endOffset));
    const std::uint64_t valuesEnd = valuesStart + length;
    // Every value takes at least two bytes: no count can be larger.
    if (count > length / 2)
      throw FbxError(At(pos) + "node \"" + std::string(name) + "\": " + std::to_string(count) +
                     " values cannot fit in " + std::to_string(length) + " bytes");
    std::uint64_t at = valuesStart;
    std::uint64_t kept = 0, keptEnd = valuesStart;
    // Goes through the dropped values as well, so that damage after the kept ones is still found.
    // The kept ones are always a leading run: with 300 'D' values of 9 bytes each, kept ends at
    // 256 and keptEnd at 2304 bytes. The UINT32_MAX test is there because a node stores the byte
    // count in 32 bits.
    for (std::uint64_t i = 0; i < count; ++i) {
      at = CheckValue(at, valuesEnd, name);
      if (i < kMaxValues && at - valuesStart <= UINT32_MAX) {
        kept = i + 1;
        keptEnd = at;
      }
    }
    // CheckValue never returns a position past valuesEnd, so a difference here means bytes left
    // over.
    if (at != valuesEnd)
      throw FbxError(At(at) + "node \"" + std::string(name) + "\": its values end " +
                     std::to_string(valuesEnd - at) + " bytes before their stated length");
    DocumentBuilder::SetValues(node, keptEnd - valuesStart, static_cast<std::size_t>(kept), false);
    NodeList children;
    // Children fill the space from the values to the node's end; when there is none, ReadList
    // returns at once with an empty list.
    const std::uint64_t stop = ReadList(valuesEnd, endOffset, depth + 1, children, false);
    DocumentBuilder::SetChildren(node, children);
    if (stop != endOffset)
      throw FbxError(At(stop) + "node \"" + std::string(name) + "\": its children end before the node's end at byte " +
                     std::to_string(endOffset));
  }

  // Checks the value at `pos`; returns where it ends.
  std::uint64_t CheckValue(std::uint64_t pos, std::uint64_t end, std::string_view name) const {
    if (pos >= end)
      throw FbxError(At(pos) + "node \"" + std::string(name) + "\": a value lies past its values' length");
    const char code = static_cast<char>(Byte(pos));
    ++pos;
    // Holds as long as pos is not past end, so that end - pos cannot wrap; each advance of pos
    // below follows a call that allowed it.
    auto need = [&](std::uint64_t bytes) {
      if (end - pos < bytes)
        throw FbxError(At(pos) + "node \"" + std::string(name) + "\": a value of type '" + Printable(code) +
                       "' needs " + std::to_string(bytes) + " bytes, " + std::to_string(end - pos) + " are left");
    };
    switch (code) {
      case 'C': need(1); return pos + 1;
      case 'Y': need(2); return pos + 2;
      case 'I': case 'F': need(4); return pos + 4;
      case 'L': case 'D': need(8); return pos + 8;
      case 'S':
      case 'R': {
        need(4);
        // Widened to 64 bits, so that adding a 32-bit size to the position does not overflow. An
        // 'S' of 5 characters takes 1 + 4 + 5 = 10 bytes.
        const std::uint64_t size = Unsigned32(Ptr(pos));
        pos += 4;
        need(size);
        return pos + size;
      }
      case 'f': case 'd': case 'l': case 'i': case 'b': case 'c': {
        // An array starts with three 32-bit numbers: element count, encoding and stored byte
        // length.
        need(12);
        const std::uint64_t elements = Unsigned32(Ptr(pos));
        const std::uint64_t encoding = Unsigned32(Ptr(pos + 4));
        const std::uint64_t stored = Unsigned32(Ptr(pos + 8));
        // Uncompressed data has to match its count: 3 elements of 'd' need 24 bytes. For encoding
        // 1 the stored length says nothing about the count, and the payload is skipped unread.
        if (encoding == 0 && stored != elements * ArrayWidth(code))
          throw FbxError(At(pos) + "node \"" + std::string(name) + "\": an array of " + std::to_string(elements) +
                         " elements of type '" + code + "' stored in " + std::to_string(stored) + " bytes");
        if (encoding > 1)
          throw FbxError(At(pos) + "node \"" + std::string(name) + "\": unknown array encoding " +
                         std::to_string(encoding));
        pos += 12;
        need(stored);
        return pos + stored;
      }
      default:
        // pos has already moved past the code, hence the step back to name its own byte.
        throw FbxError(At(pos - 1) + "node \"" + std::string(name) + "\": unknown value type '" +
                       Printable(code) + "'");
    }
  }

  // Neither this nor Byte and Offset check bounds; the caller must have done so.
  const char* Ptr(std::uint64_t pos) const { return data_.data() + static_cast<std::size_t>(pos); }
  unsigned Byte(std::uint64_t pos) const { return static_cast<unsigned char>(data_[static_cast<std::size_t>(pos)]); }
  std::uint64_t Offset(std::uint64_t pos) const { return wide_ ? Unsigned64(Ptr(pos)) : Unsigned32(Ptr(pos)); }

  std::string_view data_;
  bool wide_;
  std::uint64_t header_;
  DocumentBuilder& builder_;
};

// Sets number too, so that readers of either field work; above 2^53 the double may be rounded
// while integer stays exact.
void SetInteger(Value& value, std::int64_t integer) {
  value.kind = Value::Kind::Integer;
  value.integer = integer;
  value.number = static_cast<double>(integer);
}

}  // namespace

// Checks no bounds and no codes, so it may run only on bytes that CheckValue has passed. It sets
// just the fields of the value's kind and expects a fresh Value, or single and size could linger
// from the one before.
const char* DecodeBinaryValue(const char* at, Value& value) {
  const char code = *at++;
  switch (code) {
    // Read unsigned, then converted to the signed type of the same width, so that bytes FF FF
    // become -1 and not 65535.
    case 'Y': SetInteger(value, static_cast<std::int16_t>(Little<std::uint16_t>(at))); return at + 2;
    case 'C':
      value.kind = Value::Kind::Boolean;
      value.integer = *at != 0;
      value.number = static_cast<double>(value.integer);
      return at + 1;
    case 'I': SetInteger(value, static_cast<std::int32_t>(Unsigned32(at))); return at + 4;
    case 'L': SetInteger(value, static_cast<std::int64_t>(Unsigned64(at))); return at + 8;
    case 'F': {
      const std::uint32_t bits = Unsigned32(at);
      float number;
      std::memcpy(&number, &bits, sizeof number);
      value.kind = Value::Kind::Number;
      // Remembers the 32-bit origin, so that NumberText can print the digits of the float and not
      // those of its longer double form.
      value.single = true;
      value.number = number;
      return at + 4;
    }
    case 'D': {
      const std::uint64_t bits = Unsigned64(at);
      double number;
      std::memcpy(&number, &bits, sizeof number);
      value.kind = Value::Kind::Number;
      value.number = number;
      return at + 8;
    }
    case 'S':
    case 'R': {
      const std::uint32_t size = Unsigned32(at);
      value.kind = code == 'S' ? Value::Kind::Text : Value::Kind::Raw;
      // A view into the file's bytes, not a copy.
      value.text = std::string_view(at + 4, size);
      if (code == 'R') value.size = size;
      return at + 4 + size;
    }
    default: {  // an array, checked when read
      value.kind = Value::Kind::Array;
      value.size = Unsigned32(at);
      // Skips the three numbers and the stored payload: 3 uncompressed elements of 'f' give 12 +
      // 12 = 24 bytes after the code.
      return at + 12 + Unsigned32(at + 8);
    }
  }
}

bool HasBinaryMagic(std::string_view data) {
  return data.size() >= kMagicSize && std::memcmp(data.data(), kMagic, kMagicSize) == 0;
}

// Compares only as much as there is, so a file cut to "Kay" still counts as binary and gets a
// message about truncation. The blanks and NUL after the words are left out, which sends a file
// damaged there to ReadBinary, where the first wrong byte is named.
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
  document.data = data;
  // Four bytes from offset 23, lowest first, gathered from the highest down: E8 1C 00 00 gives
  // 0x1CE8, which is 7400.
  for (int i = 3; i >= 0; --i) document.version = (document.version << 8) | static_cast<unsigned char>(data[23 + i]);
  if (document.version < kMinVersion || document.version > kMaxVersion)
    throw FbxError(At(23) + "FBX version " + std::to_string(document.version) + " is not read (versions " +
                   std::to_string(kMinVersion) + " to " + std::to_string(kMaxVersion) + " are)");
  // One node per 64 bytes is only a guess for the arena's first block; the builder clamps it and
  // adds blocks as needed.
  DocumentBuilder builder(document, data.size() / 64);
  BinaryReader reader(data, document.version >= 7500, builder);
  reader.ReadList(kHeaderSize, data.size(), 0, document.nodes, true);
  return document;
}

Document ReadDocument(std::string_view data) {
  if (!data.empty() && StartsBinary(data)) return ReadBinary(data);
  return ReadAscii(data);
}

}  // namespace tavorin::fbx
