// What both encodings share: values decoded as they are visited, the node
// lists, lookups, and the ASCII text forms.

#include <algorithm>
#include <cstring>

#include "fbx/FbxBuild.h"

namespace tavorin::fbx {

// Starts one too high because Advance counts down before it decodes: for 3 values left_ goes from
// 4 to 3 with the first value ready. With no values it goes from 1 to 0, which equals end().
ValueList::Iterator::Iterator(const char* at, const char* end, std::size_t left, bool ascii)
    : at_(at), end_(end), left_(left + 1), ascii_(ascii) {
  Advance();
}

void ValueList::Iterator::Advance() {
  if (left_ == 0 || --left_ == 0) return;
  // The decoders fill only the fields of the value's kind, so what the last value left must go
  // first.
  value_ = Value();
  at_ = ascii_ ? DecodeAsciiValue(at_, end_, value_) : DecodeBinaryValue(at_, value_);
}

// Decodes every value up to `index`, so a loop over indices costs quadratic time; iterate instead.
// Callers check the index first, as at() does.
Value ValueList::operator[](std::size_t index) const {
  Iterator it = begin();
  for (std::size_t i = 0; i < index && it != end(); ++i) ++it;
  return *it;
}

Value ValueList::at(std::size_t index) const {
  if (index >= size()) throw std::out_of_range("fbx::ValueList::at: index " + std::to_string(index) + " of " +
                                               std::to_string(size()));
  return (*this)[index];
}

const Node& NodeList::at(std::size_t index) const {
  if (index >= size_) throw std::out_of_range("fbx::NodeList::at: index " + std::to_string(index) + " of " +
                                              std::to_string(size_));
  return data_[index];
}

std::string DecodeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass that does not look at its own output again; an '&' that starts none of the three
  // escapes is copied as it is. The loop's own ++i adds the last character of each escape.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      const std::string_view rest = text.substr(i);
      if (rest.substr(0, 6) == "&quot;") { out += '"'; i += 5; continue; }
      if (rest.substr(0, 4) == "&lf;") { out += '\n'; i += 3; continue; }
      if (rest.substr(0, 4) == "&cr;") { out += '\r'; i += 3; continue; }
    }
    out += text[i];
  }
  return out;
}

std::string Value::Text() const { return escaped ? DecodeText(text) : std::string(text); }

const Node* Node::Child(std::string_view childName) const {
  for (const Node& child : Children())
    if (child.Name() == childName) return &child;
  return nullptr;
}

std::string Node::TextAt(std::size_t index) const {
  const ValueList values = Values();
  if (index >= values.size()) return std::string();
  const Value value = values[index];
  return value.kind == Value::Kind::Text ? value.Text() : std::string();
}

const Node* Document::Find(std::string_view name) const {
  for (const Node& node : nodes)
    if (node.Name() == name) return &node;
  return nullptr;
}

std::size_t Document::OffsetOf(const Node& node) const {
  const std::size_t name = static_cast<std::size_t>(node.Name().data() - data.data());
  // Nodes store no record offset, but the name follows the fixed part directly: in version 7400 a
  // name at byte 40 belongs to the record at 27.
  return binary ? name - (version >= 7500 ? 25 : 13) : name;
}

std::size_t LineOf(std::string_view data, std::size_t offset) {
  // An offset past the end counts the whole text. A newline at the offset itself still belongs to
  // the line it ends.
  const std::size_t stop = std::min(offset, data.size());
  return 1 + static_cast<std::size_t>(std::count(data.data(), data.data() + stop, '\n'));
}

}  // namespace tavorin::fbx
