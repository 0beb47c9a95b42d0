#include "driver/Trace.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <typeinfo>

#if defined(__GLIBCXX__) && defined(__GLIBC__)
#include <stdio_ext.h>
#include <unistd.h>

#include <ext/stdio_sync_filebuf.h>
#define TAVORIN_TRACE_THROUGH_STDIO 1
#endif

namespace tavorin {

namespace {

#if defined(TAVORIN_TRACE_THROUGH_STDIO)
// std::cout hands its characters straight to stdout's buffer (the streams are
// synchronised with stdio, the default) and is in a state to write.
bool CoutWritesThroughStdout() {
  using SyncBuf = __gnu_cxx::stdio_sync_filebuf<char>;
  // The buffer last found to be stdout's; its type and file never change.
  static std::atomic<std::streambuf*> known{nullptr};
  std::streambuf* buf = std::cout.rdbuf();
  if (!buf || std::cout.rdstate() != std::ios_base::goodbit) return false;
  if (buf == known.load(std::memory_order_relaxed)) return true;
  if (typeid(*buf) != typeid(SyncBuf) || static_cast<SyncBuf*>(buf)->file() != stdout) return false;
  known.store(buf, std::memory_order_relaxed);
  return true;
}

// Writes the line and its line end in one write(2) when stdout holds nothing
// buffered, which is what the flush would do; false when that does not apply
// (the caller then goes through stdio).
constexpr std::size_t kDirectLine = 1024;

bool WriteDirectly(std::initializer_list<std::string_view> pieces) {
  char line[kDirectLine];
  std::size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  if (size >= sizeof line || __fpending(stdout) != 0 || ferror_unlocked(stdout)) return false;
  const int fd = fileno_unlocked(stdout);
  if (fd < 0) return false;
  char* end = line;
  for (std::string_view piece : pieces) {
    std::memcpy(end, piece.data(), piece.size());
    end += piece.size();
  }
  *end = '\n';
  const char* data = line;
  ++size;
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      std::cout.setstate(std::ios_base::badbit);
      return true;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  // The descriptor moved on behind stdio: its cached position is unknown now.
  stdout->_offset = -1;
  return true;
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
    flockfile(stdout);
    const bool done = WriteDirectly(pieces);
    funlockfile(stdout);
    if (done) return;
  }
#endif
  std::string text;
  for (std::string_view piece : pieces) text.append(piece);
  TraceLine(std::string_view(text));
}

void TraceLine(std::string_view text) {
#if defined(TAVORIN_TRACE_THROUGH_STDIO)
  // The stream would hand these bytes to stdout itself: printf output before
  // them is in the same buffer, and one flush writes both.
  if (CoutWritesThroughStdout()) {
    flockfile(stdout);
    const bool done = WriteDirectly({text});
    if (!done) {
      const bool ok = fwrite_unlocked(text.data(), 1, text.size(), stdout) == text.size() &&
                      putc_unlocked('\n', stdout) != EOF && fflush_unlocked(stdout) == 0;
      if (!ok) std::cout.setstate(std::ios_base::badbit);
    }
    funlockfile(stdout);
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

}  // namespace tavorin
