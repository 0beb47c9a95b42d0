#include "driver/Trace.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iostream>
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
  std::streambuf* buf = std::cout.rdbuf();
  if (!buf || typeid(*buf) != typeid(SyncBuf) || std::cout.rdstate() != std::ios_base::goodbit) return false;
  return static_cast<SyncBuf*>(buf)->file() == stdout;
}

// Writes the line and its line end in one write(2) when stdout holds nothing
// buffered, which is what the flush would do; false when that does not apply
// (the caller then goes through stdio).
bool WriteDirectly(std::string_view text) {
  char line[1024];
  if (text.size() >= sizeof line || __fpending(stdout) != 0 || ferror_unlocked(stdout)) return false;
  const int fd = fileno_unlocked(stdout);
  if (fd < 0) return false;
  std::memcpy(line, text.data(), text.size());
  line[text.size()] = '\n';
  const char* data = line;
  std::size_t size = text.size() + 1;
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

void TraceLine(std::string_view text) {
#if defined(TAVORIN_TRACE_THROUGH_STDIO)
  // The stream would hand these bytes to stdout itself: printf output before
  // them is in the same buffer, and one flush writes both.
  if (CoutWritesThroughStdout()) {
    flockfile(stdout);
    bool done = WriteDirectly(text);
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
