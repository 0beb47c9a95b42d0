#pragma once

// Text forms of parameter values and the operations that read and write them.

#include <string>
#include <string_view>

#include "ZELListValZELUnicodeString.h"
#include "ZELUnicodeString.h"

namespace tavorin {

struct ColorRGBA {
  float r;
  float g;
  float b;
  float a;
};

// "[r,g,b,a]": drops the first and last byte unseen and reads up to four
// numbers as a stream reads floats under the classic locale (blanks, sign,
// digits, ".", exponent), skipping one "," after each; the first failed read
// (an overflow included) ends the list, and components not read are 0.
// Throws std::out_of_range("invalid string position") on an empty (or null)
// text.
ColorRGBA ParseColorString(const char* text);
ColorRGBA ParseColorString(std::string text);

// strtof under the classic locale, whatever locale the process has set. Throws std::invalid_argument("invalid stof
// argument") when nothing is taken, std::out_of_range("stof argument out of
// range") on ERANGE.
float ParseFloatString(std::string text);

// Exactly "TRUE".
bool IsTrueString(std::string text);

// Components of a colour text, without one enclosing "[" and "]"; the list is
// emptied first.
void SplitValueList(ZELUnicodeString text, ZELListValZELUnicodeString& components);

// The same pieces without making texts: views into `text`, at most four of
// them kept. Returns how many pieces there are, counted up to five.
int SplitColorText(const char* text, std::string_view (&pieces)[4]);

// "%f" under the classic locale.
std::string FormatFloat(float value);

// (r * 0.2125 + g * 0.7154) + b * 0.0721 in single precision.
float ColorLuminance(ColorRGBA color);

// r, g and b equal 0 (alpha ignored; NaN is not black).
bool IsBlackColor(ColorRGBA color);

}  // namespace tavorin
