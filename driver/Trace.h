#pragma once

// The conversion trace on standard output. Lines written with a printf-style
// format and flushed stream lines keep their program order.

#include <string_view>

namespace tavorin {

// A printf-style trace line (the text carries its own line ends).
void TracePrintf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// A stream line: the text, a line end, and a flush.
void TraceLine(std::string_view text);

}  // namespace tavorin
