// Scalar texts as the exporter may write them: ParseFloatString against
// strtof under the "C" locale (taken prefix, value and range error), then
// FormatFloat of what was read, and IsTrueString on the same bytes.

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "FuzzSupport.h"
#include "values/Values.h"

using tavorin_fuzz::Check;

namespace {

std::string Hex(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", static_cast<double>(value));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  tavorin_fuzz::QuietOutput(argc, argv);
  std::setlocale(LC_ALL, "C");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  // What strtof makes of the text (up to its first NUL byte).
  char* end = nullptr;
  errno = 0;
  const float reference = std::strtof(text.c_str(), &end);
  const bool taken = end != text.c_str();
  const bool range = errno == ERANGE;

  try {
    const float value = tavorin::ParseFloatString(text);
    Check(taken, "ParseFloatString read " + Hex(value) + " where strtof takes nothing");
    Check(!range, "ParseFloatString read " + Hex(value) + " where strtof reports ERANGE");
    Check((std::isnan(value) && std::isnan(reference)) || std::memcmp(&value, &reference, sizeof value) == 0,
          "ParseFloatString read " + Hex(value) + ", strtof " + Hex(reference));

    char expected[512];
    std::snprintf(expected, sizeof expected, "%f", static_cast<double>(value));
    const std::string formatted = tavorin::FormatFloat(value);
    Check(formatted == expected, "FormatFloat gave " + formatted + " for " + expected);
  } catch (const std::invalid_argument& error) {
    Check(!taken, "ParseFloatString failed where strtof reads " + Hex(reference));
    Check(std::string(error.what()) == "invalid stof argument", std::string("message ") + error.what());
  } catch (const std::out_of_range& error) {
    Check(taken && range, "ParseFloatString reports out of range where strtof reads " + Hex(reference));
    Check(std::string(error.what()) == "stof argument out of range", std::string("message ") + error.what());
  }

  Check(tavorin::IsTrueString(text) == (text == "TRUE"), "IsTrueString");
  return 0;
}
