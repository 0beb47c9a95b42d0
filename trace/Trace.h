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

// Many trace lines in a row (export 1's input trace), with the same output as
// TracePrintf and TraceLine: how the standard output stream writes is found
// once, and stdout stays locked for the batch's lifetime when the lines go
// through it.
class TraceBatch {
public:
  TraceBatch();
  ~TraceBatch();
  TraceBatch(const TraceBatch&) = delete;
  TraceBatch& operator=(const TraceBatch&) = delete;

  // A printf-style line given in pieces (it carries its own line ends); each
  // piece ends at its first NUL byte, as "%s" does.
  void Text(std::initializer_list<const char*> pieces);
  // A stream line: the pieces, a line end, and a flush.
  void Line(std::initializer_list<std::string_view> pieces);

private:
  bool throughStdout_;  // false: each line takes TracePrintf's and TraceLine's own way
  bool locked_;
};

}  // namespace tavorin
