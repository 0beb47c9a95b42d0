/*
 * A small value type around one code point number; it stores the number as given, without checking
 * that it is a valid code point.
 */
#pragma once

#include "HostExport.h"

// One character of a ZELUnicodeString: a Unicode code point.
class ZEL_HOST_API ZELUnicodeChar {
public:
  // Takes the byte's value, 0 to 255, as the code point, with no UTF-8 decoding.
  explicit ZELUnicodeChar(char c);
  explicit ZELUnicodeChar(char32_t codePoint);
  ZELUnicodeChar(const ZELUnicodeChar&) = default;
  ZELUnicodeChar& operator=(const ZELUnicodeChar&) = default;
  ~ZELUnicodeChar();

  bool operator==(const ZELUnicodeChar& other) const;
  // Defined through operator==, so the two cannot disagree.
  bool operator!=(const ZELUnicodeChar& other) const { return !(*this == other); }

  char32_t CodePoint() const { return codePoint_; }

private:
  char32_t codePoint_;
};
