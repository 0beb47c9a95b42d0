#pragma once

// UTF-8 decoding shared by the text classes. Not installed.

#include <cstddef>
#include <string>

namespace zelhost {

// Length in bytes of the character that starts at `pos` (1 for a byte that
// does not begin a well-formed sequence), and its code point in `codePoint`.
std::size_t DecodeUtf8(const std::string& text, std::size_t pos, char32_t& codePoint);

// Byte offset of character `index` (0-based), or text.size() when the text
// has fewer characters.
std::size_t Utf8Offset(const std::string& text, std::size_t index);

}  // namespace zelhost
