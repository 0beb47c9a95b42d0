#include "values/Values.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

#include "ZELToken.h"
#include "ZELUnicodeChar.h"
#include "values/ClassicNumber.h"

namespace tavorin {

namespace {

bool IsClassicSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One float read the way `stream >> f` reads it under the classic locale:
// white space is skipped, then an optional sign, digits with one ".", and an
// exponent ("e" or "E", only after a digit, with an optional sign) are taken.
// The taken characters must form a whole number and must not overflow; an
// underflow reads as the rounded value. `pos` moves past what was taken.
bool ReadStreamFloat(const char*& pos, const char* end, float& value) {
  const char* p = pos;
  while (p < end && IsClassicSpace(*p)) ++p;
  const char* const begin = p;
  if (p < end && (*p == '+' || *p == '-')) ++p;
  bool mantissa = false;
  bool point = false;
  bool exponent = false;
  while (p < end) {
    const char c = *p;
    if (IsDigit(c)) {
      mantissa = true;
    } else if (c == '.' && !point && !exponent) {
      point = true;
    } else if ((c == 'e' || c == 'E') && mantissa && !exponent) {
      exponent = true;
      if (p + 1 < end && (p[1] == '+' || p[1] == '-')) ++p;
    } else {
      break;
    }
    ++p;
  }
  pos = p;
  const std::size_t length = static_cast<std::size_t>(p - begin);
  if (length == 0) return false;

  // The taken characters as a NUL-terminated text; numbers are short.
  char local[64];
  std::string heap;
  const char* token = local;
  if (length < sizeof local) {
    std::memcpy(local, begin, length);
    local[length] = '\0';
  } else {
    heap.assign(begin, length);
    token = heap.c_str();
  }
  const ClassicFloat read = ReadClassicFloat(token);
  if (read.end != token + length || read.range == NumberRange::Overflow) return false;
  value = read.value;
  return true;
}

ColorRGBA ParseColorBytes(const char* text, std::size_t size) {
  if (size == 0) throw std::out_of_range("invalid string position");
  ColorRGBA color{0.0f, 0.0f, 0.0f, 0.0f};
  if (size <= 2) return color;
  const char* pos = text + 1;
  const char* const end = text + size - 1;
  float* const components[] = {&color.r, &color.g, &color.b, &color.a};
  for (float* component : components) {
    if (!ReadStreamFloat(pos, end, *component)) break;
    if (pos < end && *pos == ',') ++pos;
  }
  return color;
}

}  // namespace

ColorRGBA ParseColorString(const char* text) { return ParseColorBytes(text, text ? std::strlen(text) : 0); }

ColorRGBA ParseColorString(std::string text) { return ParseColorBytes(text.data(), text.size()); }

float ParseFloatString(std::string text) {
  const char* const begin = text.c_str();
  const ClassicFloat read = ReadClassicFloat(begin);
  if (read.end == begin) throw std::invalid_argument("invalid stof argument");
  if (read.range != NumberRange::Ok) throw std::out_of_range("stof argument out of range");
  return read.value;
}

bool IsTrueString(std::string text) { return text == "TRUE"; }

void SplitValueList(ZELUnicodeString text, ZELListValZELUnicodeString& components) {
  components.RemoveAll(ZELCollec::ReleaseMemory);
  const int n = text.GetLengthInChar();
  if (n > 2 && text[0] == ZELUnicodeChar('[') && text[n - 1] == ZELUnicodeChar(']')) text = text.SubString(1, n - 2);
  ZELToken tokens(text, 0);
  for (ZELUnicodeString piece = tokens.GetNextToken(",", nullptr); piece.GetLengthInChar() > 0;
       piece = tokens.GetNextToken(",", nullptr))
    components.Append(piece);
}

int SplitColorText(const char* text, std::string_view (&pieces)[4]) {
  // NOTE: "[" and "]" are one byte and one character each in any UTF-8 text,
  // so the character test of SplitValueList is a byte test here.
  std::string_view rest(text);
  if (rest.size() > 2 && rest.front() == '[' && rest.back() == ']') rest = rest.substr(1, rest.size() - 2);
  // As the host's tokenizer cuts: runs between commas, empty ones passed over.
  int count = 0;
  while (count < 5) {
    const std::size_t begin = rest.find_first_not_of(',');
    if (begin == std::string_view::npos) break;
    rest.remove_prefix(begin);
    const std::size_t end = std::min(rest.find(','), rest.size());
    if (count < 4) pieces[count] = rest.substr(0, end);
    ++count;
    rest.remove_prefix(end);
  }
  return count;
}

std::string FormatFloat(float value) {
  // "%f" of the widened value; to_chars writes it as printf does under "C".
  char buffer[64];  // the largest float has 39 integer digits
  const std::to_chars_result r =
      std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::fixed, 6);
  return std::string(buffer, r.ptr);
}

float ColorLuminance(ColorRGBA color) {
  // One operation per statement, and no product fused into a sum (the build
  // turns contraction off for this file).
  float t = color.r * 0.2125f;
  const float green = color.g * 0.7154f;
  t = t + green;
  const float blue = color.b * 0.0721f;
  t = t + blue;
  return t;
}

bool IsBlackColor(ColorRGBA color) { return color.r == 0.0f && color.g == 0.0f && color.b == 0.0f; }

}  // namespace tavorin
