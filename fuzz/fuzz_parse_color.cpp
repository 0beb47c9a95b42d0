// Colour texts as the exporter may write them: ParseColorString in both of
// its forms, against a standard text stream reading the same bytes, and the
// operations that the converters apply to a parsed colour.

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "values/Values.h"

using tavorin_fuzz::Check;

namespace {

bool SameFloat(float a, float b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

bool SameColor(const tavorin::ColorRGBA& a, const tavorin::ColorRGBA& b) {
  return SameFloat(a.r, b.r) && SameFloat(a.g, b.g) && SameFloat(a.b, b.b) && SameFloat(a.a, b.a);
}

std::string Show(const tavorin::ColorRGBA& c) {
  char text[256];
  std::snprintf(text, sizeof text, "(%a, %a, %a, %a)", c.r, c.g, c.b, c.a);
  return text;
}

// The reading rule itself: drop the first and last byte, then read floats
// with a classic stream, skipping one ',' after each; keep the first four and
// leave the rest 0.
tavorin::ColorRGBA StreamRead(const std::string& text) {
  std::vector<float> numbers;
  if (text.size() > 2) {
    std::istringstream in(text.substr(1, text.size() - 2));
    in.imbue(std::locale::classic());
    float number;
    while (in >> number) {
      numbers.push_back(number);
      if (in.peek() == ',') in.get();
    }
  }
  numbers.resize(4 > numbers.size() ? 4 : numbers.size(), 0.0f);
  return {numbers[0], numbers[1], numbers[2], numbers[3]};
}

void CheckFormat(float value) {
  const std::string text = tavorin::FormatFloat(value);
  char expected[512];
  std::snprintf(expected, sizeof expected, "%f", static_cast<double>(value));
  Check(text == expected, "FormatFloat(" + std::string(expected) + ") gave " + text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  tavorin_fuzz::QuietOutput(argc, argv);
  std::setlocale(LC_ALL, "C");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  tavorin::ColorRGBA color{};
  try {
    color = tavorin::ParseColorString(text);
    Check(!text.empty(), "an empty colour text did not fail");
  } catch (const std::out_of_range& error) {
    Check(text.empty(), std::string("a colour text of ") + std::to_string(size) + " bytes failed: " + error.what());
    Check(std::string(error.what()) == "invalid string position", std::string("message ") + error.what());
    return 0;
  }

  const tavorin::ColorRGBA expected = StreamRead(text);
  Check(SameColor(color, expected), "ParseColorString gave " + Show(color) + ", a stream reads " + Show(expected));

  // The NUL-terminated form reads the text up to its first NUL byte alike,
  // and fails alike when that leaves nothing.
  const std::string untilNul(text.c_str());
  try {
    const tavorin::ColorRGBA fromChars = tavorin::ParseColorString(untilNul.c_str());
    Check(!untilNul.empty(), "an empty NUL-terminated colour text did not fail");
    Check(SameColor(fromChars, StreamRead(untilNul)), "ParseColorString(const char*) gave " + Show(fromChars));
  } catch (const std::out_of_range& error) {
    Check(untilNul.empty() && std::string(error.what()) == "invalid string position",
          std::string("ParseColorString(const char*) failed: ") + error.what());
  }

  // What the converters do with a parsed colour.
  const bool black = tavorin::IsBlackColor(color);
  Check(black == (color.r == 0.0f && color.g == 0.0f && color.b == 0.0f), "IsBlackColor of " + Show(color));
  const float luminance = tavorin::ColorLuminance(color);
  CheckFormat(luminance);
  for (float component : {color.r, color.g, color.b, color.a}) CheckFormat(component);
  return 0;
}
