// The "C" number reader against glibc's strtof, on texts where readers go
// wrong: blanks and signs, hexadecimal forms, the spellings of inf and nan,
// the edges of float range. Built on Windows only: there the reader has a
// grammar of its own, and this holds it to the same bytes taken, value and
// range error (on Linux the reader is glibc's strtof itself).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "values/ClassicNumber.h"

namespace {

struct Reference {
  const char* text;
  long taken;
  std::uint32_t bits;
  bool erange;
};

const Reference kReferences[] = {
#include "StrtofReference.inc"
};

std::string Describe(const Reference& r, const tavorin::ClassicFloat& got) {
  std::string shown;
  for (const char* c = r.text; *c != '\0'; ++c) {
    const unsigned char byte = static_cast<unsigned char>(*c);
    char piece[8];
    std::snprintf(piece, sizeof piece, byte < 0x20 || byte > 0x7e ? "\\x%02x" : "%c", byte);
    shown += piece;
  }
  char line[256];
  std::snprintf(line, sizeof line, "\"%s\": glibc takes %ld, %a%s; read %ld, %a%s\n", shown.c_str(), r.taken,
                static_cast<double>([&] { float f; std::memcpy(&f, &r.bits, sizeof f); return f; }()),
                r.erange ? " ERANGE" : "", static_cast<long>(got.end - r.text), static_cast<double>(got.value),
                got.range != tavorin::NumberRange::Ok ? " ERANGE" : "");
  return line;
}

TEST(ReadClassicFloat, ReadsAsGlibcStrtofDoes) {
  std::string differences;
  int count = 0;
  for (const Reference& r : kReferences) {
    const tavorin::ClassicFloat got = tavorin::ReadClassicFloat(r.text);
    float want;
    std::memcpy(&want, &r.bits, sizeof want);
    std::uint32_t bits;
    std::memcpy(&bits, &got.value, sizeof bits);
    const bool sameValue =
        bits == r.bits || (std::isnan(want) && std::isnan(got.value) && std::signbit(want) == std::signbit(got.value));
    const bool sameRange = (got.range != tavorin::NumberRange::Ok) == r.erange;
    if (got.end - r.text == r.taken && sameValue && sameRange) continue;
    if (++count <= 20) differences += Describe(r, got);
  }
  EXPECT_EQ(count, 0) << differences;
}

}  // namespace
