#pragma once

#include <string>

#include "HostExport.h"
#include "ZELUnicodeChar.h"

// Unicode text, held as UTF-8 bytes.
//
// A character is a Unicode code point: GetLengthInChar, operator[] and
// SubString count code points of the UTF-8 text. A byte that does not begin a
// well-formed UTF-8 sequence counts as one character of its own.
// The narrow text (operator const char*) is the UTF-8 bytes unchanged; a text
// built from a const char* ends at its first NUL byte.
class ZEL_HOST_API ZELUnicodeString {
public:
  ZELUnicodeString(const char* text);
  ZELUnicodeString(const ZELUnicodeString& other);
  ZELUnicodeString(ZELUnicodeString&& other) noexcept;  // leaves `other` empty
  ZELUnicodeString& operator=(const ZELUnicodeString& other);
  ZELUnicodeString& operator=(ZELUnicodeString&& other) noexcept;
  ~ZELUnicodeString();

  // The UTF-8 text, valid while this string lives and is not changed.
  operator const char*() const;

  // Above 0 exactly when both texts are equal byte for byte, else 0.
  int Compare(const ZELUnicodeString& other) const;

  // Parse the text with a scanf-style format ("%le" into a double, "%d" into
  // an int) under the process's current numeric locale. Returns the number of
  // fields converted (0 or 1); the out-parameter is untouched when none is.
  int ConvertToNum(double* value, const char* format) const;
  int ConvertToNum(int* value, const char* format) const;

  // Number of characters (code points).
  int GetLengthInChar() const;
  // Character at a 0-based index; an index outside 0..n-1 yields U+0000.
  ZELUnicodeChar operator[](int index) const;
  // The characters [start, start + length), clipped to the text.
  ZELUnicodeString SubString(int start, int length) const;

private:
  std::string text_;
};
