#pragma once

// Reading numbers under the "C" locale, whatever locale the process has set.

namespace tavorin {

enum class NumberRange { Ok, Overflow, Underflow };

struct ClassicFloat {
  float value;
  const char* end;    // first byte not taken; the start of the text when none was
  NumberRange range;  // Overflow / Underflow where strtof reports ERANGE
};

// Reads `text` (NUL-terminated) as strtof does under the "C" locale: leading
// white space, an optional sign, decimal or hexadecimal digits with an optional
// exponent, "inf", "infinity", "nan", "nan(...)". Never changes errno or the
// process's locale.
ClassicFloat ReadClassicFloat(const char* text);

}  // namespace tavorin
