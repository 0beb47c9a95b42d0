/*
 * Makes a character from a single byte or from a code point and compares by number.
 */
#include "ZELUnicodeChar.h"

// Without the cast, a signed char holding 0xE9 would sign-extend to 0xFFFFFFE9 instead of giving
// 0xE9.
ZELUnicodeChar::ZELUnicodeChar(char c) : codePoint_(static_cast<unsigned char>(c)) {}
ZELUnicodeChar::ZELUnicodeChar(char32_t codePoint) : codePoint_(codePoint) {}
ZELUnicodeChar::~ZELUnicodeChar() = default;

bool ZELUnicodeChar::operator==(const ZELUnicodeChar& other) const { return codePoint_ == other.codePoint_; }
