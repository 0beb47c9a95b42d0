/*
 * Stores text as UTF-8 bytes and works out characters on demand by walking those bytes from the
 * start. DecodeUtf8 is the single step behind length, indexing and substrings, so they all agree
 * on where a character begins, even in malformed text. No index is cached, so access by position
 * takes time proportional to the position. Number parsing works directly on the bytes.
 */
#include "ZELUnicodeString.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include "Utf8.h"

namespace zelhost {

// Needs pos < text.size(). Returns how many bytes the character takes, at least 1, so the loops
// built on it always advance. Example: E2 82 AC starts with value 2, becomes 0x82 and then 0x20AC,
// and returns 3.
std::size_t DecodeUtf8(const std::string& text, std::size_t pos, char32_t& codePoint) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  // Set first, so each early return of 1 below already reports the raw byte as the character.
  codePoint = lead;
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    // Reached by stray continuation bytes and by leads that cannot start a valid sequence: C0 and
    // C1 would only give overlong forms, F5 and above would pass U+10FFFF.
    return 1;
  }
  // A sequence cut off by the end of the text is refused before its missing bytes are read.
  if (text.size() - pos < length) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) return 1;
    value = (value << 6) | (next & 0x3F);
  }
  // Refuses overlong forms (E0 80 80 gives 0, below 0x800), surrogates (ED A0 80 gives 0xD800) and
  // values past the Unicode range (F4 90 80 80 gives 0x110000).
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 1;
  codePoint = value;
  return length;
}

// Byte offset of the character at a 0-based index, or text.size() when the index lies past the
// end. In "aéb" (61 C3 A9 62) index 2 gives offset 3.
std::size_t Utf8Offset(const std::string& text, std::size_t index) {
  std::size_t pos = 0;
  char32_t ignored = 0;
  for (std::size_t i = 0; i < index && pos < text.size(); ++i) pos += DecodeUtf8(text, pos, ignored);
  return pos;
}

}  // namespace zelhost

ZELUnicodeString::ZELUnicodeString(const char* text) : text_(text ? text : "") {}
ZELUnicodeString::ZELUnicodeString(const ZELUnicodeString& other) = default;
ZELUnicodeString::ZELUnicodeString(ZELUnicodeString&& other) noexcept : text_(std::move(other.text_)) {
  other.text_.clear();
}
ZELUnicodeString& ZELUnicodeString::operator=(const ZELUnicodeString& other) = default;
ZELUnicodeString& ZELUnicodeString::operator=(ZELUnicodeString&& other) noexcept {
  if (this != &other) {
    text_ = std::move(other.text_);
    other.text_.clear();
  }
  return *this;
}
ZELUnicodeString::~ZELUnicodeString() = default;

ZELUnicodeString::operator const char*() const { return text_.c_str(); }

// Equal texts give 1, the reverse of strcmp. Nothing is normalised, so a precomposed "é" differs
// from "e" plus a combining accent.
int ZELUnicodeString::Compare(const ZELUnicodeString& other) const { return text_ == other.text_ ? 1 : 0; }

// Only the conversions the host's callers use are supported: "%le" (also
// "%lf", "%lg") and "%d". Like scanf they skip leading white space and take the
// longest numeric prefix; strto* is used so that an int out of range is
// refused instead of being undefined.
int ZELUnicodeString::ConvertToNum(double* value, const char* format) const {
  if (!value || !format) return 0;
  const std::string f(format);
  if (f != "%le" && f != "%lf" && f != "%lg") return 0;
  const char* begin = text_.c_str();
  char* end = nullptr;
  const double parsed = std::strtod(begin, &end);
  // No digits were consumed, as with "" or "abc", so *value stays untouched. Trailing text is
  // accepted: "2.5mm" gives 2.5.
  if (end == begin) return 0;
  *value = parsed;
  return 1;
}

int ZELUnicodeString::ConvertToNum(int* value, const char* format) const {
  if (!value || !format || std::string(format) != "%d") return 0;
  const char* begin = text_.c_str();
  char* end = nullptr;
  // strtol sets errno on overflow but does not reset it on success, so an old ERANGE would
  // otherwise reject a good number.
  errno = 0;
  const long parsed = std::strtol(begin, &end, 10);
  // Where long has 64 bits, "3000000000" parses without ERANGE and is caught by the INT_MAX test;
  // where it has 32 bits, ERANGE catches it.
  if (end == begin || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) return 0;
  *value = static_cast<int>(parsed);
  return 1;
}

int ZELUnicodeString::GetLengthInChar() const {
  int count = 0;
  char32_t ignored = 0;
  for (std::size_t pos = 0; pos < text_.size(); ++count) pos += zelhost::DecodeUtf8(text_, pos, ignored);
  return count;
}

ZELUnicodeChar ZELUnicodeString::operator[](int index) const {
  if (index < 0) return ZELUnicodeChar(U'\0');
  const std::size_t pos = zelhost::Utf8Offset(text_, static_cast<std::size_t>(index));
  // The stored text holds no NUL, because it is built from C strings, so U+0000 can only mean an
  // index outside the text.
  if (pos >= text_.size()) return ZELUnicodeChar(U'\0');
  char32_t codePoint = 0;
  zelhost::DecodeUtf8(text_, pos, codePoint);
  return ZELUnicodeChar(codePoint);
}

ZELUnicodeString ZELUnicodeString::SubString(int start, int length) const {
  if (start < 0) start = 0;
  if (length < 0) length = 0;
  const std::size_t begin = zelhost::Utf8Offset(text_, static_cast<std::size_t>(start));
  std::size_t end = begin;
  char32_t ignored = 0;
  // Counting characters avoids computing start + length, which could overflow int for a large
  // length. For "aéb", start 1 and length 1 give bytes 1 to 3, the whole "é".
  for (int i = 0; i < length && end < text_.size(); ++i) end += zelhost::DecodeUtf8(text_, end, ignored);
  return ZELUnicodeString(text_.substr(begin, end - begin).c_str());
}
