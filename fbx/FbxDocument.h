#pragma once

// The node structure of an FBX file, binary or ASCII, as far as materials
// need it: every node with its name, its values and its children. Array
// payloads are skipped by their stored length and never inflated; only their
// element count is kept.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavorin::fbx {

// Oldest and newest file version read.
constexpr unsigned kMinVersion = 6100;
constexpr unsigned kMaxVersion = 7700;

// Nodes nested deeper than this are refused; real files stay below ten.
constexpr int kMaxDepth = 32;

// A node keeps its first values up to this many; the rest (geometry that 6100
// ASCII files write as plain values, say) is read, checked and dropped.
constexpr std::size_t kMaxValues = 256;

struct Value {
  enum class Kind : std::uint8_t { Integer, Number, Boolean, Text, Raw, Array };
  Kind kind = Kind::Integer;
  bool single = false;        // a Number stored as a 32-bit float (binary 'F')
  std::int64_t integer = 0;   // Integer, Boolean (0 or 1)
  double number = 0;          // Number; also Integer and Boolean, converted
  std::string text;           // Text, ASCII escapes decoded
  std::uint64_t size = 0;     // Raw: byte length; Array: element count

  bool IsNumeric() const { return kind == Kind::Integer || kind == Kind::Number || kind == Kind::Boolean; }
};

struct Node {
  std::string name;
  std::vector<Value> values;
  std::vector<Node> children;
  std::size_t at = 0;  // byte offset (binary) or line (ASCII) of the node

  // First child of that name, or null.
  const Node* Child(std::string_view childName) const;
  // Text of value `index`, or empty when there is none or it is no text.
  std::string TextAt(std::size_t index) const;
};

struct Document {
  unsigned version = 0;
  bool binary = false;
  std::vector<Node> nodes;  // the top level

  const Node* Find(std::string_view name) const;
};

// A file that is not FBX, is truncated, inconsistent, or of a version or
// byte order that is not read. The message names the place: "byte N: ..."
// for binary files, "line N: ..." for ASCII ones.
class FbxError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Reads a whole file held in memory; throws FbxError. Never reads outside
// `data`, and nothing that `data` holds makes it recurse beyond kMaxDepth.
Document ReadDocument(std::string_view data);

// The two readers behind ReadDocument.
Document ReadBinary(std::string_view data);
Document ReadAscii(std::string_view data);

// The magic that opens every binary file: "Kaydara FBX Binary  " and a NUL.
bool HasBinaryMagic(std::string_view data);

}  // namespace tavorin::fbx
