#pragma once

// The node structure of an FBX file, binary or ASCII, as far as materials
// need it: every node with its name, its values and its children. Array
// payloads are skipped by their stored length (binary) or by finding the end
// of their body (ASCII) and never inflated; only their element count is kept.
//
// A document views the bytes it was read from: names, texts and values point
// into them, so those bytes must outlive the document. Its nodes are held in
// one arena, 32 bytes each; a node's values are checked when the file is read
// and decoded each time they are visited.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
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
// ASCII files write as plain values, say) is read past and dropped.
constexpr std::size_t kMaxValues = 256;

struct Value {
  enum class Kind : std::uint8_t { Integer, Number, Boolean, Text, Raw, Array };
  Kind kind = Kind::Integer;
  bool single = false;        // a Number stored as a 32-bit float (binary 'F')
  bool escaped = false;       // Text: ASCII text that may hold "&quot;", "&lf;" or "&cr;"
  std::int64_t integer = 0;   // Integer, Boolean (0 or 1)
  double number = 0;          // Number; also Integer and Boolean, converted
  std::string_view text;      // Text as stored (ASCII escapes not decoded); Raw: its bytes
  std::uint64_t size = 0;     // Raw: byte length; Array: element count

  bool IsNumeric() const { return kind == Kind::Integer || kind == Kind::Number || kind == Kind::Boolean; }
  // Text with ASCII escapes decoded.
  std::string Text() const;
};

// ASCII escapes ("&quot;", "&lf;", "&cr;") of a stored text decoded.
std::string DecodeText(std::string_view stored);

// A node's values, decoded from the file's bytes as they are visited.
class ValueList {
public:
  class Iterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    using pointer = const Value*;
    using reference = const Value&;

    const Value& operator*() const { return value_; }
    const Value* operator->() const { return &value_; }
    Iterator& operator++() {
      Advance();
      return *this;
    }
    bool operator==(const Iterator& other) const { return left_ == other.left_; }
    bool operator!=(const Iterator& other) const { return left_ != other.left_; }

  private:
    friend class ValueList;
    Iterator(const char* at, const char* end, std::size_t left, bool ascii);
    void Advance();  // decodes the next value into value_, or ends

    const char* at_ = nullptr;   // where the next value starts
    const char* end_ = nullptr;  // the end of the values' bytes
    std::size_t left_ = 0;       // values not yet visited, the current one included
    bool ascii_ = false;
    Value value_;
  };

  ValueList(const char* data, std::size_t bytes, std::size_t count, bool ascii)
      : data_(data), bytes_(bytes), count_(count), ascii_(ascii) {}

  Iterator begin() const { return Iterator(data_, data_ + bytes_, count_, ascii_); }
  Iterator end() const { return Iterator(nullptr, nullptr, 0, ascii_); }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Value `index`, found by visiting the ones before it.
  Value operator[](std::size_t index) const;
  Value at(std::size_t index) const;  // throws std::out_of_range
  Value back() const { return at(count_ - 1); }
  // All of them at once.
  std::vector<Value> Decode() const { return std::vector<Value>(begin(), end()); }

private:
  const char* data_;
  std::size_t bytes_;
  std::size_t count_;
  bool ascii_;
};

class Node;

// A contiguous run of nodes held by the document.
class NodeList {
public:
  NodeList() = default;
  NodeList(const Node* data, std::size_t size) : data_(data), size_(size) {}
  const Node* begin() const { return data_; }
  inline const Node* end() const;
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  inline const Node& operator[](std::size_t index) const;
  const Node& at(std::size_t index) const;  // throws std::out_of_range
  const Node& front() const { return *data_; }
  inline const Node& back() const;

private:
  const Node* data_ = nullptr;
  std::size_t size_ = 0;
};

class Node {
public:
  std::string_view Name() const { return std::string_view(name_, nameSize_); }
  ValueList Values() const {
    return ValueList(name_ + nameSize_, valueBytes_, valueCount_ & kCount, (valueCount_ & kAscii) != 0);
  }
  NodeList Children() const { return NodeList(children_, childCount_); }

  // First child of that name, or null.
  const Node* Child(std::string_view childName) const;
  // Text of value `index` with escapes decoded, or empty when there is none or it is no text.
  std::string TextAt(std::size_t index) const;

private:
  friend struct DocumentBuilder;
  static constexpr std::uint16_t kAscii = 0x8000;
  static constexpr std::uint16_t kCount = 0x7FFF;

  const char* name_ = nullptr;     // the name; the values' bytes follow it
  const Node* children_ = nullptr;
  std::uint32_t nameSize_ = 0;
  std::uint32_t valueBytes_ = 0;   // from the name's end to the end of the last value kept
  std::uint32_t childCount_ = 0;
  std::uint16_t valueCount_ = 0;   // the values kept, and kAscii for ASCII text
};

inline const Node* NodeList::end() const { return data_ + size_; }
inline const Node& NodeList::operator[](std::size_t index) const { return data_[index]; }
inline const Node& NodeList::back() const { return data_[size_ - 1]; }

struct Document {
  unsigned version = 0;
  bool binary = false;
  NodeList nodes;  // the top level

  const Node* Find(std::string_view name) const;
  // Where `node` starts in the file: the byte of its record (binary) or of its name (ASCII).
  std::size_t OffsetOf(const Node& node) const;

  std::string_view data;                       // the file's bytes, which the nodes view
  std::vector<std::unique_ptr<Node[]>> arena;  // owns the nodes; a move keeps every node where it is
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
// The document views `data`, which must outlive it.
Document ReadDocument(std::string_view data);
Document ReadDocument(std::string&& data) = delete;  // the document would outlive its bytes

// The two readers behind ReadDocument.
Document ReadBinary(std::string_view data);
Document ReadAscii(std::string_view data);
Document ReadBinary(std::string&& data) = delete;
Document ReadAscii(std::string&& data) = delete;

// The magic that opens every binary file: "Kaydara FBX Binary  " and a NUL.
bool HasBinaryMagic(std::string_view data);

// The line (from 1) of byte `offset` of ASCII text.
std::size_t LineOf(std::string_view data, std::size_t offset);

}  // namespace tavorin::fbx
