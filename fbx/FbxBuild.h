#pragma once

// What the two readers share to build a document: the node arena, the lists
// of children being read (one per depth, reused), and the decoding of values.

#include <algorithm>
#include <cstring>
#include <vector>

#include "fbx/FbxDocument.h"

namespace tavorin::fbx {

struct DocumentBuilder {
  // `expected`: about how many nodes the file holds, for the arena's first block.
  DocumentBuilder(Document& document, std::size_t expected)
      : document_(document), next_(std::clamp<std::size_t>(expected, 64, kOwnBlock)) {}

  // `count` nodes side by side in the arena, where they stay. A long list
  // gets a block of its own size; short ones share blocks.
  Node* Allocate(std::size_t count) {
    if (count == 0) return nullptr;
    if (count > kOwnBlock) {
      document_.arena.emplace_back(new Node[count]);
      return document_.arena.back().get();
    }
    if (capacity_ - used_ < count) {
      const std::size_t size = std::max(count, next_);
      document_.arena.emplace_back(new Node[size]);
      chunk_ = document_.arena.back().get();
      capacity_ = size;
      used_ = 0;
      next_ = std::min(next_ * 2, kMaxChunk);
    }
    Node* out = chunk_ + used_;
    used_ += count;
    return out;
  }

  // The children being read at one depth: blocks of nodes, kept from one list to the next.
  class List {
  public:
    void clear() { size_ = 0; }
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    Node& emplace_back() {
      if (size_ == blocks_.size() * kBlock) blocks_.emplace_back(new Node[kBlock]);
      Node& node = blocks_[size_ / kBlock][size_ % kBlock];
      node = Node();
      ++size_;
      return node;
    }
    Node& back() { return blocks_[(size_ - 1) / kBlock][(size_ - 1) % kBlock]; }
    void CopyTo(Node* out) const {
      for (std::size_t at = 0; at < size_; at += kBlock)
        std::copy(blocks_[at / kBlock].get(), blocks_[at / kBlock].get() + std::min(kBlock, size_ - at), out + at);
    }

  private:
    static constexpr std::size_t kBlock = 64;
    std::vector<std::unique_ptr<Node[]>> blocks_;
    std::size_t size_ = 0;
  };

  // The list of children being read at `depth`, emptied.
  List& ListAt(int depth) {
    if (lists_.empty()) lists_.resize(kMaxDepth + 1);
    List& list = lists_[static_cast<std::size_t>(depth)];
    list.clear();
    return list;
  }

  // Whether a node of `depth` has been started since its list was emptied.
  bool Started(int depth) const { return !lists_.empty() && !lists_[static_cast<std::size_t>(depth)].empty(); }

  // Moves a finished list into the arena.
  NodeList Place(const List& list) {
    Node* out = Allocate(list.size());
    list.CopyTo(out);
    return NodeList(out, list.size());
  }

  static void SetName(Node& node, const char* name, std::size_t size) {
    node.name_ = name;
    node.nameSize_ = static_cast<std::uint32_t>(size);
  }
  // The values follow the name: `bytes` of them up to the end of the last of the `count` kept.
  static void SetValues(Node& node, std::uint64_t bytes, std::size_t count, bool ascii) {
    node.valueBytes_ = static_cast<std::uint32_t>(bytes);
    node.valueCount_ = static_cast<std::uint16_t>(count | (ascii ? Node::kAscii : 0u));
  }
  static void SetChildren(Node& node, NodeList children) {
    node.children_ = children.begin();
    node.childCount_ = static_cast<std::uint32_t>(children.size());
  }

private:
  static constexpr std::size_t kMaxChunk = 1 << 16;
  static constexpr std::size_t kOwnBlock = 1 << 12;
  Document& document_;
  std::vector<List> lists_;
  Node* chunk_ = nullptr;
  std::size_t used_ = 0, capacity_ = 0, next_;
};

// Decodes the ASCII value token after `at` (past blanks, comments, ':' and
// ','; a string, an array count or a word) into `value`; returns where the
// token ends. The token was checked when the file was read.
const char* DecodeAsciiValue(const char* at, const char* end, Value& value);

// Decodes one binary value (type code and payload) at `at`; returns where it ends.
const char* DecodeBinaryValue(const char* at, Value& value);

}  // namespace tavorin::fbx
