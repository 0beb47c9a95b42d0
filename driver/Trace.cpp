#include "driver/Trace.h"

#include <cstdarg>
#include <cstdio>
#include <iostream>

namespace tavorin {

void TracePrintf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}

void TraceLine(std::string_view text) {
  // NOTE: printf output still buffered in stdout must go first, also when the
  // host has unsynchronised the C++ streams from stdio.
  std::fflush(stdout);
  std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
  std::cout.put('\n');
  std::cout.flush();
}

}  // namespace tavorin
