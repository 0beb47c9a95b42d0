#include "trace/Trace.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <string>
#include <typeinfo>

#if defined(__GLIBCXX__) && defined(__GLIBC__)
#include <ext/stdio_sync_filebuf.h>
#define TAVORIN_TRACE_THROUGH_STDIO 1
#endif

namespace tavorin {

namespace {

#if defined(TAVORIN_TRACE_THROUGH_STDIO)
// std::cout hands its characters straight to stdout (the streams are
// synchronised with stdio, the default) and is in a state to write. A host
// that redirected std::cout or unsynchronised it gets the stream path.
bool CoutWritesThroughStdout() {
  using SyncBuf = __gnu_cxx::stdio_sync_filebuf<char>;
  std::streambuf* buf = std::cout.rdbuf();
  if (!buf || std::cout.rdstate() != std::ios_base::goodbit) return false;
  return typeid(*buf) == typeid(SyncBuf) && static_cast<SyncBuf*>(buf)->file() == stdout;
}

// What the synchronised stream would do, without its layers: the line and its
// line end into stdout's buffer, behind any printf output still there, and
// one flush, so that both leave in a single write. A line that fits is
// gathered first and handed to stdio in one call.
// With stdout locked by the caller.
bool WriteThroughStdoutLocked(std::initializer_list<std::string_view> pieces) {
  char line[512];
  std::size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  bool ok = true;
  if (size < sizeof line) {
    char* end = line;
    for (std::string_view piece : pieces) end = std::copy(piece.begin(), piece.end(), end);
    *end++ = '\n';
    ok = fwrite_unlocked(line, 1, size + 1, stdout) == size + 1;
  } else {
    for (std::string_view piece : pieces)
      ok = ok && fwrite_unlocked(piece.data(), 1, piece.size(), stdout) == piece.size();
    ok = ok && putc_unlocked('\n', stdout) != EOF;
  }
  return ok && fflush_unlocked(stdout) == 0;
}

void WriteThroughStdout(std::initializer_list<std::string_view> pieces) {
  flockfile(stdout);
  const bool ok = WriteThroughStdoutLocked(pieces);
  funlockfile(stdout);
  if (!ok) std::cout.setstate(std::ios_base::badbit);
}
#endif

}  // namespace

void TracePrintf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}

void TraceLine(std::initializer_list<std::string_view> pieces) {
#if defined(TAVORIN_TRACE_THROUGH_STDIO)
  if (CoutWritesThroughStdout()) {
    WriteThroughStdout(pieces);
    return;
  }
#endif
  std::string text;
  for (std::string_view piece : pieces) text.append(piece);
  TraceLine(std::string_view(text));
}

void TraceLine(std::string_view text) {
#if defined(TAVORIN_TRACE_THROUGH_STDIO)
  if (CoutWritesThroughStdout()) {
    WriteThroughStdout({text});
    return;
  }
#endif
  // NOTE: printf output still buffered in stdout must go first, also when the
  // host has unsynchronised the C++ streams from stdio.
  std::fflush(stdout);
  std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
  std::cout.put('\n');
  std::cout.flush();
}

TraceBatch::TraceBatch() : throughStdout_(false), locked_(false) {
#if defined(TAVORIN_TRACE_THROUGH_STDIO)
  throughStdout_ = CoutWritesThroughStdout();
  if (throughStdout_) {
    flockfile(stdout);
    locked_ = true;
  }
#endif
}

TraceBatch::~TraceBatch() {
#if defined(TAVORIN_TRACE_THROUGH_STDIO)
  if (locked_) funlockfile(stdout);
#endif
}

void TraceBatch::Text(std::initializer_list<const char*> pieces) {
  // What printf("%s%s...") writes: stdout's buffer, no flush.
  for (const char* piece : pieces) {
#if defined(TAVORIN_TRACE_THROUGH_STDIO)
    if (locked_) {
      fputs_unlocked(piece, stdout);
      continue;
    }
#endif
    std::fputs(piece, stdout);
  }
}

void TraceBatch::Line(std::initializer_list<std::string_view> pieces) {
#if defined(TAVORIN_TRACE_THROUGH_STDIO)
  if (throughStdout_) {
    if (WriteThroughStdoutLocked(pieces)) return;
    // After a failed write every later line takes TraceLine's own way, which
    // finds the stream failed.
    std::cout.setstate(std::ios_base::badbit);
    throughStdout_ = false;
    return;
  }
#endif
  TraceLine(pieces);
}

}  // namespace tavorin
