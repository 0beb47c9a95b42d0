#include "values/ClassicNumber.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(_WIN32)
#include <charconv>
#include <system_error>
#else
#include <clocale>
#if defined(__APPLE__)
#include <xlocale.h>
#endif
#endif

namespace tavorin {

#if !defined(_WIN32)

namespace {

// Created once; a locale object is never released, as the process may read
// numbers until it ends.
locale_t ClassicLocale() {
  static const locale_t classic = [] {
    const locale_t made = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (made == static_cast<locale_t>(0)) throw std::bad_alloc();
    return made;
  }();
  return classic;
}

}  // namespace

ClassicFloat ReadClassicFloat(const char* text) {
  const locale_t classic = ClassicLocale();
  const int savedErrno = errno;
  errno = 0;
  char* end = nullptr;
  const float value = strtof_l(text, &end, classic);
  NumberRange range = NumberRange::Ok;
  if (errno == ERANGE) range = std::fabs(value) > 1.0f ? NumberRange::Overflow : NumberRange::Underflow;
  errno = savedErrno;
  return {value, end, range};
}

#else  // _WIN32

// The runtimes of Windows offer no strtof with a locale argument everywhere
// (msvcrt has none), so the strtof grammar is cut here and the digits are read
// by from_chars, which ignores the locale. A result below the smallest normal
// float reads as underflow when it is inexact, as glibc reports it: 0x1p-149,
// the smallest subnormal, is exact and reads without error.

namespace {

bool IsClassicSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Which way a number that from_chars rejected as out of range lies.
NumberRange RangeOfRejected(const char* begin, const char* end, std::chars_format format) {
  double wide = 0.0;
  const std::from_chars_result r = std::from_chars(begin, end, wide, format);
  if (r.ec == std::errc()) return std::fabs(wide) > 1.0 ? NumberRange::Overflow : NumberRange::Underflow;
  // Beyond double as well: the exponent's sign tells, or without one whether
  // the integer part has a nonzero digit.
  const char exponent = format == std::chars_format::hex ? 'p' : 'e';
  bool integerNonzero = false;
  bool inFraction = false;
  for (const char* c = begin; c < r.ptr; ++c) {
    if ((*c | 0x20) == exponent) return c[1] == '-' ? NumberRange::Underflow : NumberRange::Overflow;
    if (*c == '.') inFraction = true;
    else if (!inFraction && *c != '0') integerNonzero = true;
  }
  return integerNonzero ? NumberRange::Overflow : NumberRange::Underflow;
}

// Whether the number in [begin, end) is `value` exactly, judged by reading it
// as a double: a subnormal float has at most 24 significant bits and double
// carries 53, so only a text within half a unit of double's last place of the
// float (some thirty bits past its last one) is taken for exact.
bool IsExactFloat(const char* begin, const char* end, std::chars_format format, float value) {
  double wide = 0.0;
  const std::from_chars_result r = std::from_chars(begin, end, wide, format);
  return r.ec == std::errc() && r.ptr == end && wide == static_cast<double>(value);
}

}  // namespace

ClassicFloat ReadClassicFloat(const char* text) {
  const char* p = text;
  while (IsClassicSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // from_chars takes a minus sign of its own; strtof takes one sign only.
  if (*p == '-' || *p == '+') return {0.0f, text, NumberRange::Ok};
  const char* const end = p + std::strlen(p);

  std::chars_format format = std::chars_format::general;
  const char* digits = p;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && p[2] != '-' && p[2] != '+') {
    format = std::chars_format::hex;
    digits = p + 2;
  }
  // "0x" without hexadecimal digits: strtof takes the "0". from_chars would
  // read "inf" and "nan" after it.
  const auto isHex = [](char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); };
  if (format == std::chars_format::hex && !isHex(digits[0]) && !(digits[0] == '.' && isHex(digits[1])))
    return {negative ? -0.0f : 0.0f, p + 1, NumberRange::Ok};
  float value = 0.0f;
  std::from_chars_result r = std::from_chars(digits, end, value, format);
  if (r.ec == std::errc::invalid_argument && format == std::chars_format::hex) {
    return {negative ? -0.0f : 0.0f, p + 1, NumberRange::Ok};
  }
  if (r.ec == std::errc::invalid_argument) return {0.0f, text, NumberRange::Ok};

  NumberRange range = NumberRange::Ok;
  if (r.ec == std::errc::result_out_of_range) {
    range = RangeOfRejected(digits, end, format);
    value = range == NumberRange::Overflow ? HUGE_VALF : 0.0f;
  } else if (value != 0.0f && std::fabs(value) < FLT_MIN && !IsExactFloat(digits, r.ptr, format, value)) {
    range = NumberRange::Underflow;
  }
  return {negative ? -value : value, r.ptr, range};
}

#endif

}  // namespace tavorin
