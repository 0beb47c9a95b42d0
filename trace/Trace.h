#pragma once

// The conversion trace on standard output. Lines written with a printf-style
// format and flushed stream lines keep their program order.

#include <initializer_list>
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

// The same for a line given in pieces, written one after the other.
void TraceLine(std::initializer_list<std::string_view> pieces);

}  // namespace tavorin
