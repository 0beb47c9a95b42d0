#pragma once

// What the two readers share to build a document: the node arena, the lists
// of children being read (one per depth, reused), and the FBX text forms.

#include <algorithm>
#include <cstring>
#include <vector>

#include "fbx/FbxDocument.h"

namespace tavorin::fbx {

struct DocumentBuilder {
  explicit DocumentBuilder(Document& document) : document_(document), lists_(kMaxDepth + 1) {}

  // Whether a node of `depth` has been started since its list was emptied.
  bool Started(int depth) const { return !lists_[static_cast<std::size_t>(depth)].empty(); }

  // The list of children being read at `depth`, emptied.
  std::vector<Node>& ListAt(int depth) {
    std::vector<Node>& list = lists_[static_cast<std::size_t>(depth)];
    list.clear();
    return list;
  }

  // Moves a finished list into the arena, where its nodes stay.
  Nodes Place(const std::vector<Node>& list) {
    Nodes nodes;
    nodes.size_ = list.size();
    if (list.empty()) return nodes;
    if (capacity_ - used_ < list.size()) {
      next_ = next_ < kMaxChunk ? next_ * 2 : kMaxChunk;
      const std::size_t size = list.size() > next_ ? list.size() : next_;
      document_.arena.emplace_back(new Node[size]);
      chunk_ = document_.arena.back().get();
      capacity_ = size;
      used_ = 0;
    }
    Node* out = chunk_ + used_;
    std::copy(list.begin(), list.end(), out);
    used_ += list.size();
    nodes.data_ = out;
    return nodes;
  }

  static void SetValues(Node& node, const char* data, std::size_t count, std::uint64_t bytes, bool ascii) {
    node.values.data_ = data;
    node.values.count_ = static_cast<std::uint32_t>(count) | (ascii ? Values::kAscii : 0u);
    node.values.bytes_ = static_cast<std::uint32_t>(bytes);
  }

private:
  static constexpr std::size_t kMaxChunk = 1 << 16;
  Document& document_;
  std::vector<std::vector<Node>> lists_;
  Node* chunk_ = nullptr;
  std::size_t used_ = 0, capacity_ = 0, next_ = 128;
};

// Decodes one ASCII value token that starts at `at` (a string, an array
// count or a word) into `value`; returns where the token ends. The token was
// checked when the file was read.
const char* DecodeAsciiValue(const char* at, const char* end, Value& value);

// Decodes one binary value (type code and payload) at `at`; returns where it ends.
const char* DecodeBinaryValue(const char* at, Value& value);

}  // namespace tavorin::fbx
